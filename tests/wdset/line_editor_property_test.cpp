// SPDX-License-Identifier: MIT
// Long random key sequences through the whole interactive mode, on a record whose reserved
// fields are non-zero and whose exception slots are all filled. Before every key byte the record
// is checked: the key before it changed at most the field whose editor awaited it, or one switch
// where none did; no other byte ever changes, no name outgrows its 12 characters.
#include "config_record.h"
#include "interactive_fixture.h"
#include "scripted_console.h"
#include "text_screen.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

const int MESSAGE_OFFSET = 2;
const int NAMES_OFFSET = 42;
const int RESERVED_OFFSET = 172;
// The bits that the pages' switches move; the others are never changed by the interactive mode.
const ConfigFlags EDITABLE_FLAGS =
    FLAG_LOW_LEVEL_DISK_IO | FLAG_BOOT_SECURITY | FLAG_ABNORMAL_MEMORY_RESIDENT |
    FLAG_ABNORMAL_FILE_OPEN | FLAG_PARTITION_WRITE_PROTECT | FLAG_FLOPPY_BOOT_CHECK |
    FLAG_CONTINUE_OPERATION | FLAG_FACE | FLAG_SIGN_ON_SCREEN | FLAG_EXCEPTION_CHECK;

// The field an offset of the record belongs to: 0 the message, 1 to 10 the first 12 bytes of a
// name slot, -1 anything else.
int region_of(int offset) {
    if (offset >= MESSAGE_OFFSET && offset < NAMES_OFFSET)
        return 0;
    if (offset >= NAMES_OFFSET && offset < RESERVED_OFFSET) {
        int in_slot = (offset - NAMES_OFFSET) % EXCEPTION_SLOT_SIZE;
        if (in_slot < EXCEPTION_NAME_WIDTH)
            return 1 + (offset - NAMES_OFFSET) / EXCEPTION_SLOT_SIZE;
    }
    return -1; // the flags, a slot's 13th byte, the reserved fields
}

std::string bytes_of(const ConfigRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Full names in every slot (12 characters, one shorter with old bytes behind its NUL), a
// 40-character message without terminator, and a pattern through both reserved fields.
ConfigRecord crowded_record() {
    ConfigRecord record;
    std::memset(&record, 0, sizeof record);
    record.flags = 0x2A5C | FLAG_EXCEPTION_CHECK;
    std::memcpy(record.warning_message, "Warning! A virus was found. Call 555-01.", 40);
    for (int slot = 0; slot < EXCEPTION_SLOTS; slot++) {
        std::snprintf(record.exception_names[slot], EXCEPTION_SLOT_SIZE, "FILE%04d.EX%c", slot,
                      'A' + slot);
    }
    std::memcpy(record.exception_names[3], "AB\0OLDBYTES", 11);
    for (int i = 0; i < 100; i++)
        record.reserved_area[i] = static_cast<uint8_t>(0xA0 + i);
    record.reserved_word = 0xBEEF;
    return record;
}

// Key codes the program knows, other extended keys, control bytes, text and the answers to the
// questions; a zero pair (KeyCode 0) now and then. Esc is rare and the answers lean to N, so that
// most runs stay in the pages for thousands of keys before they leave.
std::string random_keys(std::mt19937& random, int count) {
    static const KeyCode named[] = {KEY_BACKSPACE, KEY_ENTER, KEY_HOME, KEY_UP,     KEY_LEFT,
                                    KEY_RIGHT,     KEY_END,   KEY_DOWN, KEY_INSERT, KEY_DELETE};
    static const KeyCode other_extended[] = {0x3B00, 0x4400, 0x4900, 0x5100, 0x4C00,
                                             0x7300, 0x7400, 0x8500, 0x5400, 0x0F00};
    std::string script;
    std::uniform_int_distribution<int> kind(0, 99);
    for (int i = 0; i < count; i++) {
        int k = kind(random);
        if (k < 40) {
            script += key_bytes({named[random() % (sizeof named / sizeof named[0])]});
        } else if (k < 65) {
            script += static_cast<char>(0x20 + random() % 0x5F); // printable ASCII
        } else if (k < 75) {
            script += static_cast<char>(0x80 + random() % 0x80); // CP437 upper half
        } else if (k < 82) {
            char control = static_cast<char>(1 + random() % 31);
            script += control;
        } else if (k < 90) {
            script += key_bytes({other_extended[random() % 10]});
        } else if (k < 93) {
            script += std::string("\0\0", 2);
        } else if (k < 94) {
            script += static_cast<char>(KEY_ESC);
        } else {
            script += "nN"[random() % 2];
        }
    }
    return script;
}

class EditorPropertyBase : public ScreensTest {
  protected:
    void write_record(const ConfigRecord& record) {
        std::ofstream out(directory + "/WARDEN.CFG", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    std::string file_bytes() {
        std::ifstream in(directory + "/WARDEN.CFG", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void TearDown() override {
        set_before_key_read(nullptr);
        ScreensTest::TearDown();
    }
};

const int NO_TEXT = -1;

// The field whose editor waits for the key, told by the screen: the message page's frame or the
// exception page's frame, and a visible cursor on the input line or on a name line. Anywhere
// else (tab row, switches, questions) no text may change.
int field_awaiting_key(const TextScreen& screen) {
    if (screen.cursor_shape == CURSOR_NONE)
        return NO_TEXT;
    if (screen_cell(&screen, 19, 7)->character == 0xD6 && screen.cursor_y == 12)
        return 0;
    if (screen_cell(&screen, 37, 6)->character == 0xD5 && screen.cursor_y >= 11 &&
        screen.cursor_y <= 20)
        return screen.cursor_y - 10;
    return NO_TEXT;
}

// Checks what one key did to the record, given the field that awaited it; returns a description
// of the first violation, or an empty string.
std::string check_step(const std::string& start, const std::string& before, const std::string& now,
                       int field) {
    std::ostringstream problem;
    for (int offset = 2; offset < CONFIG_RECORD_SIZE; offset++) {
        if (before[offset] == now[offset])
            continue;
        int region = region_of(offset);
        if (region < 0) {
            problem << "byte " << offset << " changed and no page edits it";
            return problem.str();
        }
        if (region != field) {
            problem << "byte " << offset << " of field " << region << " changed while field "
                    << field << " awaited the key";
            return problem.str();
        }
    }
    ConfigFlags flags_start, flags_before, flags_now;
    std::memcpy(&flags_start, start.data(), 2);
    std::memcpy(&flags_before, before.data(), 2);
    std::memcpy(&flags_now, now.data(), 2);
    ConfigFlags moved = flags_before ^ flags_now;
    if ((flags_now ^ flags_start) & ~EDITABLE_FLAGS)
        problem << "a switch bit that no page shows changed";
    else if (moved & (moved - 1))
        problem << "one key moved more than one switch";
    else if (moved && field != NO_TEXT)
        problem << "a switch moved while a text field awaited the key";
    for (int slot = 0; slot < EXCEPTION_SLOTS && problem.str().empty(); slot++)
        if (now[NAMES_OFFSET + slot * EXCEPTION_SLOT_SIZE + EXCEPTION_NAME_WIDTH] != 0)
            problem << "name " << slot << " is longer than 12 characters";
    return problem.str();
}

// Each seed makes fifteen runs of 5000 random key codes, half of them with a sensor present.
class EditorPropertyTest : public EditorPropertyBase, public ::testing::WithParamInterface<int> {};

TEST_P(EditorPropertyTest, RandomKeysChangeOnlyTheEditedField) {
    const ConfigRecord start_record = crowded_record();
    const std::string start = bytes_of(start_record);
    std::mt19937 random(GetParam());
    int runs_left_by_user = 0;
    for (int run_number = 0; run_number < 15; run_number++) {
        write_record(start_record);
        fake_sensor = FakeSensor{};
        fake_sensor.present = run_number % 2 == 1;
        fake_sensor.word = start_record.flags;

        std::string previous = start;
        int field = NO_TEXT;
        std::string violation;
        long keys_read = 0;
        set_before_key_read([&] {
            keys_read++;
            std::string now = bytes_of(working_record);
            if (violation.empty() && keys_read > 1) {
                std::string problem = check_step(start, previous, now, field);
                if (!problem.empty())
                    violation = problem + ", before key byte " + std::to_string(keys_read);
            }
            previous = now;
            field = field_awaiting_key(screen_now());
        });
        std::string script = random_keys(random, 5000);
        // Open a page straight away in most runs so that the editors see most of the keys.
        static const std::string openers[] = {key_bytes({KEY_LEFT, KEY_ENTER}),
                                              key_bytes({KEY_RIGHT, KEY_RIGHT, KEY_ENTER}),
                                              key_bytes({KEY_RIGHT, KEY_ENTER}), ""};
        bool left = run(openers[run_number % 4] + script);
        set_before_key_read(nullptr);
        if (left)
            runs_left_by_user++;
        if (config_file != nullptr)
            std::fclose(config_file);
        config_file = nullptr;

        ASSERT_GT(keys_read, 0) << "the before-key hook never ran; nothing was checked";
        ASSERT_EQ(violation, "") << "run " << run_number;
        std::string final_check = check_step(start, previous, bytes_of(working_record), field);
        ASSERT_EQ(final_check, "") << "run " << run_number << " after the last key";
        std::string on_disk = file_bytes();
        EXPECT_TRUE(on_disk == start || on_disk == bytes_of(working_record))
            << "run " << run_number << ": the file holds neither the loaded nor the edited record";
        EXPECT_EQ(on_disk.substr(RESERVED_OFFSET), start.substr(RESERVED_OFFSET));
    }
    // The answers in the script let some runs reach the end sequence (and maybe the save).
    EXPECT_GT(runs_left_by_user, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditorPropertyTest, ::testing::Values(20261220, 1, 2, 3),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

} // namespace
