// SPDX-License-Identifier: MIT
// Wardmon's mailbox poll over a hostile mailbox: anywhere in the machine's memory, any state,
// any name offset, any name bytes (also over the mailbox itself or running into the end of the
// memory). State 1 gives one plain alert box, state 2 one box naming what the model reads (up
// to 127 bytes up to a NUL, from the name's offset in the mailbox's segment, after the mailbox
// was marked 255), a poll while the box is open shows nothing more, the state is 0 after the
// box, every other state shows nothing; nothing else in the memory changes, and no access
// faults.
#include "fuzz_machine.h"
#include "mailbox_link.h"

#include <stdarg.h>

#include <string>
#include <vector>

namespace {

struct AlertBox {
    std::string text;
    std::string title;
};

std::vector<AlertBox> boxes;
int open_boxes = 0;
HWND const window = nullptr;

void no_fault(const char* what, uint16_t selector, uint32_t offset) {
    fprintf(stderr, "fault: %s at %04X:%04X\n", what, selector, offset);
    property_failed("a hostile mailbox makes no access fault", __FILE__, __LINE__);
}

std::string model_name(uint32_t start) {
    std::string name;
    for (uint32_t at = start; name.size() < NAME_MAX_CHARS && at < dosvm::MEMORY_SIZE; at++) {
        uint8_t byte = dosvm::memory()[at];
        if (byte == 0)
            break;
        name += char(byte);
    }
    return name;
}

// OpenMailbox once TSR_Check has named the mailbox (no resident answers the fuzz target's
// INT 2Ah): the link as the handshake leaves it, then the real mapping, which sets the mailbox
// idle.
void open_link(uint16_t segment, uint16_t offset) {
    dWinFlags = GetWinFlags();
    nHandler_Installed = -1;
    wSegment = segment;
    wOffset = offset;
    MapMailbox(window);
    FUZZ_CHECK(wSelector != 0);
}

} // namespace

int MessageBox(HWND, const char* lpText, const char* lpCaption, UINT) {
    boxes.push_back({lpText, lpCaption});
    open_boxes++;
    PollMailbox(window); // the timer keeps running in the box's own message loop
    open_boxes--;
    return 1;
}

BOOL MessageBeep(UINT) {
    return TRUE;
}

uintptr_t SetTimer(HWND, uintptr_t id, UINT, TIMERPROC) {
    return id;
}

BOOL KillTimer(HWND, uintptr_t) {
    return TRUE;
}

int wsprintf(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, 1024, format, arguments);
    va_end(arguments);
    return length;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    open_fuzz_machine();
    SetWin16FaultHandler(no_fault);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    uint16_t segment = input.word();
    uint16_t offset = input.word();
    uint8_t state = input.byte();
    uint16_t name_offset = input.word();
    uint32_t mailbox = uint32_t(segment) * 16 + offset;
    uint32_t name = uint32_t(segment) * 16 + name_offset;
    uint8_t* memory = dosvm::memory();
    boxes.clear();
    open_link(segment, offset);
    std::string name_bytes = input.rest();
    for (size_t i = 0; i < name_bytes.size() && name + i < dosvm::MEMORY_SIZE; i++)
        memory[name + i] = uint8_t(name_bytes[i]);
    memory[mailbox] = state;
    memory[mailbox + offsetof(Mailbox, name_offset)] = uint8_t(name_offset);
    memory[mailbox + offsetof(Mailbox, name_offset) + 1] = uint8_t(name_offset >> 8);
    static std::vector<uint8_t> expected;
    expected.assign(memory, memory + dosvm::MEMORY_SIZE);

    std::string shown_name;
    if (state == MAILBOX_INFECTED_NAMED) {
        memory[mailbox] = MAILBOX_TAKEN; // as the poll takes the alert before reading the name
        shown_name = model_name(name);
        memory[mailbox] = state;
    }
    PollMailbox(window);
    CloseMailbox(window);
    FUZZ_CHECK(open_boxes == 0);

    if (state == MAILBOX_INFECTED) {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(boxes[0].title == "KORVANT");
        FUZZ_CHECK(boxes[0].text ==
                   "Boot sector on diskette is infected!\n\nREMOVE THE DISKETTE IMMEDIATELY!");
    } else if (state == MAILBOX_INFECTED_NAMED) {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(boxes[0].title == "VELDTAR");
        FUZZ_CHECK(boxes[0].text == "Boot sector on diskette is infected with:\n" + shown_name +
                                        "\n\nREMOVE THE DISKETTE IMMEDIATELY!");
    } else {
        FUZZ_CHECK(boxes.empty());
    }
    if (!boxes.empty())
        expected[mailbox] = MAILBOX_IDLE;
    FUZZ_CHECK(memcmp(memory, expected.data(), dosvm::MEMORY_SIZE) == 0);
    restore_pristine_memory();
    return 0;
}
