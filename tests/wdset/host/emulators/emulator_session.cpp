// SPDX-License-Identifier: MIT
#include "emulator_session.h"

#include "process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#ifndef TMUX_PROGRAM
#error "TMUX_PROGRAM names tmux"
#endif
#ifndef SCREEN_PROGRAM
#error "SCREEN_PROGRAM names GNU screen"
#endif

namespace {

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// tmux as a user would have it, but for the status line (the program has every row) and a
// short Esc delay (a lone Esc is the Esc key sooner).
const char TMUX_CONFIGURATION[] = "set -g status off\n"
                                  "set -g escape-time 10\n"
                                  "set -g default-terminal tmux-256color\n";

// GNU screen as it comes but for the start-up notice, the visual bell (whose message would cover
// the bottom row for seconds), a short Esc delay, and no detaching when its terminal goes: it
// ends with the tmux server instead of living on with the program.
const char SCREEN_CONFIGURATION[] = "startup_message off\n"
                                    "vbell off\n"
                                    "maptimeout 10\n"
                                    "autodetach off\n";

pid_t wait_for_pid_file(const std::string& path) {
    for (int tries = 0; tries < 500; tries++) {
        if (file_exists(path)) {
            pid_t pid = static_cast<pid_t>(std::atol(read_file(path).c_str()));
            if (pid > 0)
                return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the program did not start in the emulator");
}

} // namespace

const char* emulator_name(Emulator emulator) {
    return emulator == Emulator::tmux ? "tmux" : "screen";
}

std::string EmulatorSession::tmux_command(const std::vector<std::string>& arguments) const {
    std::string line = quoted(TMUX_PROGRAM) + " -L " + quoted(socket_) + " -f " +
                       quoted(directory_.file("tmux.conf"));
    for (const std::string& argument : arguments)
        line += " " + quoted(argument);
    return line;
}

EmulatorSession::EmulatorSession(Emulator emulator, const std::vector<std::string>& command,
                                 const std::map<std::string, std::string>& environment) {
    socket_ = "warden-emulators-" + std::to_string(getpid()) + "-" +
              std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
    write_file(directory_.file("tmux.conf"), TMUX_CONFIGURATION);
    write_file(directory_.file("screenrc"), SCREEN_CONFIGURATION);
    // The command's own process id first, then the command in its place.
    std::string launcher = "#!/bin/sh\necho $$ > " + quoted(directory_.file("pid")) + "\nexec env";
    for (const auto& [name, value] : environment)
        launcher += " " + quoted(name + "=" + value);
    for (const std::string& word : command)
        launcher += " " + quoted(word);
    write_file(directory_.file("launch"), launcher + "\n");
    chmod(directory_.file("launch").c_str(), 0700);

    std::string pane = quoted(directory_.file("launch"));
    if (emulator == Emulator::screen) {
        std::string sockets = directory_.file("screens");
        mkdir(sockets.c_str(), 0700);
        auto locale = environment.find("LC_ALL");
        pane = "exec env SCREENDIR=" + quoted(sockets) +
               (locale != environment.end() ? " LC_ALL=" + quoted(locale->second) : "") + " " +
               quoted(SCREEN_PROGRAM) + " -c " + quoted(directory_.file("screenrc")) + " -S walk " +
               pane;
    }
    RunOptions options;
    options.environment["TMUX"] = std::nullopt;
    RunResult started = run_program(
        {"/bin/sh", "-c",
         tmux_command({"new-session", "-d", "-s", "walk", "-x", "80", "-y", "25", pane})},
        options);
    if (started.exit_status != 0)
        throw std::runtime_error("tmux did not start: " + started.err);

    PtyOptions view;
    view.argv = {TMUX_PROGRAM, "-L", socket_, "-f", directory_.file("tmux.conf"),
                 "attach",     "-t", "walk"};
    view.environment["TMUX"] = std::nullopt;
    client_ = std::make_unique<PtyTerminal>(view);
    program_ = wait_for_pid_file(directory_.file("pid"));
}

std::string EmulatorSession::pane_cells() const {
    RunOptions options;
    options.environment["TMUX"] = std::nullopt;
    return run_program(
               {"/bin/sh", "-c", tmux_command({"capture-pane", "-e", "-p", "-N", "-t", "walk"})},
               options)
        .out;
}

EmulatorSession::~EmulatorSession() {
    // The program first, as a user closing the window would end it, whatever it waits for.
    if (program_ > 0)
        kill(program_, SIGHUP);
    RunOptions options;
    options.environment["TMUX"] = std::nullopt;
    run_program({"/bin/sh", "-c", tmux_command({"kill-server"})}, options);
}
