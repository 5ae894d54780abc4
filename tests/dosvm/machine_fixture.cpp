// SPDX-License-Identifier: MIT
#include "machine_fixture.h"

#include "machine.h"

#include <atomic>

// Runs the machine's programs as child processes and reads back what a resident leaves in the
// shared memory. start_resident returns only once the resident's first line is read, so a caller
// can rely on that line having come.
RunOptions in_machine(const std::string& machine) {
    RunOptions options;
    options.machine_directory = machine;
    options.merge_error = true;
    return options;
}

std::vector<std::string> resident_command(const std::string& name, const std::string& mode,
                                          const std::vector<std::string>& vectors) {
    std::vector<std::string> command = {TEST_RESIDENT_PATH, name, mode};
    command.insert(command.end(), vectors.begin(), vectors.end());
    return command;
}

StartedResident start_resident(const std::string& name, const std::string& mode,
                               const std::vector<std::string>& vectors) {
    StartedResident started;
    started.process =
        std::make_unique<ChildProcess>(resident_command(name, mode, vectors), in_machine());
    started.first_line = started.process->read_line();
    return started;
}

uint32_t calls_of(const char* name) {
    dosvm::FarPointer block = dosvm::find_block(name, "calls");
    // The null far pointer means no such block was found, so nothing is dereferenced.
    if (block == dosvm::FarPointer{})
        return 0;
    // The resident's process shares this word, hence the atomic load.
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(dosvm::at(block))).load();
}
