// SPDX-License-Identifier: MIT
// The PC's text video modes, as the BIOS reports them (INT 10h AH=0Fh) and WDSET's console
// backends give them: the colour scheme depends on the mode, and each backend says which one it
// shows.
#pragma once

const int VIDEO_MODE_TEXT_40_GREY = 0;   // 40 × 25, colour adapter, colours off
const int VIDEO_MODE_TEXT_80_GREY = 2;   // 80 × 25, colour adapter, colours off
const int VIDEO_MODE_TEXT_80_COLOUR = 3; // 80 × 25 in 16 colours
const int VIDEO_MODE_MONOCHROME = 7;     // 80 × 25 on the monochrome adapter
