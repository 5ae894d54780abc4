// SPDX-License-Identifier: MIT
// The constants of the WARDEN Sensor control link, shared by WDSET and every sensor stand-in
// (the DOS TSR takes them through an assembler include generated from this file). Both calls
// ride on INT 21h AX=3300h (get Ctrl-Break state), which plain DOS answers by setting DL only:
// DH keeps the signature's high byte, so the presence mark must differ from it.
#pragma once

#include <stdint.h>

const uint16_t SENSOR_FUNCTION = 0x3300;      // AX into INT 21h for both calls
const uint8_t SENSOR_CONFIRM_FUNCTION = 0x33; // AH into INT 12h after a set call

const uint16_t QUERY_SIGNATURE = 0x5751; // DX into INT 21h: "WQ", ask for the switch word
const uint16_t SET_SIGNATURE = 0x5753;   // DX into INT 21h: "WS", BX is the new switch word
const uint8_t PRESENCE_MARK = 0xA5;      // DH out of INT 21h: the sensor answered a query

static_assert(QUERY_SIGNATURE != SET_SIGNATURE, "the two calls must be told apart");
static_assert(PRESENCE_MARK != (QUERY_SIGNATURE >> 8), "plain DOS leaves DH unchanged");
