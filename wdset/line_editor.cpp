// The single-line field editor: the only text input of WDSET. It edits the first W bytes of the
// caller's buffer in place and hands back every key that means leaving the field.
#include "line_editor.h"

#include <string.h>

// The text ends at the first NUL or fills the whole field; nothing at or beyond byte W is read.
static uint16_t text_length(const char* buffer, uint16_t width) {
    uint16_t length = 0;
    while (length < width && buffer[length] != 0) {
        length++;
    }
    return length;
}

// Exactly W cells: the text from the left, blanks after it.
static void show_field(const char* buffer, uint16_t width) {
    put_text("%-*.*s", (int)width, (int)width, buffer);
}

static void redraw_field(const char* buffer, uint16_t width, int x0, int y0) {
    move_to(x0, y0);
    show_field(buffer, width);
}

// Removes the character at index, closing the gap; the freed byte becomes the terminator.
static void remove_character(char* buffer, uint16_t* length, uint16_t index) {
    memmove(buffer + index, buffer + index + 1, *length - index - 1);
    (*length)--;
    buffer[*length] = 0;
}

// Opens a gap at index for one character. A full field loses its last character and stays
// full; a shorter one grows by one, still ended by a NUL while it is shorter than the field.
static void open_gap(char* buffer, uint16_t width, uint16_t* length, uint16_t index) {
    uint16_t kept = *length < width ? *length : (uint16_t)(width - 1);
    memmove(buffer + index + 1, buffer + index, kept - index);
    if (*length < width) {
        (*length)++;
        if (*length < width) {
            buffer[*length] = 0;
        }
    }
}

static char stored_character(KeyCode key, bool uppercase) {
    if (uppercase && key >= 'a' && key <= 'z') {
        return (char)(key - 'a' + 'A');
    }
    return (char)key;
}

static bool ends_editing(KeyCode key) {
    return key == KEY_ESC || key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN;
}

KeyCode edit_field(char* buffer, uint16_t width, bool uppercase) {
    int x0 = cursor_column();
    int y0 = cursor_row();
    uint16_t pos = 0;
    uint16_t len = text_length(buffer, width);
    bool insert_mode = false;
    show_field(buffer, width);

    for (;;) {
        move_to(x0 + pos, y0);
        KeyCode key = read_key();
        if (ends_editing(key)) {
            return key;
        }
        if (key == KEY_LEFT) {
            if (pos > 0) {
                pos--;
            }
        } else if (key == KEY_RIGHT) {
            if (pos < len) {
                pos++;
            }
        } else if (key == KEY_HOME) {
            pos = 0;
        } else if (key == KEY_END) {
            pos = len;
        } else if (key == KEY_BACKSPACE) {
            if (pos > 0) {
                pos--;
                remove_character(buffer, &len, pos);
                redraw_field(buffer, width, x0, y0);
            }
        } else if (key == KEY_DELETE) {
            if (pos < len) {
                remove_character(buffer, &len, pos);
            }
            redraw_field(buffer, width, x0, y0);
        } else if (key == KEY_INSERT) {
            insert_mode = !insert_mode;
            set_cursor_shape(insert_mode ? CURSOR_SOLID : CURSOR_NORMAL);
        } else if (key >= 256) {
            // Other cursor and function keys have no meaning here.
        } else if (key == 0) {
            // read_key gives 0 only for two zero bytes in a row; storing it would cut the text
            // short behind the cursor, so a zero is ignored like an unknown key.
        } else if (pos < width) {
            if (insert_mode) {
                open_gap(buffer, width, &len, pos);
                redraw_field(buffer, width, x0, y0);
                move_to(x0 + pos, y0);
            } else if (pos == len) {
                len++;
                if (len < width) {
                    buffer[len] = 0;
                }
            }
            buffer[pos] = stored_character(key, uppercase);
            put_text("%c", (unsigned char)buffer[pos]);
            pos++;
        }
    }
}
