// SPDX-License-Identifier: MIT
// The control link to the running WARDEN Sensor over INT 21h AX=3300h and INT 12h.
#pragma once

#include "config_record.h"

// 0 and the sensor's live word in *destination when it answered; -1 and *destination untouched
// when it did not.
int query_sensor(ConfigFlags* destination);
void apply_to_sensor(ConfigFlags word);
