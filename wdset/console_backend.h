// What a platform supplies to the console: it shows the text_screen model and delivers key
// bytes. One backend is linked into each program (terminal, DOS BIOS, or the test script).
#pragma once

#include "text_screen.h"
