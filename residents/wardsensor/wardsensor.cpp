// SPDX-License-Identifier: MIT
// The WARDEN Sensor stand-in: a resident program of the virtual DOS machine that hooks INT 21h
// and INT 12h and answers the sensor control link with the same constants as WDSET. It keeps its
// switch word and its call counters in a block of conventional memory, as a TSR keeps its data,
// so that `status` reads them from there.
//
//   wardsensor start [--word HEX | --config PATH] [--foreground]
//                                                   install (default word FBFF) and serve in the
//                                                   background, or in the foreground until SIGTERM
//   wardsensor status                               the live word, then the call counters
//   wardsensor stop                                 end the installed copy
#include "config_record_layout.h"
#include "interrupt_numbers.h"
#include "sensor_protocol.h"

#include "machine.h"
#include "platform_resident.h"
#include "resident.h"
#include "warden_version.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

namespace {

constexpr char RESIDENT_NAME[] = "wardsensor";
constexpr char STATE_TAG[] = "state";

// The sensor's data in machine memory; 32-bit fields, each read and written atomically.
struct SensorState {
    uint32_t word;
    uint32_t set_calls;
    uint32_t confirmations; // INT 12h AH=33h calls that followed a set with its word
};

std::atomic_ref<uint32_t> field(uint32_t& value) {
    return std::atomic_ref<uint32_t>(value);
}

SensorState* state_block(bool create) {
    dosvm::FarPointer address = create
                                    ? dosvm::allocate(RESIDENT_NAME, STATE_TAG, sizeof(SensorState))
                                    : dosvm::find_block(RESIDENT_NAME, STATE_TAG);
    if (address == dosvm::FarPointer{}) {
        return nullptr;
    }
    return reinterpret_cast<SensorState*>(dosvm::at(address));
}

// The control link: a query is answered with the word and the presence mark, a set takes BX
// and leaves every register as it came, so the INT 12h call that follows carries the word
// again. Everything else goes on down the chain.
bool serve_call(SensorState& state, uint8_t number, Registers& registers) {
    if (number == INTERRUPT_DOS && registers.ax == SENSOR_FUNCTION) {
        if (registers.dx == QUERY_SIGNATURE) {
            registers.bx = (uint16_t)field(state.word).load();
            registers.dh = PRESENCE_MARK;
            return true;
        }
        if (registers.dx == SET_SIGNATURE) {
            field(state.word).store(registers.bx);
            field(state.set_calls).fetch_add(1);
            return true;
        }
    }
    if (number == INTERRUPT_MEMORY_SIZE && registers.ah == SENSOR_CONFIRM_FUNCTION &&
        registers.dx == SET_SIGNATURE && registers.bx == field(state.word).load()) {
        field(state.confirmations).fetch_add(1);
    }
    return false;
}

// The usage text: asked for with --help on standard output, after a wrong argument on standard
// error with status 2.
int usage(FILE* stream, int status) {
    fprintf(stream, "usage: wardsensor start [--word HEX | --config PATH] [--foreground]\n"
                    "       wardsensor status\n"
                    "       wardsensor stop\n"
                    "       wardsensor --help | --version\n");
    return status;
}

int usage() {
    return usage(stderr, 2);
}

bool parse_word(const char* text, uint16_t& word) {
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 16);
    if (*text == '\0' || *end != '\0' || value > 0xFFFF || text[0] == '-' || text[0] == '+') {
        return false;
    }
    word = (uint16_t)value;
    return true;
}

// The switch word of a configuration file: the first two bytes of a complete record. The file
// is opened without blocking and read only when it is a regular file, so that a FIFO or a
// device in its place never holds the start.
bool word_from_config(const char* path, uint16_t& word) {
    uint8_t record[CONFIG_RECORD_SIZE];
    size_t got = 0;
    switch (dosvm::platform::read_file_start(path, record, sizeof record, got)) {
    case dosvm::platform::FileStart::cannot_open:
        fprintf(stderr, "wardsensor: cannot open %s\n", path);
        return false;
    case dosvm::platform::FileStart::not_plain:
        fprintf(stderr, "wardsensor: %s is not a regular file\n", path);
        return false;
    case dosvm::platform::FileStart::read:
        break;
    }
    if (got != sizeof record) {
        fprintf(stderr, "wardsensor: %s holds %zu bytes, not a %d-byte configuration record\n",
                path, got, CONFIG_RECORD_SIZE);
        return false;
    }
    word = (uint16_t)(record[0] | record[1] << 8);
    return true;
}

bool open_machine() {
    std::string error;
    if (!dosvm::open_machine(error)) {
        fprintf(stderr, "wardsensor: %s\n", error.c_str());
        return false;
    }
    return true;
}

int start(int argc, char** argv) {
    dosvm::Serving serving = dosvm::take_foreground_option(argc, argv);
    uint16_t word = DEFAULT_FLAGS;
    if (argc == 4 && strcmp(argv[2], "--word") == 0) {
        if (!parse_word(argv[3], word)) {
            fprintf(stderr, "wardsensor: %s is no 16-bit hexadecimal word\n", argv[3]);
            return 2;
        }
    } else if (argc == 4 && strcmp(argv[2], "--config") == 0) {
        if (!word_from_config(argv[3], word)) {
            return 1;
        }
    } else if (argc != 2) {
        return usage();
    }
    if (!open_machine()) {
        return 1;
    }

    SensorState* state = nullptr;
    dosvm::Resident resident(RESIDENT_NAME);
    auto handler = [&state](uint8_t number, Registers& registers) {
        return state != nullptr && serve_call(*state, number, registers);
    };
    // Only once installed: a refused second copy would be given the running copy's own block
    // and reset its word and counters.
    auto set_up = [&state, word] {
        SensorState* block = state_block(true);
        if (!block) {
            fprintf(stderr, "wardsensor: no conventional memory left for the sensor's data\n");
            return false;
        }
        field(block->word).store(word);
        field(block->set_calls).store(0);
        field(block->confirmations).store(0);
        state = block;
        printf("WARDEN Sensor installed, switch word %04X\n", word);
        return true;
    };
    return dosvm::run_resident(resident, "wardsensor", {INTERRUPT_DOS, INTERRUPT_MEMORY_SIZE},
                               handler, "a WARDEN Sensor is already installed", set_up, serving);
}

int status() {
    if (!open_machine()) {
        return 1;
    }
    SensorState* state = dosvm::resident_running(RESIDENT_NAME) ? state_block(false) : nullptr;
    if (!state) {
        fprintf(stderr, "wardsensor: no WARDEN Sensor is installed\n");
        return 1;
    }
    printf("%04X\n", (unsigned)field(state->word).load());
    printf("set calls: %u\n", (unsigned)field(state->set_calls).load());
    printf("confirmed by INT 12h: %u\n", (unsigned)field(state->confirmations).load());
    return 0;
}

int stop() {
    if (!open_machine()) {
        return 1;
    }
    if (!dosvm::resident_running(RESIDENT_NAME)) {
        fprintf(stderr, "wardsensor: no WARDEN Sensor is installed\n");
        return 1;
    }
    if (!dosvm::stop_resident(RESIDENT_NAME)) {
        fprintf(stderr, "wardsensor: the installed WARDEN Sensor does not stop\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "start") == 0) {
        return start(argc, argv);
    }
    if (argc == 2 && strcmp(argv[1], "status") == 0) {
        return status();
    }
    if (argc == 2 && strcmp(argv[1], "stop") == 0) {
        return stop();
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        return usage(stdout, 0);
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("wardsensor %s\n", WARDEN_VERSION);
        return 0;
    }
    return usage();
}
