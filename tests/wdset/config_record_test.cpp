// SPDX-License-Identifier: MIT
// The configuration record and the life of WARDEN.CFG, in-process against real files and a real
// wardsensor in the private machine of this test process.
#include "config_record.h"
#include "default_record.h"
#include "scripted_console.h"
#include "sensor_machine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

// working_record as the program starts, before any file replaced it.
const ConfigRecord built_in_record = working_record;

// A record image whose every byte is distinct from the defaults: unnamed flag bits 3, 4, 5, 11
// and 13 set, a message of exactly 40 characters with no terminator, names, reserved bytes.
std::string patterned_image() {
    std::string bytes(CONFIG_RECORD_SIZE, '\0');
    for (int i = 0; i < CONFIG_RECORD_SIZE; ++i) {
        bytes[i] = (char)(i * 7 + 3);
    }
    bytes[0] = '\x38'; // 0x2838: bits 3, 4, 5, 11, 13
    bytes[1] = '\x28';
    bytes.replace(2, 40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    bytes.replace(42, 13, std::string("FIRST.EXE\0\0\0\0", 13));
    return bytes;
}

class ConfigFile : public ::testing::Test {
  protected:
    void SetUp() override {
        process_machine();
        working_record = built_in_record;
        memset(&baseline_record, 0, sizeof baseline_record);
        config_file = nullptr;
        sensor_present = false;
        script_console("");
        program = folder.file("wdset");
        config = folder.file("WARDEN.CFG");
    }
    void TearDown() override {
        if (config_file) {
            fclose(config_file);
        }
        process_sensor({"stop"});
    }
    void start_sensor(const char* word) {
        ASSERT_EQ(process_sensor({"start", "--word", word}).exit_status, 0);
    }

    TempDirectory folder;
    std::string program, config;
};

struct FileCase {
    const char* name;
    int file_size; // -1: no file
    bool sensor;
};

class FileCases : public ConfigFile, public ::testing::WithParamInterface<FileCase> {};

// What the record and the file hold after start-up, for every kind of file with and without a
// sensor (word 0x1234) resident.
TEST_P(FileCases, LoadsReplacesOrRecreates) {
    const FileCase& c = GetParam();
    std::string original = patterned_image() + "and 26 bytes of a tail...!";
    if (c.file_size >= 0) {
        write_file(config, original.substr(0, c.file_size));
    }
    if (c.sensor) {
        start_sensor("1234");
    }

    load_config(program.c_str());

    bool complete = c.file_size >= CONFIG_RECORD_SIZE;
    std::string expected = default_record_bytes();
    if (c.file_size > 0) {
        expected.replace(0, std::min(c.file_size, CONFIG_RECORD_SIZE), original, 0,
                         std::min(c.file_size, CONFIG_RECORD_SIZE));
    }
    bool asked = complete && c.sensor;
    if (asked) {
        expected[0] = '\x34';
        expected[1] = '\x12';
    }
    EXPECT_EQ(record_bytes(working_record), expected);
    EXPECT_EQ(record_bytes(baseline_record), expected);
    EXPECT_EQ(sensor_present, asked);
    EXPECT_FALSE(record_changed());
    ASSERT_NE(config_file, nullptr);
    EXPECT_TRUE(close_config());

    // A complete file is left alone (the sensor's word is not written back); any other is
    // recreated with exactly the 274 bytes of the record.
    std::string on_disk = read_file(config);
    if (complete) {
        EXPECT_EQ(on_disk, original.substr(0, c.file_size));
    } else {
        EXPECT_EQ(on_disk, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FileCases,
    ::testing::Values(FileCase{"missing", -1, false}, FileCase{"missing_with_sensor", -1, true},
                      FileCase{"empty", 0, false}, FileCase{"short_100", 100, true},
                      FileCase{"one_byte_short", 273, true}, FileCase{"exact", 274, false},
                      FileCase{"exact_with_sensor", 274, true}, FileCase{"long_300", 300, false},
                      FileCase{"long_300_with_sensor", 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A save rewrites only the record: unnamed bits, the 40-character message, the first name and
// the reserved fields come back byte for byte, and the bytes behind the record stay.
TEST_F(ConfigFile, SaveRewritesTheRecordInPlace) {
    std::string tail = "bytes 274 to 299 stay put.";
    write_file(config, patterned_image() + tail);
    load_config(program.c_str());
    working_record.flags ^= FLAG_BOOT_SECURITY;
    EXPECT_TRUE(record_changed());
    ASSERT_TRUE(save_config());
    ASSERT_TRUE(close_config());

    std::string expected = patterned_image();
    expected[1] = (char)(expected[1] ^ 0x80);
    EXPECT_EQ(read_file(config), expected + tail);
}

// A file that had to be created is open for writing only, and a save still goes through it.
TEST_F(ConfigFile, SaveIntoACreatedFile) {
    load_config(program.c_str());
    strcpy(working_record.exception_names[9], "LAST.COM");
    ASSERT_TRUE(save_config());
    ASSERT_TRUE(close_config());
    std::string expected = default_record_bytes();
    expected.replace(42 + 13 * 9, 8, "LAST.COM");
    EXPECT_EQ(read_file(config), expected);
}

TEST_F(ConfigFile, EveryByteCountsAsAChange) {
    write_file(config, patterned_image());
    load_config(program.c_str());
    for (int offset : {0, 1, 41, 42, 171, 172, 271, 272, 273}) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&working_record);
        bytes[offset] ^= 0x01;
        EXPECT_TRUE(record_changed()) << "offset " << offset;
        bytes[offset] ^= 0x01;
        EXPECT_FALSE(record_changed()) << "offset " << offset;
    }
}

// The program path picks the directory: any length beyond the historical 128 bytes, and a bare
// name means the current directory.
TEST_F(ConfigFile, DirectoryOfAnyLengthAndBareName) {
    std::string deep = folder.path;
    while (deep.size() < 400) {
        deep += "/a-rather-long-directory-name";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    load_config((deep + "/wdset").c_str());
    EXPECT_TRUE(close_config());
    EXPECT_EQ(read_file(deep + "/WARDEN.CFG"), default_record_bytes());

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    load_config("wdset");
    EXPECT_TRUE(close_config());
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(read_file(config), default_record_bytes());
}

void show_screen_on_stderr() {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        fprintf(stderr, "%s\n", row_characters(screen_now(), row).c_str());
    }
}

void load_config_showing_screen(const std::string& path) {
    atexit(show_screen_on_stderr);
    load_config(path.c_str());
}

TEST_F(ConfigFile, PathTooLongForTheNameEndsWithAClearError) {
    std::string path = "/" + std::string(5000, 'd') + "/wdset";
    EXPECT_EXIT(load_config_showing_screen(path), ::testing::ExitedWithCode(1),
                "Configuration file path too long\\.");
}

// Ends the process with 3 when the save failed, 0 when it went through.
void save_under_file_size_limit(const std::string& program, rlim_t limit_bytes) {
    load_config(program.c_str());
    memset(&working_record, 'N', sizeof working_record);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {limit_bytes, limit_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool saved = save_config();
    bool closed = close_config();
    fprintf(stderr, "saved=%d closed=%d\n", saved, closed);
    exit(saved ? 0 : 3);
}

// A save that cannot be written is reported, here through a file-size limit below the record's
// end; the part of the file past the limit keeps what it had.
TEST_F(ConfigFile, FailedSaveIsReported) {
    write_file(config, patterned_image());
    EXPECT_EXIT(save_under_file_size_limit(program, 100), ::testing::ExitedWithCode(3), "saved=0");
    std::string on_disk = read_file(config);
    ASSERT_EQ(on_disk.size(), (size_t)CONFIG_RECORD_SIZE);
    EXPECT_EQ(on_disk.substr(0, 100), std::string(100, 'N'));
    EXPECT_EQ(on_disk.substr(100), patterned_image().substr(100));
}

} // namespace
