// SPDX-License-Identifier: MIT
// The DOS side: every script in a folder of its own with WDSET.EXE, its WARDEN.CFG and its key
// script; the key feeder and the sensor stay resident and are given each script's keys and word
// in turn, so that one DOSBox start runs them all.
#include "script_runs.h"

#include <cstdio>

namespace {

std::string folder_of(size_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "R%03zu", index);
    return name;
}

std::string hex_word(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

// The scripts without a sensor run first, then the sensor is installed for the rest.
std::vector<size_t> sensor_last(const std::vector<KeyScript>& scripts) {
    std::vector<size_t> order;
    for (bool with_sensor : {false, true}) {
        for (size_t i = 0; i < scripts.size(); i++) {
            if (scripts[i].sensor_word.has_value() == with_sensor)
                order.push_back(i);
        }
    }
    return order;
}

void add_script(DosboxSession& dos, const KeyScript& script, const std::string& folder) {
    dos.install("WDSET.EXE", folder);
    if (std::optional<std::string> bytes = start_file_bytes(script.start_file))
        dos.write_file(folder + "/WARDEN.CFG", *bytes);
    dos.write_keys(folder + "/KEYS.BIN", bios_words(script));
    dos.command("CD \\" + folder);
    dos.command("\\KEYFEED.COM KEYS.BIN > NUL");
    if (script.sensor_word)
        dos.command("\\WARDSENS.COM /R " + hex_word(*script.sensor_word) + " > NUL");
    dos.recorded("WDSET.EXE", "WDSET");
    if (script.sensor_word)
        dos.command("\\WARDSENS.COM /Q > Q.TXT");
    dos.command("CD \\");
}

PcRun outcome_of(const DosboxSession& dos, const KeyScript& script, const std::string& folder,
                 bool mono) {
    PcRun outcome;
    outcome.dumps = dos.key_wait_dumps(folder);
    outcome.mono = mono;
    RunEnd& end = outcome.end;
    end.exit_status = dos.exit_code(folder + "/WDSET");
    if (!end.exit_status)
        end.trouble = "WDSET.EXE never ended";
    end.config = dos.read_file(folder + "/WARDEN.CFG");
    if (script.sensor_word) {
        std::string report = dos.read_file(folder + "/Q.TXT").value_or("");
        SensorReport sensor{};
        if (std::sscanf(report.c_str(), "word=%x sets=%x confirms=%x", &sensor.word,
                        &sensor.set_calls, &sensor.confirmations) == 3)
            end.sensor = sensor;
    }
    return outcome;
}

} // namespace

std::vector<PcRun> run_on_dos(const std::vector<KeyScript>& scripts, bool mono) {
    DosboxSession dos;
    dos.install("KEYFEED.COM");
    dos.install("WARDSENS.COM");
    std::vector<size_t> order = sensor_last(scripts);
    bool sensor_installed = false;
    for (size_t index : order) {
        if (scripts[index].sensor_word && !sensor_installed) {
            dos.command("\\WARDSENS.COM > NUL");
            sensor_installed = true;
        }
        add_script(dos, scripts[index], folder_of(index));
    }
    std::vector<PcRun> outcomes;
    bool finished = dos.run(mono ? DosMachine::hercules_mono : DosMachine::colour_vga);
    for (size_t i = 0; i < scripts.size(); i++) {
        outcomes.push_back(outcome_of(dos, scripts[i], folder_of(i), mono));
        if (!finished)
            outcomes.back().end.trouble += " (the DOSBox batch did not reach its end)";
    }
    return outcomes;
}
