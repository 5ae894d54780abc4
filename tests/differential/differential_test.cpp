// SPDX-License-Identifier: MIT
// WDSET on both platforms at once: random key scripts from a seed, each run by the Linux wdset
// in a pty and by WDSET.EXE in DOSBox from the same WARDEN.CFG and sensor word, compared at
// every key read (every cell's glyph and rendition, the cursor) and at the end (WARDEN.CFG, the
// sensor's word and call counts, the exit status).
//   DIFF_SCRIPTS=N DIFF_SEED=S   run N scripts (default 40) from seed S (default fixed)
#include "key_script.h"
#include "script_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace {

const uint32_t CI_SEED = 20261221;
const int CI_SCRIPTS = 40;
const size_t SCRIPTS_PER_DOSBOX = 15;
const unsigned DOSBOX_AT_ONCE = 3;

long setting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::strtol(value, nullptr, 0) : fallback;
}

struct Comparison {
    size_t reads_compared = 0;
    std::vector<std::string> differences;
};

std::string at_step(size_t step, size_t read) {
    return "after step " + std::to_string(step) + " (key read " + std::to_string(read) + ")";
}

// Screen s of the terminal (after s steps) is the PC's screen at the read of the next key after
// those the first s steps delivered.
void compare_screens(const KeyScript& script, const TerminalRun& terminal, const PcRun& pc,
                     Comparison& result) {
    for (size_t step = 0; step < terminal.screens.size(); step++) {
        size_t read = delivered_keys(script, step);
        if (read >= pc.dumps.size()) {
            result.differences.push_back(at_step(step, read) +
                                         ": the terminal waits for a key, the PC had ended after " +
                                         std::to_string(pc.dumps.size()) + " reads");
            return;
        }
        result.reads_compared++;
        std::string difference =
            first_difference(terminal.screens[step], shown_from_dump(pc.dumps[read], pc.mono));
        if (!difference.empty())
            result.differences.push_back(at_step(step, read) + ": " + difference);
    }
    // Where the terminal's program ended, within the last step it lived through, the PC's must
    // have read its last key.
    size_t end_step = terminal.screens.size();
    if (end_step > 0 && end_step <= script.steps.size() &&
        terminal.end.exit_status != OUT_OF_KEYS) {
        size_t first = delivered_keys(script, end_step - 1),
               last = delivered_keys(script, end_step);
        if (pc.dumps.size() <= first || pc.dumps.size() > last)
            result.differences.push_back(
                "the terminal's program ended in step " + std::to_string(end_step) +
                " (key reads " + std::to_string(first + 1) + " to " + std::to_string(last) +
                "), the PC's after read " + std::to_string(pc.dumps.size()));
    }
}

std::string sensor_text(const std::optional<SensorReport>& sensor) {
    if (!sensor)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "word %04X, %u sets, %u confirmations", sensor->word,
                  sensor->set_calls, sensor->confirmations);
    return text;
}

std::string status_text(const std::optional<int>& status) {
    return status ? std::to_string(*status) : "none";
}

std::string size_text(const std::optional<std::string>& file) {
    return file ? std::to_string(file->size()) + " bytes" : "none";
}

void compare_ends(const RunEnd& terminal, const RunEnd& pc, Comparison& result) {
    if (!terminal.trouble.empty())
        result.differences.push_back("terminal run: " + terminal.trouble);
    if (!pc.trouble.empty())
        result.differences.push_back("PC run: " + pc.trouble);
    if (terminal.exit_status != pc.exit_status)
        result.differences.push_back("exit status: terminal " + status_text(terminal.exit_status) +
                                     ", PC " + status_text(pc.exit_status));
    if (terminal.config != pc.config)
        result.differences.push_back("WARDEN.CFG afterwards: terminal " +
                                     size_text(terminal.config) + ", PC " + size_text(pc.config) +
                                     (terminal.config && pc.config ? ", contents differ" : ""));
    if (terminal.sensor != pc.sensor)
        result.differences.push_back("sensor: terminal " + sensor_text(terminal.sensor) + ", PC " +
                                     sensor_text(pc.sensor));
}

Comparison compare_runs(const KeyScript& script, const TerminalRun& terminal, const PcRun& pc) {
    Comparison result;
    compare_screens(script, terminal, pc, result);
    compare_ends(terminal.end, pc.end, result);
    return result;
}

// The DOS runs, a DOSBox start for each batch of scripts of one display kind, a few at once;
// each script's run is handed over as soon as its batch is done.
void run_all_on_dos(const std::vector<KeyScript>& scripts, std::vector<std::promise<PcRun>>& runs) {
    struct Batch {
        bool mono;
        std::vector<size_t> members;
    };
    std::vector<Batch> batches;
    for (bool mono : {false, true}) {
        for (size_t i = 0; i < scripts.size(); i++) {
            if (scripts[i].mono != mono)
                continue;
            if (batches.empty() || batches.back().mono != mono ||
                batches.back().members.size() == SCRIPTS_PER_DOSBOX)
                batches.push_back(Batch{mono, {}});
            batches.back().members.push_back(i);
        }
    }
    std::atomic<size_t> next_batch{0};
    auto worker = [&] {
        for (size_t b = next_batch++; b < batches.size(); b = next_batch++) {
            std::vector<KeyScript> members;
            for (size_t i : batches[b].members)
                members.push_back(scripts[i]);
            std::vector<PcRun> results;
            try {
                results = run_on_dos(members, batches[b].mono);
            } catch (const std::exception& error) {
                results.assign(members.size(), PcRun{});
                for (PcRun& run : results)
                    run.end.trouble = error.what();
            }
            for (size_t k = 0; k < results.size(); k++)
                runs[batches[b].members[k]].set_value(std::move(results[k]));
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < DOSBOX_AT_ONCE && w < batches.size(); w++)
        workers.emplace_back(worker);
    for (std::thread& thread : workers)
        thread.join();
}

// Runs every script on both platforms and hands over each pair as soon as both are done, so
// that only the screens of the scripts not yet compared are held: the DOS batches run in DOSBox
// while the terminal runs go one after the other beside them.
void run_both(const std::vector<KeyScript>& scripts,
              const std::function<void(size_t, const TerminalRun&, const PcRun&)>& take) {
    std::vector<std::promise<PcRun>> promised(scripts.size());
    std::vector<std::future<PcRun>> pc_runs;
    for (std::promise<PcRun>& promise : promised)
        pc_runs.push_back(promise.get_future());
    std::thread dos([&] { run_all_on_dos(scripts, promised); });
    for (size_t i = 0; i < scripts.size(); i++) {
        TerminalRun terminal = run_on_linux(scripts[i]);
        take(i, terminal, pc_runs[i].get());
    }
    dos.join();
}

std::vector<KeyScript> scripts_of(uint32_t seed, int count) {
    std::vector<KeyScript> scripts;
    for (int number = 0; number < count; number++)
        scripts.push_back(generate_script(seed, number));
    return scripts;
}

TEST(Differential, RandomScriptsShowTheSameOnBothPlatforms) {
    uint32_t seed = uint32_t(setting("DIFF_SEED", CI_SEED));
    int count = int(setting("DIFF_SCRIPTS", CI_SCRIPTS));
    std::vector<KeyScript> scripts = scripts_of(seed, count);
    size_t reads = 0, differences = 0;
    std::vector<std::string> shown;
    run_both(scripts, [&](size_t i, const TerminalRun& terminal, const PcRun& pc) {
        Comparison result = compare_runs(scripts[i], terminal, pc);
        reads += result.reads_compared;
        differences += result.differences.size();
        for (const std::string& difference : result.differences) {
            if (shown.size() < 20)
                shown.push_back(describe(scripts[i]) + "\n" + difference);
        }
    });
    for (const std::string& difference : shown)
        ADD_FAILURE() << difference;
    std::printf("differential run, seed %u: %d scripts, %zu key reads compared, %zu differences\n",
                seed, count, reads, differences);
    EXPECT_EQ(differences, 0u);
    EXPECT_GT(reads, size_t(count)) << "every script reads keys";
}

// Ctrl and Alt with letters at the question that ends the program, where the PC echoes the Alt
// code the BIOS gives (Alt with the letter), and then at the main screen; both platforms alike.
TEST(Differential, CtrlAltLettersAreThePcsAltCodes) {
    auto ctrl_alt = [](char letter, uint8_t scan) {
        return ScriptKey{std::string("Ctrl-Alt-") + letter,
                         std::string("\033") + char(letter & 0x1F), uint16_t(scan << 8), true};
    };
    const ScriptKey esc{"Esc", "\033", 0x011B, true}, no{"n", "n", 'n', true},
        yes{"Y", "Y", 'Y', true};
    KeyScript script{0,
                     StartFile::standard,
                     std::nullopt,
                     false,
                     {{esc},
                      {ctrl_alt('a', 0x1E)},
                      {ctrl_alt('q', 0x10)},
                      {ctrl_alt('z', 0x2C), ctrl_alt('x', 0x2D)},
                      {no},
                      {ctrl_alt('s', 0x1F)},
                      {esc},
                      {ctrl_alt('y', 0x15)},
                      {yes}}};
    run_both({script}, [&](size_t, const TerminalRun& terminal, const PcRun& pc) {
        Comparison result = compare_runs(script, terminal, pc);
        for (const std::string& difference : result.differences)
            ADD_FAILURE() << difference;
        EXPECT_GT(result.reads_compared, 8u);
    });
}

// The comparison sees a fault of one read: the terminal's screens shifted by one read (the
// first left out) no longer match in any script, while the runs themselves do.
TEST(Differential, ScreensShiftedByOneReadAreCaught) {
    std::vector<KeyScript> scripts = scripts_of(CI_SEED + 1, 3);
    run_both(scripts, [&](size_t i, const TerminalRun& terminal, const PcRun& pc) {
        SCOPED_TRACE(describe(scripts[i]));
        Comparison same = compare_runs(scripts[i], terminal, pc);
        EXPECT_TRUE(same.differences.empty()) << same.differences.front();
        ASSERT_GT(terminal.screens.size(), 2u);
        TerminalRun shifted = terminal;
        shifted.screens.erase(shifted.screens.begin());
        EXPECT_FALSE(compare_runs(scripts[i], shifted, pc).differences.empty());
    });
}

} // namespace
