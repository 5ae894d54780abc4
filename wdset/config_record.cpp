// SPDX-License-Identifier: MIT
// The configuration record and the life of WARDEN.CFG in the interactive mode: found beside the
// program, opened or created at start-up, compared, rewritten in place and closed at the end.
#include "config_record.h"

#include "config_open.h"
#include "console.h"
#include "sensor_link.h"

#include <stdlib.h>
#include <string.h>

// The directory separator of the program path the platform reports.
#ifdef WARDEN_UNIX_PATHS
static const char PATH_SEPARATOR = '/';
#else
static const char PATH_SEPARATOR = '\\';
#endif

static const char CONFIG_FILE_NAME[] = "WARDEN.CFG";

// Room for the longest absolute path a host reports (4096) and the file name behind it.
const int CONFIG_NAME_BUFFER_SIZE = 4096 + sizeof CONFIG_FILE_NAME;

ConfigRecord working_record = {DEFAULT_FLAGS, "Contact a Software Engineer for Help.", {}, {}, 0};
ConfigRecord baseline_record;
FILE* config_file = NULL;
bool sensor_present = false;

static char config_name[CONFIG_NAME_BUFFER_SIZE];

static void fail(const char* message) {
    put_text("%s", message);
    exit(1);
}

// The program's directory with its separator, then WARDEN.CFG; a path without any separator
// leaves the bare name, which opens in the current directory.
static void build_config_name(const char* program_path) {
    const char* last_separator = strrchr(program_path, PATH_SEPARATOR);
    size_t directory_length = last_separator ? (size_t)(last_separator - program_path) + 1 : 0;
    if (directory_length + sizeof CONFIG_FILE_NAME > sizeof config_name) {
        fail("\nConfiguration file path too long.");
    }
    memcpy(config_name, program_path, directory_length);
    memcpy(config_name + directory_length, CONFIG_FILE_NAME, sizeof CONFIG_FILE_NAME);
}

// A missing, unopenable or short file is written anew from working_record, which already holds
// the defaults overlaid with whatever bytes were read.
static void create_config() {
    config_file = open_config_file(config_name, "wb");
    if (config_file == NULL) {
        fail("\nCreate configuration file error.");
    }
    if (fwrite(&working_record, 1, CONFIG_RECORD_SIZE, config_file) != CONFIG_RECORD_SIZE ||
        fflush(config_file) != 0) {
        fail("\nWriting data to configuration file error.");
    }
}

void load_config(const char* program_path) {
    build_config_name(program_path);
    config_file = open_config_file(config_name, "r+b");
    bool complete = config_file != NULL && fread(&working_record, 1, CONFIG_RECORD_SIZE,
                                                 config_file) == CONFIG_RECORD_SIZE;
    if (complete) {
        sensor_present = query_sensor(&working_record.flags) == 0;
    } else {
        if (config_file != NULL) {
            fclose(config_file);
        }
        create_config();
    }
    memcpy(&baseline_record, &working_record, CONFIG_RECORD_SIZE);
}

bool record_changed() {
    return memcmp(&working_record, &baseline_record, CONFIG_RECORD_SIZE) != 0;
}

// The file is not truncated: in a longer file the bytes behind the record stay. The flush
// makes a failed write show here rather than vanish in the buffer.
bool save_config() {
    return fseek(config_file, 0, SEEK_SET) == 0 &&
           fwrite(&working_record, 1, CONFIG_RECORD_SIZE, config_file) == CONFIG_RECORD_SIZE &&
           fflush(config_file) == 0;
}

bool close_config() {
    int result = fclose(config_file);
    config_file = NULL;
    return result == 0;
}
