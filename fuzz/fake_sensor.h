// The WARDEN Sensor's half of the control link as WDSET's fuzz targets meet it: present with a
// live word and counting set calls, or absent (plain DOS answers by setting DL only).
#pragma once

#include <stdint.h>

struct FakeSensor {
    bool present = false;
    uint16_t word = 0;
    int set_calls = 0;
};

extern FakeSensor fake_sensor;
