// SPDX-License-Identifier: MIT
// The full-screen interactive mode: start-up, the tab loop, the boxed yes/no questions and the
// end sequence that hands the switch word to the sensor and saves the record.
#include "interactive_mode.h"

#include "config_record.h"
#include "console.h"
#include "pages.h"
#include "screen_frame.h"
#include "sensor_link.h"

#include <stdlib.h>

static const int TAB_COUNT = 4;

// One row of a question box: where the box stands, how wide it is, and its text.
struct Question {
    int box_column;
    int box_width;
    int text_column;
    const char* text;
};

static const Question leave_question = {19, 41, 22, "  Configuration Completed? (Y/N) "};
static const Question notify_question = {18, 46, 21, "  Notify Sensor of the change? (Y/N) "};
static const Question save_question = {12, 56, 14,
                                       " Save the changes to the Configuration File? (Y/N) "};

static const int QUESTION_TOP_ROW = 10;
static const int QUESTION_INSIDE_ROWS = 3;
static const int QUESTION_TEXT_ROW = 12;

// The tab the cursor keys have reached; it survives page visits and a declined leave question.
static int current_tab;

static bool ask(const Question& question) {
    return ask_yes_no(question.box_column, question.box_width, question.text_column, question.text);
}

bool ask_yes_no(int box_column, int box_width, int text_column, const char* text) {
    set_attribute(colour_scheme.question);
    draw_box(box_column, QUESTION_TOP_ROW, box_width - 2, QUESTION_INSIDE_ROWS, DOUBLE_SIDED_BOX);
    move_to(text_column, QUESTION_TEXT_ROW);
    put_text("%s", text);

    set_cursor_shape(CURSOR_NORMAL);
    int answer_column = cursor_column();
    int answer_row = cursor_row();
    uint8_t answer;
    do {
        // Each byte is read on its own, so the second byte of an extended key counts too; a
        // rejected byte stays visible until the next one is echoed over it.
        move_to(answer_column, answer_row);
        answer = read_char_echo();
        if (answer >= 'a' && answer <= 'z')
            answer = (uint8_t)(answer - 'a' + 'A');
    } while (answer != 'Y' && answer != 'N');

    set_cursor_shape(CURSOR_NONE);
    clear_work_area();
    draw_banner();
    return answer == 'Y';
}

void open_page(int tab) {
    switch (tab) {
    case 0:
        protection_page();
        break;
    case 1:
        display_page();
        break;
    case 2:
        message_page();
        break;
    case 3:
        exception_page();
        break;
    }
    clear_work_area();
    draw_main_screen();
}

void restore_screen() {
    set_cursor_shape(CURSOR_NORMAL);
    set_attribute(0x07);
    clear_window();
}

static void run_tab_loop() {
    for (;;) {
        show_description(current_tab);
        KeyCode key = read_key();
        if (key == KEY_ESC) {
            if (ask(leave_question))
                return;
            continue;
        }
        draw_tab(current_tab, TAB_NORMAL);
        if (key == KEY_ENTER) {
            draw_tab(current_tab, TAB_OPEN);
            open_page(current_tab);
        } else if (key == KEY_LEFT) {
            current_tab = (current_tab + TAB_COUNT - 1) % TAB_COUNT;
        } else if (key == KEY_RIGHT) {
            current_tab = (current_tab + 1) % TAB_COUNT;
        }
        draw_tab(current_tab, TAB_SELECTED);
    }
}

// The notify and save questions, then the file is closed and the screen cleaned up. A save that
// did not reach the disk, in the write or in the close that puts it out, ends the program with
// a message and status 1 instead of passing for success.
static void run_end_sequence() {
    if (sensor_present && ask(notify_question))
        apply_to_sensor(working_record.flags);

    bool saved = false;
    bool written = true;
    if (record_changed() && ask(save_question)) {
        saved = true;
        written = save_config();
    }
    bool closed = close_config();
    restore_screen();
    if (saved && !(written && closed)) {
        put_text("%s", "\nWriting data to configuration file error.");
        exit(1);
    }
}

void run_interactive(const char* program_path) {
    load_config(program_path);
    choose_colour_scheme();
    clear_window();
    set_cursor_shape(CURSOR_NONE);
    draw_main_screen();
    current_tab = 0;
    draw_tab(current_tab, TAB_SELECTED);
    run_tab_loop();
    run_end_sequence();
}
