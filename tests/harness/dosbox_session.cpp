// SPDX-License-Identifier: MIT
#include "dosbox_session.h"

#include "process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Takes the place of the ten-second default in RunOptions.
const int DOSBOX_TIME_LIMIT_MS = 60000;

// Headless, silent and fast: fixed cycles so that runs take the same path every time.
std::string dosbox_config(DosMachine machine) {
    // [autoexec] comes last and stays empty, because the mount and start commands are passed with
    // -c.
    return std::string("[sdl]\noutput=surface\n[dosbox]\nmachine=") +
           (machine == DosMachine::hercules_mono ? "hercules" : "svga_s3") +
           "\nmemsize=16\n"
           "[cpu]\ncore=dynamic\ncycles=fixed 300000\n"
           "[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[joystick]\njoysticktype=none\n"
           "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
           "[dos]\nems=false\numb=false\nkeyboardlayout=none\n[ipx]\nipx=false\n[autoexec]\n";
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state too, so it is reported here. ADD_FAILURE
    // marks the test as failed but lets it go on.
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

// DOSBox runs under a time limit with a home of its own, so parallel runs never share a
// configuration file; what it prints goes to dosbox.log in the folder. The exit status, or -1
// when it was killed (at the time limit).
int run_dosbox(const fs::path& folder) {
    RunOptions options;
    options.environment = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", folder.string()}};
    options.merge_error = true;
    options.timeout_ms = DOSBOX_TIME_LIMIT_MS;
    // The -c commands run in order: mount, change to C:, run the batch, leave. CALL brings control
    // back after TEST.BAT, so that exit gets its turn and DOSBox ends by itself.
    RunResult run =
        run_program({WARDEN_DOSBOX, "-conf", (folder / "dosbox.conf").string(), "-c",
                     "mount c " + folder.string(), "-c", "c:", "-c", "call TEST.BAT", "-c", "exit"},
                    options);
    write_bytes(folder / "dosbox.log", run.out + (run.timed_out ? "(time limit reached)\n" : ""));
    return run.exit_status;
}

// Highest first, because IF ERRORLEVEL n holds for every code of n or more: code 3 passes by 255,
// 254, 5 and 4 and jumps at 3, while code 17 jumps at 5.
const int RECORDED_CODES[] = {255, 254, 5, 4, 3, 2, 1};
// What KEYFEED.COM holds.
const size_t MAX_SCRIPT_KEYS = 512;

} // namespace

std::string ScreenDump::characters(int row) const {
    std::string out;
    for (int column = 0; column < 80; ++column) {
        // A row takes 160 bytes, a character and an attribute for each column, so row 2 starts at
        // page[160]. The row must be 1 to 25 to stay inside the page.
        out += char(page[(row - 1) * 160 + column * 2]);
    }
    return out;
}

std::string ScreenDump::attributes(int row) const {
    std::string out;
    for (int column = 0; column < 80; ++column) {
        // The attribute follows its character, hence the odd offset: row 1, column 3 reads
        // page[7].
        out += char(page[(row - 1) * 160 + column * 2 + 1]);
    }
    return out;
}

DosboxSession::DosboxSession() = default;

// The folder stays for inspection when the test failed.
DosboxSession::~DosboxSession() {
    // directory_ is destroyed after this body, so keep() still comes in time to stop the removal.
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "DOSBox folder kept: %s\n", folder_.c_str());
        directory_.keep();
    }
}

void DosboxSession::install(const std::string& program, const std::string& subfolder) {
    fs::path target = folder_ / subfolder;
    // An existing folder is accepted, and overwrite_existing lets the same program be installed
    // twice.
    fs::create_directories(target);
    fs::copy_file(fs::path(WARDEN_DOS_BUILD_DIR) / program, target / program,
                  fs::copy_options::overwrite_existing);
}

void DosboxSession::write_file(const std::string& name, const std::string& bytes) {
    write_bytes(folder_ / name, bytes);
}

std::optional<std::string> DosboxSession::read_file(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    // A file that cannot be opened is told apart from an empty one, which gives an empty string.
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void DosboxSession::write_keys(const std::string& name, std::initializer_list<uint16_t> keys) {
    write_keys(name, std::vector<uint16_t>(keys));
}

void DosboxSession::write_keys(const std::string& name, const std::vector<uint16_t>& keys) {
    if (keys.size() > MAX_SCRIPT_KEYS) {
        ADD_FAILURE() << "a key script of " << keys.size() << " keys is longer than the feeder's "
                      << MAX_SCRIPT_KEYS;
    }
    std::string bytes;
    for (uint16_t key : keys) {
        // Low byte first, as the PC stores a word: 0x4800 is written as 00 48.
        bytes += char(key & 0xFF);
        bytes += char(key >> 8);
    }
    write_file(name, bytes);
}

void DosboxSession::command(const std::string& line) {
    batch_.push_back(line);
}

// A redirection is opened even when the IF before it fails, so every code takes a jump to a
// line of its own.
void DosboxSession::recorded(const std::string& line, const std::string& tag) {
    // The counter gives every recorded line labels of its own, RC1_255 to RC1_END for the first,
    // so that two of them in one batch do not jump into each other's blocks.
    std::string label = "RC" + std::to_string(++recorded_count_);
    batch_.push_back(line);
    for (int code : RECORDED_CODES) {
        batch_.push_back("IF ERRORLEVEL " + std::to_string(code) + " GOTO " + label + "_" +
                         std::to_string(code));
    }
    // Reached when none of the jumps was taken, which leaves only code 0.
    batch_.push_back("ECHO 0>" + tag + ".RC");
    batch_.push_back("GOTO " + label + "_END");
    for (int code : RECORDED_CODES) {
        batch_.push_back(":" + label + "_" + std::to_string(code));
        batch_.push_back("ECHO " + std::to_string(code) + ">" + tag + ".RC");
        // Without this jump the batch would run on into the next block and overwrite the file with
        // a lower code.
        batch_.push_back("GOTO " + label + "_END");
    }
    batch_.push_back(":" + label + "_END");
}

bool DosboxSession::run(DosMachine machine) {
    std::string batch = "@ECHO OFF\r\n";
    for (const std::string& line : batch_) {
        batch += line + "\r\n";
    }
    // DOSBox's own exit status does not show whether the batch got this far, so the last line
    // leaves a file for run to find.
    batch += "ECHO end>BATCH.END\r\n";
    write_file("TEST.BAT", batch);
    write_file("dosbox.conf", dosbox_config(machine));
    int status = run_dosbox(folder_);
    // A bad status fails the test, yet the return value still depends on BATCH.END alone.
    if (status != 0) {
        ADD_FAILURE() << "DOSBox ended with status " << status << " (-1: time limit)\n" << log();
    }
    return read_file("BATCH.END").has_value();
}

std::optional<int> DosboxSession::exit_code(const std::string& tag) const {
    std::optional<std::string> text = read_file(tag + ".RC");
    if (!text) {
        return std::nullopt;
    }
    // atoi stops at the line end that ECHO wrote after the digits.
    return std::atoi(text->c_str());
}

namespace {

std::optional<ScreenDump> read_dump(const std::optional<std::string>& bytes) {
    // 80 x 25 cells of two bytes make 4000, and four cursor bytes follow. A file of another size
    // counts as no dump.
    if (!bytes || bytes->size() != 4004) {
        return std::nullopt;
    }
    ScreenDump dump;
    std::copy(bytes->begin(), bytes->begin() + 4000, dump.page);
    // The file counts column and row from 0. The cast to uint8_t keeps a byte above 127 from
    // turning negative before 1 is added.
    dump.cursor_column = uint8_t((*bytes)[4000]) + 1;
    dump.cursor_row = uint8_t((*bytes)[4001]) + 1;
    dump.cursor_start = uint8_t((*bytes)[4002]);
    dump.cursor_end = uint8_t((*bytes)[4003]);
    return dump;
}

} // namespace

std::vector<ScreenDump> DosboxSession::key_wait_dumps(const std::string& subfolder) const {
    std::vector<ScreenDump> dumps;
    for (int number = 0; number < 1000; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "S%03d.SCR", number);
        std::optional<ScreenDump> dump =
            read_dump(read_file((fs::path(subfolder) / name).string()));
        if (!dump) {
            break;
        }
        dumps.push_back(*dump);
    }
    return dumps;
}

std::optional<ScreenDump> DosboxSession::end_dump() const {
    return read_dump(read_file("END.SCR"));
}

std::string DosboxSession::log() const {
    return read_file("dosbox.log").value_or("(no DOSBox log)");
}

std::vector<uint16_t> typed(const std::string& text) {
    std::vector<uint16_t> keys;
    // unsigned char prevents sign extension: byte 0xE4 becomes 0x00E4 and not 0xFFE4, whose high
    // byte would look like a scan code.
    for (unsigned char c : text) {
        keys.push_back(c);
    }
    return keys;
}
