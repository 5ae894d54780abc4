// SPDX-License-Identifier: MIT
// The warning message page, run through the whole interactive mode over the scripted console:
// whole screens against the expected screens, the page keys, and what the page leaves in
// working_record.
#include "config_record.h"
#include "default_record.h"
#include "interactive_fixture.h"
#include "scripted_console.h"

#include <cstring>

namespace {

std::string keys(std::initializer_list<KeyCode> codes) {
    return key_bytes(codes);
}

const std::string OPEN_MESSAGE = keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});

using MessagePageTest = EditorPageTest;

TEST_F(MessagePageTest, DefaultScreensInColourAndMono) {
    run_to_end(OPEN_MESSAGE);
    expect_screen(waiting(), "message_default");
    EXPECT_EQ(waiting().cursor_x, 23);
    EXPECT_EQ(waiting().cursor_y, 12);
    EXPECT_EQ(waiting().cursor_shape, CURSOR_NORMAL);

    run_to_end(OPEN_MESSAGE, 7);
    expect_screen(waiting(), "message_mono");
}

// Forty characters fill the input line and the whole field, without terminator; neither typing
// over them nor inserting into them reaches the first exception name behind the field.
TEST_F(MessagePageTest, FortyCharactersStopAtTheField) {
    ConfigRecord record = default_record();
    std::strcpy(record.exception_names[0], "KEEPME.TXT");
    write_record(record);

    std::string forty;
    for (int i = 0; i < 4; i++)
        forty += "abcdefghij";
    run_to_end(OPEN_MESSAGE + forty);
    expect_screen(waiting(), "message_full");
    EXPECT_EQ(waiting().cursor_x, 63);
    EXPECT_EQ(message_text(), forty);
    EXPECT_EQ(name_text(0), "KEEPME.TXT");

    run_to_end(OPEN_MESSAGE + forty + "zz" + keys({KEY_INSERT, KEY_HOME}) + "XYZ" +
               keys({KEY_END}) + "q");
    EXPECT_EQ(message_text(), "XYZ" + forty.substr(0, 37));
    EXPECT_EQ(name_text(0), "KEEPME.TXT");
}

// Enter and Esc both end the page with the text as typed (lower case kept); the main screen is
// drawn again with the Message tab selected and the cursor hidden.
TEST_F(MessagePageTest, EnterAndEscKeepTheText) {
    for (KeyCode leave : {KEY_ENTER, KEY_ESC}) {
        run_to_end(OPEN_MESSAGE + "new" + keys({leave}));
        EXPECT_EQ(message_text(), "new" + std::string(DEFAULT_WARNING_MESSAGE).substr(3))
            << "leave key " << leave;
        expect_screen(waiting(), "message_left");
        EXPECT_EQ(waiting().cursor_shape, CURSOR_NONE);
    }
}

// Up and Down start the editor afresh: cursor on the first column, normal shape, overwrite mode.
TEST_F(MessagePageTest, UpAndDownRestartTheEditor) {
    for (KeyCode restart : {KEY_UP, KEY_DOWN}) {
        run_to_end(OPEN_MESSAGE + "ab" + keys({KEY_INSERT, restart}));
        EXPECT_EQ(waiting().cursor_x, 23);
        EXPECT_EQ(waiting().cursor_y, 12);
        EXPECT_EQ(waiting().cursor_shape, CURSOR_NORMAL);

        run_to_end(OPEN_MESSAGE + "ab" + keys({KEY_INSERT, restart}) + "X");
        EXPECT_EQ(message_text(), "Xb" + std::string(DEFAULT_WARNING_MESSAGE).substr(2));
    }
}

} // namespace
