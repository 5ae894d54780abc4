// SPDX-License-Identifier: MIT
// Writes the WARDEN Sensor control constants of sensor_protocol.h as an assembler include, so
// that the DOS sensor stand-in is built from the very definition WDSET is compiled with.
#include "sensor_protocol.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: protocol_include OUTPUT.INC\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out,
            "; The WARDEN Sensor control constants, generated from sensor_protocol.h.\n"
            "SENSOR_FUNCTION         equ 0x%04X\n"
            "SENSOR_CONFIRM_FUNCTION equ 0x%02X\n"
            "QUERY_SIGNATURE         equ 0x%04X\n"
            "SET_SIGNATURE           equ 0x%04X\n"
            "PRESENCE_MARK           equ 0x%02X\n",
            SENSOR_FUNCTION, SENSOR_CONFIRM_FUNCTION, QUERY_SIGNATURE, SET_SIGNATURE,
            PRESENCE_MARK);
    return fclose(out) == 0 ? 0 : 1;
}
