// SPDX-License-Identifier: MIT
// The command line from arbitrary arguments, with or without a sensor: the sensor ends up with
// the word a model of the option table gives (each argument an option name, in any case, at
// its start and "+" or "-" as its last character), handed over in one set call only when every
// argument fitted and the sensor answered; otherwise the usage text or the not-activated
// message, no set call, and the run ends with status 0.
#include "command_line.h"
#include "config_record.h"
#include "fake_sensor.h"
#include "fuzz_support.h"
#include "scripted_console.h"

#include <setjmp.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char* const OPTION_TABLE[16] = {
    " ", "/PC", "/ACT", " ", " ", " ", "/6", "/EL", "/4", "/5", " ", " ", "/3", " ", "/2", "/1",
};

jmp_buf run_end;
bool in_run = false;
int exit_status = -1;

bool starts_with_folded(const std::string& argument, const char* name) {
    size_t length = strlen(name);
    if (argument.size() < length)
        return false;
    for (size_t i = 0; i < length; i++) {
        if (toupper((unsigned char)argument[i]) != toupper((unsigned char)name[i]))
            return false;
    }
    return true;
}

// The word after one argument, or false when no option takes it.
bool model_argument(const std::string& argument, uint16_t& word) {
    char last = argument.empty() ? '\0' : argument.back();
    if (last != '+' && last != '-')
        return false;
    for (int bit = 0; bit < 16; bit++) {
        if (starts_with_folded(argument, OPTION_TABLE[bit])) {
            word = last == '+' ? uint16_t(word | 1u << bit) : uint16_t(word & ~(1u << bit));
            return true;
        }
    }
    return false;
}

std::string screen_text() {
    std::string text;
    for (int row = 1; row <= 25; row++)
        text += row_characters(screen_now(), row) + "\n";
    return text;
}

bool shows(const char* text) {
    return screen_text().find(text) != std::string::npos;
}

} // namespace

// The program's exit, wrapped at link time (--wrap=exit): inside a run it ends the run, as the
// process would end, and returns to the target.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!in_run)
        __real_exit(status);
    exit_status = status;
    longjmp(run_end, 1);
}

// Runs the command line until it returns or exits; a frame of its own, so that the jump back
// from the exit leaves no local of the caller's in doubt.
static void run_to_its_end(int argc, char** argv) {
    exit_status = -1;
    in_run = true;
    if (setjmp(run_end) == 0)
        run_command_line(argc, argv);
    in_run = false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    fake_sensor = FakeSensor{(input.byte() & 1) != 0, input.word(), 0};
    uint16_t start_word = fake_sensor.word;
    std::vector<std::string> arguments = {"/usr/bin/wdset"};
    std::string rest = input.rest();
    for (size_t start = 0; start <= rest.size() && arguments.size() < 17;) {
        size_t end = rest.find('\0', start);
        end = end == std::string::npos ? rest.size() : end;
        arguments.push_back(rest.substr(start, end - start));
        start = end + 1;
    }

    uint16_t word = start_word;
    bool all_fit = true;
    for (size_t i = 1; i < arguments.size() && all_fit; i++)
        all_fit = model_argument(arguments[i], word);

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    script_console("");
    run_to_its_end(int(arguments.size()), argv.data());

    bool handed_over = all_fit && fake_sensor.present;
    FUZZ_CHECK(fake_sensor.set_calls == (handed_over ? 1 : 0));
    FUZZ_CHECK(fake_sensor.word == (handed_over ? word : start_word));
    FUZZ_CHECK(exit_status == (handed_over ? -1 : 0));
    FUZZ_CHECK(shows(" Usage : WDSET") == !all_fit);
    FUZZ_CHECK(shows("ERROR : WARDEN Sensor not activated!") == !fake_sensor.present);
    FUZZ_CHECK(shows("WARDEN Sensor program reconfigure successful !") == handed_over);
    return 0;
}
