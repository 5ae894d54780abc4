// SPDX-License-Identifier: MIT
// The Linux side: wdset in a pty, each step sent once the program waits for its next key.
#include "script_runs.h"

#include "process.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <cstdio>

namespace {

using Duration = PtyTerminal::Duration;
const Duration STEP_TIMEOUT(5000);

bool ended(PtyTerminal& terminal) {
    return terminal.wait_exit(Duration(0));
}

// Waits until the program has read input since `reads_before` and waits for a key again, or has
// ended; then takes in what it drew. False on the timeout.
bool wait_for_key_read(PtyTerminal& terminal, long reads_before) {
    pid_t pid = terminal.pid();
    bool ready = terminal.wait_until(
        [&] { return ended(terminal) || (read_calls(pid) > reads_before && waiting_for_key(pid)); },
        STEP_TIMEOUT);
    terminal.wait_settled(Duration(1), STEP_TIMEOUT);
    return ready;
}

std::optional<SensorReport> linux_sensor(const SensorMachine& machine) {
    RunResult status = machine.sensor({"status"});
    SensorReport report{};
    if (status.exit_status != 0 ||
        std::sscanf(status.out.c_str(), "%x\nset calls: %u\nconfirmed by INT 12h: %u", &report.word,
                    &report.set_calls, &report.confirmations) != 3)
        return std::nullopt;
    return report;
}

// Sends the script step by step, taking the screen whenever the program waits for its next
// key, until the program ends or the script does.
void play(PtyTerminal& terminal, const KeyScript& script, TerminalRun& outcome) {
    bool running = wait_for_key_read(terminal, 0);
    if (!running)
        outcome.end.trouble += "the program neither waited for a key nor ended";
    running = running && !ended(terminal);
    if (running)
        outcome.screens.push_back(shown_on_terminal(terminal));
    for (const ScriptStep& step : script.steps) {
        if (!running)
            break;
        std::string bytes;
        for (const ScriptKey& key : step)
            bytes += key.terminal_bytes;
        long reads_before = read_calls(terminal.pid());
        terminal.send(bytes);
        if (!wait_for_key_read(terminal, reads_before)) {
            outcome.end.trouble += "the program neither read its keys nor ended";
            return;
        }
        running = !ended(terminal);
        if (running)
            outcome.screens.push_back(shown_on_terminal(terminal));
    }
    if (running)
        outcome.end.exit_status = OUT_OF_KEYS;
    else if (terminal.wait_exit())
        outcome.end.exit_status = terminal.exit_code();
}

} // namespace

TerminalRun run_on_linux(const KeyScript& script) {
    TerminalRun outcome;
    SensorMachine machine;
    if (script.sensor_word) {
        char word[8];
        std::snprintf(word, sizeof word, "%04X", *script.sensor_word);
        if (machine.start({"--word", word}).exit_status != 0)
            outcome.end.trouble = "the sensor stand-in did not start";
    }
    WdsetFolder folder;
    if (std::optional<std::string> bytes = start_file_bytes(script.start_file))
        write_file(folder.config, *bytes);
    play(*folder.start_in_pty(
             machine, {{"NO_COLOR", script.mono ? std::optional<std::string>("1") : std::nullopt}}),
         script, outcome);
    if (file_exists(folder.config))
        outcome.end.config = read_file(folder.config);
    if (script.sensor_word)
        outcome.end.sensor = linux_sensor(machine);
    return outcome;
}
