/*
 * Defines the one InputState the keyboard and joystick code share.
 */
#include "input/state.h"

InputState Input;
