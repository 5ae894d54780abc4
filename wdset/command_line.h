// SPDX-License-Identifier: MIT
// Program entry and the command-line reconfiguration of the running sensor.
#pragma once

// argv[0] is the full path of the running program, as the platform reports it.
int wdset_main(int argc, char** argv);
void run_command_line(int argc, char** argv);
