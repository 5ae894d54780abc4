// SPDX-License-Identifier: MIT
// The layout of the configuration record: one 274-byte image, the same in WARDEN.CFG and in
// memory, led by the switch word that the sensor holds. Shared by WDSET and the sensor
// stand-ins, which read a sensor's word from a WARDEN.CFG.
#pragma once

#include <stddef.h>
#include <stdint.h>

const int CONFIG_RECORD_SIZE = 274;
const int WARNING_MESSAGE_SIZE = 40;
const int EXCEPTION_SLOTS = 10;
const int EXCEPTION_SLOT_SIZE = 13;
const int EXCEPTION_NAME_WIDTH = 12;

typedef uint16_t ConfigFlags;

const ConfigFlags FLAG_SIGN_ON_SCREEN = 0x0001;
const ConfigFlags FLAG_FACE = 0x0002;
const ConfigFlags FLAG_ACTIVE = 0x0004;
const ConfigFlags FLAG_CONTINUE_OPERATION = 0x0040;
const ConfigFlags FLAG_EXCEPTION_CHECK = 0x0080;
const ConfigFlags FLAG_PARTITION_WRITE_PROTECT = 0x0100;
const ConfigFlags FLAG_FLOPPY_BOOT_CHECK = 0x0200;
const ConfigFlags FLAG_LOW_LEVEL_DISK_IO = 0x0400;
const ConfigFlags FLAG_ABNORMAL_FILE_OPEN = 0x1000;
const ConfigFlags FLAG_ABNORMAL_MEMORY_RESIDENT = 0x4000;
const ConfigFlags FLAG_BOOT_SECURITY = 0x8000;

const ConfigFlags DEFAULT_FLAGS = 0xFBFF;

// The same byte image in memory and in the file (little-endian, no gaps).
struct ConfigRecord {
    ConfigFlags flags;
    char warning_message[WARNING_MESSAGE_SIZE];
    char exception_names[EXCEPTION_SLOTS][EXCEPTION_SLOT_SIZE];
    uint8_t reserved_area[100];
    uint16_t reserved_word;
};

static_assert(sizeof(ConfigRecord) == CONFIG_RECORD_SIZE, "record image is 274 bytes");
static_assert(offsetof(ConfigRecord, warning_message) == 2, "message at offset 2");
static_assert(offsetof(ConfigRecord, exception_names) == 42, "names at offset 42");
static_assert(offsetof(ConfigRecord, reserved_area) == 172, "reserved area at offset 172");
static_assert(offsetof(ConfigRecord, reserved_word) == 272, "reserved word at offset 272");
