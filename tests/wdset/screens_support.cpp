// The sensor stand-in behind the interrupt call, the fixture reader and the screen comparisons.
#include "screens_support.h"

#include "interactive_mode.h"
#include "interrupts.h"
#include "screen_frame.h"
#include "scripted_console.h"
#include "sensor_protocol.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef SCREENS_FIXTURE_DIR
#error "SCREENS_FIXTURE_DIR names the folder of the expected screens"
#endif

// Lets the interactive program run inside a test process and checks what it leaves behind. SetUp
// gives each test its own temporary directory and resets the program's globals; write_config then
// places a record there, and run plays a key script through run_interactive, whose interrupt calls
// are answered from fake_sensor. Afterwards the console's key-wait snapshots are compared with
// fixture files, and the configuration file is read back from the directory. Since the program's
// state is global, a test depends on that reset to be independent of the one before it.
FakeSensor fake_sensor;
bool fail_file_close = false;

// The sensor's half of the control link, or plain DOS when no sensor is present: plain DOS
// answers INT 21h AX=3300h by setting DL only.
void call_interrupt(uint8_t number, Registers& registers) {
    if (number != 0x21 || registers.ax != SENSOR_FUNCTION)
        return;
    if (fake_sensor.present && registers.dx == QUERY_SIGNATURE) {
        // Only DH and BX carry the answer. Returning here matters, because falling through would
        // also clear DL as plain DOS does.
        registers.dh = PRESENCE_MARK;
        registers.bx = fake_sensor.word;
        return;
    }
    if (fake_sensor.present && registers.dx == SET_SIGNATURE) {
        fake_sensor.word = registers.bx;
        // The count shows that a set request arrived even when it stored the word already held.
        fake_sensor.set_calls++;
        return;
    }
    // Reached without a sensor, and also with one present when DX holds neither signature.
    registers.dl = 0;
}

namespace {

// CP437 0x80 to 0xFF as Unicode code points; 0x20 to 0x7E are ASCII.
const char16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Encodes up to three bytes, which is enough for the 16-bit entries of cp437_high. For example,
// 0x2591 becomes E2 96 91.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The program's default record, as a fresh start holds it.
void reset_program_state() {
    // Clearing the whole record first leaves zeros behind the message text, so records written
    // from it are the same byte for byte.
    std::memset(&working_record, 0, sizeof working_record);
    working_record.flags = DEFAULT_FLAGS;
    std::strcpy(working_record.warning_message, "Contact a Software Engineer for Help.");
    // Copied last, so that both records start out equal.
    std::memcpy(&baseline_record, &working_record, sizeof working_record);
    sensor_present = false;
    config_file = nullptr;
    fake_sensor = FakeSensor{};
    fail_file_close = false;
}

// The colour scheme as the program starts, kept before any test may switch it to mono.
const ColourScheme starting_scheme = colour_scheme;

} // namespace

// The loop variable is unsigned so that high bytes index the table correctly: 0xB0 gives index
// 0x30, which holds 0x2591. Bytes below 0x80, control codes included, pass through unchanged.
std::string utf8_row(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437)
        append_utf8(out, c < 0x80 ? c : cp437_high[c - 0x80]);
    return out;
}

std::string hex_row(const std::string& attributes) {
    std::string out;
    // Two digits and the terminating NUL.
    char digits[3];
    for (unsigned char a : attributes) {
        std::snprintf(digits, sizeof digits, "%02X", a);
        out += digits;
    }
    return out;
}

// A fixture holds one line per screen row, first all the character rows, then all the attribute
// rows in hex.
ExpectedScreen load_expected_screen(const std::string& name) {
    std::ifstream in(std::string(SCREENS_FIXTURE_DIR) + "/" + name + ".screen");
    ExpectedScreen screen;
    for (auto& row : screen.characters)
        std::getline(in, row);
    for (auto& row : screen.attributes)
        std::getline(in, row);
    // A failed getline leaves the stream failed, so one check after both loops catches a missing
    // file and a short one.
    if (!in)
        ADD_FAILURE() << "fixture " << name << " is missing or short";
    return screen;
}

void expect_screen(const TextScreen& screen, const std::string& fixture,
                   const std::vector<int>& rows) {
    ExpectedScreen expected = load_expected_screen(fixture);
    std::vector<int> compared = rows;
    // An empty list stands for the whole screen. Row numbers start at 1, hence the row - 1 when
    // indexing.
    if (compared.empty())
        for (int row = 1; row <= SCREEN_ROWS; row++)
            compared.push_back(row);
    for (int row : compared) {
        EXPECT_EQ(utf8_row(row_characters(screen, row)), expected.characters[row - 1])
            << fixture << ", characters of row " << row;
        EXPECT_EQ(hex_row(row_attributes(screen, row)), expected.attributes[row - 1])
            << fixture << ", attributes of row " << row;
    }
}

// Columns count from 1; a length running past the end of the row is cut short by substr.
std::string cell_text(const TextScreen& screen, int column, int row, int length) {
    return row_characters(screen, row).substr(column - 1, length);
}

uint8_t cell_attribute(const TextScreen& screen, int column, int row) {
    return static_cast<uint8_t>(row_attributes(screen, row)[column - 1]);
}

void ScreensTest::SetUp() {
    char pattern[] = "/tmp/screens-test-XXXXXX";
    // mkdtemp writes the chosen name into the array, so it has to be a writable copy and is read
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    previous_directory = std::filesystem::current_path();
    // The program is started by a bare name, so WARDEN.CFG is looked for in this directory.
    std::filesystem::current_path(directory);
    reset_program_state();
    colour_scheme = starting_scheme;
}

void ScreensTest::TearDown() {
    fail_file_close = false;
    // A run that ended early can leave the file open; it is closed here because the next reset
    // just overwrites the pointer.
    if (config_file != nullptr)
        std::fclose(config_file);
    config_file = nullptr;
    // Step out of the temporary directory before deleting it.
    std::filesystem::current_path(previous_directory);
    std::filesystem::remove_all(directory);
}

void ScreensTest::write_config(ConfigFlags flags) {
    // Everything but the flags comes from working_record as it stands at the call.
    ConfigRecord record = working_record;
    record.flags = flags;
    std::ofstream out(directory + "/WARDEN.CFG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string ScreensTest::config_bytes() const {
    std::ifstream in(directory + "/WARDEN.CFG", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ConfigFlags ScreensTest::config_flags() const {
    std::string bytes = config_bytes();
    // A missing or too short file reads as 0, the same as a stored word of 0.
    if (bytes.size() < 2)
        return 0;
    // Low byte first: the bytes FF 7F give 0x7FFF. The uint8_t casts prevent sign extension.
    return static_cast<ConfigFlags>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1])
                                                                         << 8);
}

// True means the program returned by itself; false means it wanted more keys than the script held,
// with the reason in failure. Snapshots can be examined in both cases.
bool ScreensTest::run(const std::string& keys, int video_mode) {
    script_console(keys, video_mode);
    try {
        run_interactive("wdset");
    } catch (const ScriptExhausted& exhausted) {
        failure = exhausted.what();
        return false;
    }
    return true;
}

std::vector<std::string> ScreensTest::questions_asked() const {
    static const struct {
        const char* name;
        int column;
        const char* text;
    } questions[] = {
        {"leave", 22, "  Configuration Completed? (Y/N) "},
        {"notify", 21, "  Notify Sensor of the change? (Y/N) "},
        {"save", 14, " Save the changes to the Configuration File? (Y/N) "},
    };
    std::vector<std::string> asked;
    std::string last;
    for (const TextScreen& snapshot : key_wait_snapshots()) {
        std::string now;
        for (const auto& question : questions)
            if (cell_text(snapshot, question.column, 12, std::strlen(question.text)) ==
                question.text)
                now = question.name;
        // A question still showing at the next key wait is listed once. A wait without a question
        // resets last, so the same question asked again later is listed again.
        if (!now.empty() && now != last)
            asked.push_back(now);
        last = now;
    }
    return asked;
}
