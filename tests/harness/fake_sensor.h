// SPDX-License-Identifier: MIT
// The WARDEN Sensor's half of the control link as WDSET's own procedures meet it in the tests and
// fuzz targets: a resident sensor with a live word that counts its set calls, or plain DOS.
#pragma once

#include "config_record.h"

// What the program's INT 21h and INT 12h calls meet: either plain DOS or a resident sensor.
struct FakeSensor {
    bool present = false;
    ConfigFlags word = 0;
    int set_calls = 0;
};
extern FakeSensor fake_sensor;
