// SPDX-License-Identifier: MIT
// The single-line field editor: the only text input of WDSET. It edits the first W bytes of the
// caller's buffer in place and hands back every key that means leaving the field.
#include "line_editor.h"

#include <string.h>

// The state of one call: the caller's field, its origin on the screen, the text's length, the
// edit position and the insert mode. Every call starts afresh; nothing survives a return.
struct FieldEdit {
    char* buffer;
    uint16_t width; // W: the field's cells, and the bytes of the buffer the editor may touch
    bool uppercase;
    int x0, y0;       // the cursor position at the call, where the field starts
    uint16_t pos;     // the index of the character under the cursor, 0 to len
    uint16_t len;     // the text: up to the first NUL, or the whole field
    bool insert_mode; // off: a typed character replaces the one under the cursor
};

// The text ends at the first NUL or fills the whole field; nothing at or beyond byte W is read.
static uint16_t text_length(const char* buffer, uint16_t width) {
    uint16_t length = 0;
    while (length < width && buffer[length] != 0) {
        length++;
    }
    return length;
}

// Exactly W cells at the cursor: the text from the left, blanks after it.
static void show_field(const FieldEdit* edit) {
    put_text("%-*.*s", (int)edit->width, (int)edit->width, edit->buffer);
}

static void redraw_field(const FieldEdit* edit) {
    move_to(edit->x0, edit->y0);
    show_field(edit);
}

static void start_edit(FieldEdit* edit, char* buffer, uint16_t width, bool uppercase) {
    edit->buffer = buffer;
    edit->width = width;
    edit->uppercase = uppercase;
    edit->x0 = cursor_column();
    edit->y0 = cursor_row();
    edit->pos = 0;
    edit->len = text_length(buffer, width);
    edit->insert_mode = false;
    show_field(edit);
}

// Removes the character at index, closing the gap; the freed byte becomes the terminator.
static void remove_character(FieldEdit* edit, uint16_t index) {
    memmove(edit->buffer + index, edit->buffer + index + 1, edit->len - index - 1);
    edit->len--;
    edit->buffer[edit->len] = 0;
}

// Opens a gap at index for one character. A full field loses its last character and stays
// full; a shorter one grows by one, still ended by a NUL while it is shorter than the field.
static void open_gap(FieldEdit* edit, uint16_t index) {
    uint16_t kept = edit->len < edit->width ? edit->len : (uint16_t)(edit->width - 1);
    memmove(edit->buffer + index + 1, edit->buffer + index, kept - index);
    if (edit->len < edit->width) {
        edit->len++;
        if (edit->len < edit->width) {
            edit->buffer[edit->len] = 0;
        }
    }
}

static void switch_insert_mode(FieldEdit* edit) {
    edit->insert_mode = !edit->insert_mode;
    set_cursor_shape(edit->insert_mode ? CURSOR_SOLID : CURSOR_NORMAL);
}

static char stored_character(const FieldEdit* edit, KeyCode key) {
    if (edit->uppercase && key >= 'a' && key <= 'z') {
        return (char)(key - 'a' + 'A');
    }
    return (char)key;
}

// Typing c: a full field takes nothing at its end; insert mode first makes room and shows the
// field again; then c is stored at pos (replacing, or extending the text at its end), shown at
// the cursor, and pos moves on.
static void type_character(FieldEdit* edit, KeyCode key) {
    if (edit->pos >= edit->width) {
        return;
    }
    if (edit->insert_mode) {
        open_gap(edit, edit->pos);
        redraw_field(edit);
        move_to(edit->x0 + edit->pos, edit->y0);
    } else if (edit->pos == edit->len) {
        edit->len++;
        if (edit->len < edit->width) {
            edit->buffer[edit->len] = 0;
        }
    }
    edit->buffer[edit->pos] = stored_character(edit, key);
    put_text("%c", (unsigned char)edit->buffer[edit->pos]);
    edit->pos++;
}

static bool ends_editing(KeyCode key) {
    return key == KEY_ESC || key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN;
}

KeyCode edit_field(char* buffer, uint16_t width, bool uppercase) {
    FieldEdit edit;
    start_edit(&edit, buffer, width, uppercase);

    for (;;) {
        move_to(edit.x0 + edit.pos, edit.y0);
        KeyCode key = read_key();
        if (ends_editing(key)) {
            return key;
        }
        if (key == KEY_LEFT) {
            if (edit.pos > 0) {
                edit.pos--;
            }
        } else if (key == KEY_RIGHT) {
            if (edit.pos < edit.len) {
                edit.pos++;
            }
        } else if (key == KEY_HOME) {
            edit.pos = 0;
        } else if (key == KEY_END) {
            edit.pos = edit.len;
        } else if (key == KEY_BACKSPACE) {
            if (edit.pos > 0) {
                edit.pos--;
                remove_character(&edit, edit.pos);
                redraw_field(&edit);
            }
        } else if (key == KEY_DELETE) {
            if (edit.pos < edit.len) {
                remove_character(&edit, edit.pos);
            }
            redraw_field(&edit);
        } else if (key == KEY_INSERT) {
            switch_insert_mode(&edit);
        } else if (key >= 256) {
            // Other cursor and function keys have no meaning here.
        } else if (key == 0) {
            // read_key gives 0 only for two zero bytes in a row; storing it would cut the text
            // short behind the cursor, so a zero is ignored like an unknown key.
        } else {
            type_character(&edit, key);
        }
    }
}
