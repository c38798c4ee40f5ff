#pragma once
// Stick A on the game port: calibrated once at its resting centre, read on demand.
#include <cstdint>

struct JoystickAxes {
    uint16_t x;
    uint16_t y;
};

struct JoystickState {
    uint8_t Present;
    uint8_t Left, Right, Up, Down;
    JoystickAxes LastReading;
    uint16_t CentreX, CentreY;
    int16_t Divisor;
};

JoystickAxes ReadJoystickAxes();
uint8_t CalibrateJoystick(int16_t n);
void ReadJoystickDirections();
bool JoystickButton1();
bool JoystickButton2();
void ClearJoystickFlags();
