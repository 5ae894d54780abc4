// SPDX-License-Identifier: MIT
// Loading and saving the configuration record from arbitrary contents of WARDEN.CFG, with or
// without a sensor: the record holds what the file-handling rules say (a complete file's first
// 274 bytes with the sensor's live word, or the defaults overlaid with a short file's bytes,
// which are then written as a whole new file), the change test sees exactly the byte changed,
// and a save rewrites the record in place and leaves every byte behind it.
#include "config_record.h"
#include "fake_sensor.h"
#include "files.h"
#include "fuzz_support.h"
#include "scripted_console.h"

#include <string.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::string folder;
ConfigRecord default_record;

std::string image(const ConfigRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), CONFIG_RECORD_SIZE);
}

// The record load_config must arrive at for these file contents.
std::string expected_record(const std::string& file) {
    std::string record = image(default_record);
    record.replace(0, file.size() < record.size() ? file.size() : record.size(),
                   file.substr(0, CONFIG_RECORD_SIZE));
    if (file.size() >= (size_t)CONFIG_RECORD_SIZE && fake_sensor.present) {
        record[0] = char(fake_sensor.word & 0xFF);
        record[1] = char(fake_sensor.word >> 8);
    }
    return record;
}

void start_run() {
    memcpy(&working_record, &default_record, sizeof working_record);
    memset(&baseline_record, 0, sizeof baseline_record);
    sensor_present = false;
    config_file = NULL;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/warden-fuzz-config-XXXXXX"; // in memory: every case writes it
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    folder = pattern;
    atexit([] { std::filesystem::remove_all(folder); });
    memcpy(&default_record, &working_record, sizeof default_record);
    script_console("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    fake_sensor = FakeSensor{(input.byte() & 1) != 0, input.word(), 0};
    size_t edited = input.word() % CONFIG_RECORD_SIZE;
    char edit = char(input.byte());
    std::string file = input.rest();
    std::string config = folder + "/WARDEN.CFG";
    write_file(config, file);

    start_run();
    load_config((folder + "/wdset").c_str());
    bool complete = file.size() >= (size_t)CONFIG_RECORD_SIZE;
    std::string loaded = expected_record(file);
    FUZZ_CHECK(image(working_record) == loaded);
    FUZZ_CHECK(image(baseline_record) == loaded);
    FUZZ_CHECK(sensor_present == (complete && fake_sensor.present));
    FUZZ_CHECK(!record_changed());
    std::string on_disk = complete ? file : loaded;
    FUZZ_CHECK(read_file(config) == on_disk);

    char* bytes = reinterpret_cast<char*>(&working_record);
    bool changes = bytes[edited] != edit;
    bytes[edited] = edit;
    FUZZ_CHECK(record_changed() == changes);
    FUZZ_CHECK(save_config());
    FUZZ_CHECK(close_config());
    on_disk.replace(0, CONFIG_RECORD_SIZE, image(working_record));
    FUZZ_CHECK(read_file(config) == on_disk);
    FUZZ_CHECK(fake_sensor.set_calls == 0);
    return 0;
}
