// SPDX-License-Identifier: MIT
// The program's interrupt call, served by the fake sensor.
#include "fake_sensor.h"

#include "interrupts.h"
#include "sensor_protocol.h"

FakeSensor fake_sensor;

// The sensor's half of the control link, or plain DOS when no sensor is present: plain DOS
// answers INT 21h AX=3300h by setting DL only.
void call_interrupt(uint8_t number, Registers& registers) {
    if (number != 0x21 || registers.ax != SENSOR_FUNCTION)
        return;
    if (fake_sensor.present && registers.dx == QUERY_SIGNATURE) {
        registers.dh = PRESENCE_MARK;
        registers.bx = fake_sensor.word;
        return;
    }
    if (fake_sensor.present && registers.dx == SET_SIGNATURE) {
        fake_sensor.word = registers.bx;
        fake_sensor.set_calls++;
        return;
    }
    registers.dl = 0;
}
