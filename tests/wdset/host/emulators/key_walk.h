// SPDX-License-Identifier: MIT
// One walk through every page and question of WDSET: the tabs of the main screen, the two
// switch pages, the message editor with every editing key, the exception list with its names,
// and the leave, notify and save questions. Each key as a terminal sends it and as the
// program's key reader returns it; and the screens the program means to show on the way, from
// the same walk through the program's own procedures on the scripted console.
#pragma once

#include "console.h"
#include "text_screen.h"

#include <string>
#include <vector>

struct WalkKey {
    std::string name;           // for messages: "Down", "Enter", "g"
    std::string terminal_bytes; // what an xterm-like terminal sends for it
    KeyCode code;               // what read_key returns for it
};

const std::vector<WalkKey>& key_walk();

// What the walk leaves behind and shows, when the program starts beside a WARDEN.CFG holding
// the default record with a sensor resident at the default switch word.
struct IntendedWalk {
    std::vector<TextScreen> screens; // at each key wait: before the first key, after each
    std::string saved_config;        // WARDEN.CFG at the end
};

// Runs the walk through the interactive mode on the scripted console (video mode 3 for a
// colour display, 7 for a monochrome one). Once per process: the program's state is global.
IntendedWalk intended_walk(int video_mode);
