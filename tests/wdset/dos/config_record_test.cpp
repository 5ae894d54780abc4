// SPDX-License-Identifier: MIT
// WARDEN.CFG beside WDSET.EXE in DOSBox: created with the default record when missing, a short
// file recreated over the defaults, and a complete file left alone when nothing changed. The
// key script holds exactly the answers each run may ask for: a further question would read past
// its end and end the program with the key feeder's code 254.
#include "console.h"
#include "dosbox_session.h"
#include "fat_image.h"
#include "wdset_record.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct FileCase {
    const char* name;
    std::optional<std::string> file_before;
    std::vector<uint16_t> keys;
    std::string file_after;
    const char* sensor_after; // WARDSENS /Q with the sensor installed at word 1234
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

std::string short_file_after() {
    std::string bytes = pattern_bytes(100, 1);
    return bytes + record_bytes(default_record()).substr(100);
}

class ConfigFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ConfigFile, LifeOfTheFile) {
    const FileCase& c = GetParam();
    DosboxSession dos;
    dos.install("WDSET.EXE", "TOOLS");
    dos.install("WARDSENS.COM");
    dos.install("KEYFEED.COM");
    if (c.file_before) {
        dos.write_file("TOOLS/WARDEN.CFG", *c.file_before);
    }
    dos.write_keys("KEYS.BIN", c.keys);
    dos.command("WARDSENS.COM 1234 > NUL");
    dos.command("KEYFEED.COM KEYS.BIN");
    dos.recorded("C:\\TOOLS\\WDSET.EXE", "WDSET");
    dos.command("WARDSENS.COM /Q > Q.TXT");
    ASSERT_TRUE(dos.run()) << dos.log();

    EXPECT_EQ(dos.exit_code("WDSET"), 0) << "254: the program asked for more keys than expected";
    EXPECT_EQ(dos.read_file("TOOLS/WARDEN.CFG"), c.file_after);
    EXPECT_FALSE(dos.read_file("WARDEN.CFG")) << "the file belongs beside the program";
    EXPECT_EQ(dos.read_file("Q.TXT"), c.sensor_after);
}

ConfigRecord record_with_flags(uint16_t flags) {
    ConfigRecord record = default_record();
    record.flags = flags;
    return record;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFile,
                         ::testing::Values(
                             // A created file means the sensor is not asked: Esc and Y end the run.
                             FileCase{"Missing",
                                      std::nullopt,
                                      {KEY_ESC, 'Y'},
                                      record_bytes(default_record()),
                                      "word=1234 sets=0000 confirms=0000\r\n"},
                             FileCase{"Short",
                                      pattern_bytes(100, 1),
                                      {KEY_ESC, 'Y'},
                                      short_file_after(),
                                      "word=1234 sets=0000 confirms=0000\r\n"},
                             // A complete file: the sensor's word is shown and handed back on Y to
                             // the notify question; the record did not change, so there is no save
                             // question and the file's own word stays on disk.
                             FileCase{"CompleteUnchanged",
                                      record_bytes(record_with_flags(0xFBFF)),
                                      {KEY_ESC, 'Y', 'Y'},
                                      record_bytes(record_with_flags(0xFBFF)),
                                      "word=1234 sets=0001 confirms=0001\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory in the file's place can be neither opened nor created as a file: the program says
// so on standard output before it draws anything and ends with status 1.
TEST(DosConfigFile, CreateErrorEndsWithStatusOne) {
    DosboxSession dos;
    dos.install("WDSET.EXE", "TOOLS");
    std::filesystem::create_directories(dos.folder() / "TOOLS" / "WARDEN.CFG");
    dos.recorded("C:\\TOOLS\\WDSET.EXE > OUT.TXT", "WDSET");
    ASSERT_TRUE(dos.run()) << dos.log();
    EXPECT_EQ(dos.exit_code("WDSET"), 1);
    EXPECT_EQ(dos.read_file("OUT.TXT"), "\r\nCreate configuration file error.");
}

// WDSET.EXE on a disk with one free cluster of 256 bytes: the new file takes that cluster and
// the rest of the record finds no room. The program says so on standard output, ends with
// status 1 and leaves the part that was written.
TEST(DosConfigFile, ShortWriteOnFullDiskEndsWithStatusOne) {
    DosboxSession dos;
    dos.install("WDSET.EXE");
    std::optional<std::string> program = dos.read_file("WDSET.EXE");
    ASSERT_TRUE(program);
    std::filesystem::remove(dos.folder() / "WDSET.EXE");
    dos.write_file("DISK.IMG", full_disk_image({{"WDSET.EXE", *program}}, 1));
    dos.command(imgmount_command('D', "C:\\DISK.IMG") + " > NUL");
    // No keys: a program that went on past the error would end at its first key read with 254.
    dos.install("KEYFEED.COM");
    dos.write_keys("KEYS.BIN", std::vector<uint16_t>{});
    dos.command("KEYFEED.COM KEYS.BIN");
    dos.recorded("D:\\WDSET.EXE > C:\\OUT.TXT", "WDSET");
    ASSERT_TRUE(dos.run()) << dos.log();

    EXPECT_EQ(dos.exit_code("WDSET"), 1);
    EXPECT_EQ(dos.read_file("OUT.TXT"), "\r\nWriting data to configuration file error.");
    std::optional<std::string> image = dos.read_file("DISK.IMG");
    ASSERT_TRUE(image);
    EXPECT_EQ(read_image_file(*image, "WARDEN.CFG"),
              record_bytes(default_record()).substr(0, IMAGE_CLUSTER_BYTES));
    EXPECT_EQ(read_image_file(*image, "WDSET.EXE"), program) << "the disk was written over";
}

} // namespace
