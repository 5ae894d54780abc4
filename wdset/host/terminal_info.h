// What terminfo says about the terminal on standard output, read without taking the screen.
#pragma once

#include <string>

struct TerminalInfo {
    bool known;        // terminfo has an entry for $TERM
    int colours;       // 0 when it has none
    std::string clear; // the sequence that clears the screen, empty when it has none
};

// Looked up once; later calls give the same facts.
const TerminalInfo& terminal_info();
