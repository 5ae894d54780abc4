// SPDX-License-Identifier: MIT
// The PC's screen as the key feeder dumped it, in the terminal's terms (shown_screen.h).
#pragma once

#include "dosbox_session.h"
#include "shown_screen.h"

ShownScreen shown_from_dump(const ScreenDump& dump, bool mono);
