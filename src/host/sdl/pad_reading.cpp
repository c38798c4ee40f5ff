/*
 * Reads a device's present state through SDL into a PadReading, and puts such a reading into
 * words. ReadPad picks the reader by which handle is not null, the controller first. Nothing is
 * kept between calls, so a caller sees a change only by reading again.
 */
#include "host/sdl/pad_reading.h"

namespace host {

namespace {

PadReading ReadController(SDL_GameController* pad) {
    auto button = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    PadReading reading;
    reading.x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    reading.y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    reading.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    reading.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    reading.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    reading.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    reading.a = button(SDL_CONTROLLER_BUTTON_A);
    reading.b = button(SDL_CONTROLLER_BUTTON_B);
    // X and Y share one flag because PadKeys treats them alike, both as fire.
    reading.otherFace = button(SDL_CONTROLLER_BUTTON_X) || button(SDL_CONTROLLER_BUTTON_Y);
    reading.start = button(SDL_CONTROLLER_BUTTON_START);
    reading.back = button(SDL_CONTROLLER_BUTTON_BACK);
    reading.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    reading.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    return reading;
}

PadReading ReadJoystick(SDL_Joystick* stick) {
    PadReading reading;
    // With fewer than two axes the stick stays centred.
    if (SDL_JoystickNumAxes(stick) >= 2) {
        reading.x = SDL_JoystickGetAxis(stick, 0);
        reading.y = SDL_JoystickGetAxis(stick, 1);
    }
    // The hat is a bit mask, so a diagonal sets two directions at once; without a hat, 0 means
    // centred.
    Uint8 hat = SDL_JoystickNumHats(stick) > 0 ? SDL_JoystickGetHat(stick, 0) : 0;
    reading.up = hat & SDL_HAT_UP;
    reading.down = hat & SDL_HAT_DOWN;
    reading.left = hat & SDL_HAT_LEFT;
    reading.right = hat & SDL_HAT_RIGHT;
    // A missing button reads as not held. Start, Back and the shoulders stay false, so a plain
    // joystick presses none of the menu's keys.
    reading.a = SDL_JoystickNumButtons(stick) > 0 && SDL_JoystickGetButton(stick, 0);
    reading.b = SDL_JoystickNumButtons(stick) > 1 && SDL_JoystickGetButton(stick, 1);
    return reading;
}

}  // namespace

PadReading ReadPad(SDL_GameController* controller, SDL_Joystick* joystick) {
    if (controller) return ReadController(controller);
    if (joystick) return ReadJoystick(joystick);
    return {};
}

std::string HeldButtonsText(const PadReading& pad) {
    // The directions use the same dead zone as PadKeys, so this text and the keys pressed agree: A
    // with the stick at y = -9000 gives "A, UP".
    const std::pair<bool, const char*> buttons[] = {
        {pad.a, "A"},
        {pad.b, "B"},
        {pad.otherFace, "X/Y"},
        {pad.up || pad.y < -kStickDeadZone, "UP"},
        {pad.down || pad.y > kStickDeadZone, "DOWN"},
        {pad.left || pad.x < -kStickDeadZone, "LEFT"},
        {pad.right || pad.x > kStickDeadZone, "RIGHT"},
        {pad.start, "START"},
        {pad.back, "BACK"},
        {pad.leftShoulder, "LEFT SHOULDER"},
        {pad.rightShoulder, "RIGHT SHOULDER"},
    };
    std::string text;
    for (const auto& [held, name] : buttons) {
        if (held) text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

}  // namespace host
