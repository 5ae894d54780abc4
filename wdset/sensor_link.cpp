// SPDX-License-Identifier: MIT
// The control link to the running WARDEN Sensor. Both operations ride on INT 21h AX=3300h, which
// every DOS answers harmlessly; the sensor intercepts it when DX carries one of its signatures.
#include "sensor_link.h"

#include "interrupt_numbers.h"
#include "interrupts.h"
#include "sensor_protocol.h"

#include <string.h>

int query_sensor(ConfigFlags* destination) {
    Registers registers;
    memset(&registers, 0, sizeof registers);
    registers.ax = SENSOR_FUNCTION;
    registers.dx = QUERY_SIGNATURE;
    call_interrupt(INTERRUPT_DOS, registers);
    if (registers.dh != PRESENCE_MARK) {
        return -1;
    }
    *destination = registers.bx;
    return 0;
}

void apply_to_sensor(ConfigFlags word) {
    Registers registers;
    memset(&registers, 0, sizeof registers);
    registers.ax = SENSOR_FUNCTION;
    registers.bx = word;
    registers.dx = SET_SIGNATURE;
    call_interrupt(INTERRUPT_DOS, registers);
    // The second call takes the registers as the first one left them; only AH is set.
    registers.ah = SENSOR_CONFIRM_FUNCTION;
    call_interrupt(INTERRUPT_MEMORY_SIZE, registers);
}
