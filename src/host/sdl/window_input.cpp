#include "host/sdl/window_input.h"

#include <utility>

#include "host/sdl/keymap.h"

namespace host {

namespace {

constexpr int kAxisLeft = -32768, kAxisRight = 32767;  // also up and down: an axis's two ends

}  // namespace

WindowInput::WindowInput(Session& session, std::vector<WindowBinding> bindings)
    : session_(session), bindings_(std::move(bindings)) {}

void WindowInput::Open() {
    testJoystick_.AttachFromEnvironment();
    OpenFirstController();
}

void WindowInput::Close() {
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
    controller_ = nullptr;
    joystick_ = nullptr;
    testJoystick_.Close();
}

// Window keys never reach the game. A key the game holds comes up as the game's, even
// when it became a window key meanwhile (F9 held from the dialog into the menu).
HostAction WindowInput::Key(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    SDL_Scancode scancode = key.keysym.scancode;
    if (auto held = heldKeys_.find(scancode); !down && held != heldKeys_.end()) {
        session_.LiveKey(held->second, false);
        heldKeys_.erase(held);
        return HostAction::None;
    }
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (HostAction action = HostActionOf(WindowKeyOf(scancode), alt, dialogAsking_); action != HostAction::None) {
        return key.repeat ? HostAction::None : action;
    }
    if (!down) return HostAction::None;
    std::optional<KeyCode> code = GameKeyOf(scancode);
    if (!code) return HostAction::None;
    heldKeys_[scancode] = *code;
    session_.LiveKey(*code, true);  // a typematic repeat resends the make code
    return HostAction::None;
}

std::optional<KeyCode> WindowInput::GameKeyOf(SDL_Scancode scancode) const {
    for (const auto& [bound, code] : bindings_) {
        if (bound == WindowKeyOf(scancode)) return code;
    }
    return Set1CodeOf(scancode);
}

void WindowInput::ReleaseHeldKeys() {
    for (const auto& [scancode, code] : heldKeys_) session_.LiveKey(code, false);
    heldKeys_.clear();
}

bool WindowInput::ControllerEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            OpenFirstController();
            ReadController();
            return true;
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
            ReadController();
            return true;
        default:
            return false;
    }
}

// Joystick A is the first game controller, or else the first joystick.
void WindowInput::OpenFirstController() {
    if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
    }
    if (joystick_ && !SDL_JoystickGetAttached(joystick_)) {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }
    if (controller_ || joystick_) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_IsGameController(i) && (controller_ = SDL_GameControllerOpen(i))) return;
        if (!SDL_IsGameController(i) && (joystick_ = SDL_JoystickOpen(i))) return;
    }
}

void WindowInput::ReadController() {
    pc::JoystickState stick;
    if (controller_) {
        stick.present = true;
        stick.x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
        stick.y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) stick.x = kAxisLeft;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) stick.x = kAxisRight;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) stick.y = kAxisLeft;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) stick.y = kAxisRight;
        stick.button1 = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_A);
        stick.button2 = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_B);
    } else if (joystick_) {
        stick.present = true;
        if (SDL_JoystickNumAxes(joystick_) >= 2) {
            stick.x = SDL_JoystickGetAxis(joystick_, 0);
            stick.y = SDL_JoystickGetAxis(joystick_, 1);
        }
        Uint8 hat = SDL_JoystickNumHats(joystick_) > 0 ? SDL_JoystickGetHat(joystick_, 0) : 0;
        if (hat & SDL_HAT_LEFT) stick.x = kAxisLeft;
        if (hat & SDL_HAT_RIGHT) stick.x = kAxisRight;
        if (hat & SDL_HAT_UP) stick.y = kAxisLeft;
        if (hat & SDL_HAT_DOWN) stick.y = kAxisRight;
        stick.button1 = SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0);
        stick.button2 = SDL_JoystickNumButtons(joystick_) > 1 && SDL_JoystickGetButton(joystick_, 1);
    }
    if (stick == stick_) return;
    stick_ = stick;
    session_.LiveJoystick(stick);
}

}  // namespace host
