// SPDX-License-Identifier: MIT
// A DOS program that exercises the run-time library and the interrupt calls and reports on
// standard output, one fact per line, for the host tests to check: the program path and the
// arguments, every case of format_cases.h, the file functions and two plain interrupts.
#include "command_line.h"
#include "format_cases.h"
#include "interrupts.h"

#include <stdio.h>
#include <string.h>

namespace {

// The attribute lets the compiler check the arguments of each call against its format.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...) {
    char line[200];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // vsnprintf tells the length the whole line would have had; only what fits was written.
    if (length < 0)
        length = 0;
    if (length >= int(sizeof line))
        length = int(sizeof line) - 1;
    fwrite(line, 1, size_t(length), stdout);
    fwrite("\r\n", 1, 2, stdout);
}

void report_arguments(int argc, char** argv) {
    say("path=%s", argv[0]);
    for (int i = 1; i < argc; ++i) {
        say("arg[%s]", argv[i]);
    }
}

void report_formats() {
// The host expands the same list into its own snprintf calls, so line i here answers to its case
// i.
#define FORMAT_CASE(...) say(__VA_ARGS__);
    FORMAT_CASES
#undef FORMAT_CASE
    char small[5];
    // Five bytes hold "abcd" and the NUL, while the result still counts all 8 characters.
    int needed = snprintf(small, sizeof small, "%s", "abcdefgh");
    say("cut=%s needed=%d", small, needed);
}

void report_files() {
    FILE* created = fopen("PROBE.BIN", "wb");
    size_t written = fwrite("0123456789", 1, 10, created);
    say("create=%d written=%u close=%d", created != nullptr, unsigned(written), fclose(created));

    FILE* updated = fopen("PROBE.BIN", "r+b");
    char buffer[20];
    // The zeros behind the ten bytes read end the text for %s.
    memset(buffer, 0, sizeof buffer);
    size_t got = fread(buffer, 1, sizeof buffer, updated);
    // At the end of the file not even one 4-byte record is left, so 0 is expected.
    size_t records = fread(buffer, 4, 1, updated);
    // C requires a positioning call between reading and writing on an update stream; offset 4
    // makes XY replace the digits 4 and 5.
    int seek = fseek(updated, 4, SEEK_SET);
    written = fwrite("XY", 1, 2, updated);
    say("read=%u text=%s at_end=%u seek=%d written=%u flush=%d close=%d", unsigned(got), buffer,
        unsigned(records), seek, unsigned(written), fflush(updated), fclose(updated));

    FILE* reread = fopen("PROBE.BIN", "rb");
    memset(buffer, 0, sizeof buffer);
    got = fread(buffer, 1, sizeof buffer, reread);
    size_t refused = fwrite("Z", 1, 1, reread);
    fclose(reread);
    say("reread=%u text=%s write_to_read_only=%u", unsigned(got), buffer, unsigned(refused));

    say("missing=%d", fopen("MISSING.BIN", "r+b") != nullptr);
    // The host expects 0: fopen here is to refuse append mode, though the file exists.
    say("append=%d", fopen("PROBE.BIN", "ab") != nullptr);
}

void report_interrupts() {
    Registers memory = {};
    call_interrupt(0x12, memory);
    // The values put in bx, dh and si must come back unchanged, which shows that the call carries
    // registers both ways.
    Registers ctrl_break = {};
    ctrl_break.ax = 0x3300;
    ctrl_break.bx = 0x1234;
    ctrl_break.dx = 0xAB00;
    ctrl_break.si = 0x5678;
    call_interrupt(0x21, ctrl_break);
    say("int12 ax=%u", memory.ax);
    say("int21 bx=%04X dh=%02X si=%04X", ctrl_break.bx, ctrl_break.dh, ctrl_break.si);
}

} // namespace

// The arguments come first and the formats second because the host finds these lines by position;
// later ones it finds by key. It also checks the exit code 3.
int wdset_main(int argc, char** argv) {
    report_arguments(argc, argv);
    report_formats();
    report_files();
    report_interrupts();
    return 3;
}
