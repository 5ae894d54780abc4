// SPDX-License-Identifier: MIT
// orratsr: the stand-in for the ORRA TSR, the resident program that checks the boot sectors of
// diskettes. It keeps a mailbox in the DOS machine's conventional memory, answers the INT 2Ah
// check with the mailbox's address, and reports an infected diskette by writing the mailbox.
//
//   orratsr start [--at SSSS:OOOO] [--foreground]
//                                   install (the mailbox at the given address, or in memory
//                                   of its own), then stay resident in the background, or in
//                                   the foreground until SIGTERM
//   orratsr alert [NAME]            report an infected diskette: state 1, or the name and then 2
//   orratsr status                  the mailbox's first three bytes in hex, then its address
//   orratsr poke OFFSET XX [XX...]  store bytes at OFFSET of the mailbox's segment (hex)
//   orratsr storm K [--seed N] [--gap MS] [--timeout MS]
//                                   raise K alerts one after the other at random moments
//                                   (see storm.h); one line per alert, then a summary
//   orratsr stop                    end the resident copy; the vector is put back
//   orratsr machine-folder          the machine directory (made when missing), for a launcher
//                                   that must name it to Wine
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "machine.h"
#include "machine_files.h"
#include "orra_handshake.h"
#include "orra_mailbox.h"
#include "platform_resident.h"
#include "resident.h"
#include "storm.h"
#include "warden_version.h"

namespace {

constexpr char RESIDENT_NAME[] = "orratsr";

// Where the mailbox lies, kept in a block of the machine so that every command finds it.
constexpr char WHERE_TAG[] = "where";
// Its own memory when no address is given: the mailbox at offset 0010h of the block's segment
// and the name area at offset 0200h of the same segment.
constexpr char DATA_TAG[] = "data";
constexpr uint16_t DATA_SIZE = 0x400;
constexpr uint16_t MAILBOX_OFFSET = 0x0010;
constexpr uint16_t NAME_OFFSET = 0x0200;
constexpr size_t NAME_CAPACITY = DATA_SIZE - NAME_OFFSET - 1;

bool open_machine() {
    std::string error;
    if (dosvm::open_machine(error))
        return true;
    fprintf(stderr, "orratsr: %s\n", error.c_str());
    return false;
}

uint8_t* byte_at(uint16_t segment, uint16_t offset) {
    return dosvm::memory() + dosvm::linear(segment, offset);
}

void store(uint8_t* p, uint8_t value) {
    __atomic_store_n(p, value, __ATOMIC_RELEASE);
}

bool parse_hex(const char* text, unsigned long max, unsigned long& value) {
    char* end;
    value = strtoul(text, &end, 16);
    return *text && !*end && value <= max;
}

bool parse_address(const char* text, dosvm::FarPointer& address) {
    const char* colon = strchr(text, ':');
    unsigned long segment, offset;
    if (!colon)
        return false;
    std::string segment_text(text, colon);
    if (!parse_hex(segment_text.c_str(), 0xFFFF, segment) || !parse_hex(colon + 1, 0xFFFF, offset))
        return false;
    address = {uint16_t(segment), uint16_t(offset)};
    return true;
}

// The mailbox of the installed copy, or false with a message when none is installed.
bool installed_mailbox(dosvm::FarPointer& mailbox) {
    if (!open_machine())
        return false;
    dosvm::FarPointer where = dosvm::find_block(RESIDENT_NAME, WHERE_TAG);
    if (!dosvm::resident_running(RESIDENT_NAME) || where == dosvm::FarPointer{}) {
        fprintf(stderr, "orratsr: not installed\n");
        return false;
    }
    const uint8_t* record = dosvm::at(where);
    mailbox.segment = uint16_t(record[0] | record[1] << 8);
    mailbox.offset = uint16_t(record[2] | record[3] << 8);
    return true;
}

bool place_mailbox(bool given, dosvm::FarPointer& mailbox) {
    if (!given) {
        dosvm::FarPointer data = dosvm::allocate(RESIDENT_NAME, DATA_TAG, DATA_SIZE);
        if (data == dosvm::FarPointer{})
            return false;
        mailbox = {data.segment, MAILBOX_OFFSET};
    }
    dosvm::FarPointer where = dosvm::allocate(RESIDENT_NAME, WHERE_TAG, 4);
    if (where == dosvm::FarPointer{})
        return false;
    uint8_t* record = dosvm::at(where);
    record[0] = uint8_t(mailbox.segment);
    record[1] = uint8_t(mailbox.segment >> 8);
    record[2] = uint8_t(mailbox.offset);
    record[3] = uint8_t(mailbox.offset >> 8);
    memset(byte_at(mailbox.segment, mailbox.offset), MAILBOX_IDLE, sizeof(Mailbox));
    return true;
}

// The names go to offset 0200h of the mailbox's segment: a mailbox placed there would be
// overwritten by the first name.
bool in_name_area(dosvm::FarPointer mailbox) {
    const unsigned name_end = NAME_OFFSET + NAME_CAPACITY + 1; // the longest name and its NUL
    return mailbox.offset + sizeof(Mailbox) > NAME_OFFSET && mailbox.offset < name_end;
}

int start(int argc, char** argv) {
    dosvm::Serving serving = dosvm::take_foreground_option(argc, argv);
    dosvm::FarPointer mailbox;
    bool given = argc == 4 && strcmp(argv[2], "--at") == 0;
    if ((argc != 2 && !given) || (given && !parse_address(argv[3], mailbox))) {
        fprintf(stderr, "usage: orratsr start [--at SSSS:OOOO] [--foreground]\n");
        return 2;
    }
    if (given && in_name_area(mailbox)) {
        fprintf(stderr, "orratsr: the mailbox would lie in the name area\n");
        return 2;
    }
    if (!open_machine())
        return 1;

    dosvm::Resident resident(RESIDENT_NAME);
    auto check = [&mailbox](uint8_t, Registers& regs) {
        if (regs.ax != CHECK_REQUEST)
            return false; // not ours: passed on down the chain
        regs.bx = CHECK_ANSWER;
        regs.cx = mailbox.segment;
        regs.dx = mailbox.offset;
        return true;
    };
    // Only once installed: a refused second copy would be given the running copy's own blocks
    // and clear its mailbox.
    auto set_up = [&mailbox, given] {
        if (!place_mailbox(given, mailbox)) {
            fprintf(stderr, "orratsr: no memory for the mailbox\n");
            return false;
        }
        printf("orratsr installed, mailbox at %04X:%04X\n", mailbox.segment, mailbox.offset);
        return true;
    };
    return dosvm::run_resident(resident, "orratsr", {CHECK_INTERRUPT}, check, "already installed",
                               set_up, serving);
}

// An alert is raised only into a free mailbox (state 0: nothing pending, no box shown), so that
// an alert reported as raised is never lost: one that finds the mailbox busy waits until it is
// free, and fails when it stays busy. Alerts of several commands take turns under a lock in
// the machine. The name goes first, then its offset, and only then the state: the monitor
// reads the name once it sees state 2. The turn and the free mailbox are waited for within one
// deadline on a clock that only goes forward, ORRATSR_ALERT_WAIT_MS milliseconds from the start
// (5,000 when unset).
constexpr unsigned FREE_MAILBOX_TIMEOUT_MS = 5000;
constexpr unsigned ALERT_WAIT_MAX_MS = 3600 * 1000;
constexpr int LOCK_RETRY_MS = 1;
constexpr long long NS_PER_MS = 1000000;

// The wait of an alert: ORRATSR_ALERT_WAIT_MS when it is a number of milliseconds up to an
// hour, else the default.
unsigned alert_wait_ms() {
    const char* text = getenv("ORRATSR_ALERT_WAIT_MS");
    if (!text || *text < '0' || *text > '9')
        return FREE_MAILBOX_TIMEOUT_MS;
    char* end;
    unsigned long value = strtoul(text, &end, 10);
    return !*end && value <= ALERT_WAIT_MAX_MS ? unsigned(value) : FREE_MAILBOX_TIMEOUT_MS;
}

// The milliseconds left until the deadline (on the platform's clock), none once it has passed.
unsigned ms_left(long long deadline_ns) {
    long long left = deadline_ns - dosvm::platform::nanoseconds_now();
    return left > 0 ? unsigned(left / NS_PER_MS) : 0;
}

// The turn of this command, taken before the deadline; false when another holds it until then.
bool take_alert_turn(long long deadline_ns) {
    for (;;) {
        bool busy = false;
        if (dosvm::platform::take_file_lock(dosvm::opened_machine_directory(), "orratsr-alert.lock",
                                            busy) >= 0)
            return true; // held until the command ends
        if (!busy || dosvm::platform::nanoseconds_now() >= deadline_ns)
            return false;
        dosvm::platform::sleep_ms(LOCK_RETRY_MS);
    }
}

int alert(int argc, char** argv) {
    dosvm::FarPointer mailbox;
    if (argc > 3) {
        fprintf(stderr, "usage: orratsr alert [NAME]\n");
        return 2;
    }
    size_t length = argc == 3 ? strlen(argv[2]) : 0;
    if (length > NAME_CAPACITY) {
        fprintf(stderr, "orratsr: a name has at most %zu characters\n", NAME_CAPACITY);
        return 2;
    }
    if (!installed_mailbox(mailbox))
        return 1;
    uint8_t* box = byte_at(mailbox.segment, mailbox.offset);
    unsigned wait_ms = alert_wait_ms();
    long long deadline = dosvm::platform::nanoseconds_now() + wait_ms * NS_PER_MS;
    if (!take_alert_turn(deadline) ||
        !watch_state(box, ms_left(deadline), [](uint8_t state) { return state == MAILBOX_IDLE; })) {
        fprintf(stderr, "orratsr: the alert was not raised: the mailbox stayed busy for %u ms\n",
                wait_ms);
        return 1;
    }
    if (argc == 2) {
        store(box, MAILBOX_INFECTED);
        return 0;
    }
    memcpy(byte_at(mailbox.segment, NAME_OFFSET), argv[2], length + 1);
    store(box + offsetof(Mailbox, name_offset), uint8_t(NAME_OFFSET));
    store(box + offsetof(Mailbox, name_offset) + 1, uint8_t(NAME_OFFSET >> 8));
    store(box, MAILBOX_INFECTED_NAMED);
    return 0;
}

int status() {
    dosvm::FarPointer mailbox;
    if (!installed_mailbox(mailbox))
        return 1;
    const uint8_t* box = byte_at(mailbox.segment, mailbox.offset);
    printf("%02X %02X %02X\n", __atomic_load_n(box, __ATOMIC_ACQUIRE),
           __atomic_load_n(box + 1, __ATOMIC_ACQUIRE), __atomic_load_n(box + 2, __ATOMIC_ACQUIRE));
    printf("mailbox at %04X:%04X\n", mailbox.segment, mailbox.offset);
    return 0;
}

// Stores raw bytes in the mailbox's segment: states the program itself never writes, a name
// without its NUL, a name offset anywhere in the segment.
int poke(int argc, char** argv) {
    dosvm::FarPointer mailbox;
    unsigned long offset, value;
    if (argc < 4 || !parse_hex(argv[2], 0xFFFF, offset)) {
        fprintf(stderr, "usage: orratsr poke OFFSET XX [XX...]\n");
        return 2;
    }
    if (!installed_mailbox(mailbox))
        return 1;
    uint32_t first = dosvm::linear(mailbox.segment, uint16_t(offset));
    for (int i = 3; i < argc; ++i) {
        uint32_t address = first + uint32_t(i - 3);
        if (!parse_hex(argv[i], 0xFF, value) || address >= dosvm::MEMORY_SIZE) {
            fprintf(stderr, "orratsr: cannot store %s at %05X\n", argv[i], address);
            return 2;
        }
        store(dosvm::memory() + address, uint8_t(value));
    }
    return 0;
}

// A storm of alerts in the installed copy's mailbox, the names in its name area.
int storm(int argc, char** argv) {
    StormSettings settings;
    if (!parse_storm_arguments(argc - 2, argv + 2, settings))
        return 2;
    dosvm::FarPointer mailbox;
    if (!installed_mailbox(mailbox))
        return 1;
    StormArea area = {byte_at(mailbox.segment, mailbox.offset),
                      byte_at(mailbox.segment, NAME_OFFSET), NAME_OFFSET, uint16_t(NAME_CAPACITY)};
    return run_storm(area, settings, stdout);
}

int stop() {
    if (!open_machine())
        return 1;
    if (!dosvm::resident_running(RESIDENT_NAME)) {
        fprintf(stderr, "orratsr: not installed\n");
        return 1;
    }
    return dosvm::stop_resident(RESIDENT_NAME) ? 0 : 1;
}

// The launcher of the Windows side asks here, so that it names the same directory as the
// residents choose.
int machine_folder() {
    std::string directory, error;
    if (!dosvm::machine_directory(directory, error)) {
        fprintf(stderr, "orratsr: %s\n", error.c_str());
        return 1;
    }
    printf("%s\n", directory.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "";
    if (strcmp(command, "start") == 0)
        return start(argc, argv);
    if (strcmp(command, "alert") == 0)
        return alert(argc, argv);
    if (strcmp(command, "status") == 0 && argc == 2)
        return status();
    if (strcmp(command, "poke") == 0)
        return poke(argc, argv);
    if (strcmp(command, "storm") == 0)
        return storm(argc, argv);
    if (strcmp(command, "stop") == 0 && argc == 2)
        return stop();
    if (strcmp(command, "--version") == 0 && argc == 2) {
        printf("orratsr %s\n", WARDEN_VERSION);
        return 0;
    }
    if (strcmp(command, "machine-folder") == 0 && argc == 2)
        return machine_folder();
    // The usage text: asked for with --help on standard output, after a wrong argument on
    // standard error with status 2.
    bool asked = strcmp(command, "--help") == 0 && argc == 2;
    fprintf(asked ? stdout : stderr,
            "usage: orratsr start [--at SSSS:OOOO] [--foreground] | alert [NAME] | status |"
            " poke OFFSET XX... | storm K [--seed N] [--gap MS] [--timeout MS] | stop |"
            " machine-folder | --help | --version\n");
    return asked ? 0 : 2;
}
