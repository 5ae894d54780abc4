// SPDX-License-Identifier: MIT
// What terminfo says about the terminal on standard output: the capabilities of the table
// (terminal_capabilities.h). Read once, without taking the screen; ncurses's terminfo library
// supplies them, and nothing of its screen update is used.
#pragma once

#include "terminal_capabilities.h"

#include <string>

// Looked up once; later calls give the same facts.
const TerminalCapabilities& terminal_capabilities();

// A parameterised capability with its parameters filled in; empty when the capability is.
std::string parameterised(const std::string& capability, int first, int second = 0);
