#include "host/sdl/window_input.h"

#include <utility>

#include "host/sdl/keymap.h"
#include "host/sdl/pad_reading.h"

namespace host {

WindowInput::WindowInput(Session& session, std::vector<WindowBinding> bindings, const KeyboardSchemes& schemes,
                         const PadSettings& pads)
    : session_(session), bindings_(std::move(bindings)), schemes_(schemes), padSettings_(pads) {}

void WindowInput::Open() {
    SeatControllers();
    ReadControllers();
}

void WindowInput::Close() {
    for (Seat& seat : seats_) {
        if (seat.controller) SDL_GameControllerClose(seat.controller);
        if (seat.joystick && !seat.controller) SDL_JoystickClose(seat.joystick);
        seat = Seat{};
    }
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
    bool playingBack = session_.playbackLength().has_value();
    if (HostAction action = HostActionOf(WindowKeyOf(scancode), alt, dialogAsking_, playingBack);
        action != HostAction::None) {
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

void WindowInput::SetMenuSchemes(const std::optional<MenuSchemes>& schemes) {
    if (!schemes || schemes == menu_) return;
    menu_ = schemes;
    ReadControllers();
}

// A controller's own events come before SDL says it went (the stick recentred as it is
// unplugged): the seats are looked at on each, so a controller gone counts from its first.
bool WindowInput::ControllerEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
            SeatControllers();
            ReadControllers();
            return true;
        default:
            return false;
    }
}

// A controller that went releases its seat and every key it held; one that came takes
// the first free seat, a game controller as SDL maps it, else a plain joystick.
void WindowInput::SeatControllers() {
    for (Seat& seat : seats_) {
        if (seat.joystick && !SDL_JoystickGetAttached(seat.joystick)) Unseat(seat);
    }
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (Seated(SDL_JoystickGetDeviceInstanceID(i))) continue;
        Seat* free = nullptr;
        for (Seat& seat : seats_) {
            if (!seat.joystick && !free) free = &seat;
        }
        if (!free) return;
        if (SDL_IsGameController(i) && (free->controller = SDL_GameControllerOpen(i))) {
            free->joystick = SDL_GameControllerGetJoystick(free->controller);
        } else if (!SDL_IsGameController(i)) {
            free->joystick = SDL_JoystickOpen(i);
        }
    }
}

void WindowInput::Unseat(Seat& seat) {
    Hold(seat, {});
    if (seat.controller) SDL_GameControllerClose(seat.controller);
    if (seat.joystick && !seat.controller) SDL_JoystickClose(seat.joystick);
    seat = Seat{};
}

bool WindowInput::Seated(SDL_JoystickID instance) const {
    for (const Seat& seat : seats_) {
        if (seat.joystick && SDL_JoystickInstanceID(seat.joystick) == instance) return true;
    }
    return false;
}

// The first seat is the joystick by default only while a player flies JOYSTICK.
PadScheme WindowInput::SchemeOf(int seat) const {
    if (padSettings_[seat]) return *padSettings_[seat];
    if (seat != 0) return PadScheme::Keyboard2;
    bool joystickFlown = menu_ && ((*menu_)[0] == PadScheme::Joystick || (*menu_)[1] == PadScheme::Joystick);
    return joystickFlown ? PadScheme::Joystick : PadScheme::Keyboard1;
}

// A seat that may become the joystick keeps it plugged in at rest meanwhile: the game
// calibrates the stick once, at start, and looks for none later.
bool WindowInput::MayBeJoystick(int seat) const {
    return padSettings_[seat] ? *padSettings_[seat] == PadScheme::Joystick : seat == 0;
}

void WindowInput::ReadControllers() {
    pc::JoystickState stick;
    for (int i = 0; i < kPadPlayers; i++) {
        Seat& seat = seats_[i];
        PadReading reading = ReadPad(seat.controller, seat.joystick);
        PadScheme scheme = SchemeOf(i);
        Hold(seat, PadKeys(reading, scheme, i, schemes_));
        if (!seat.joystick || stick.present || !MayBeJoystick(i)) continue;
        stick = scheme == PadScheme::Joystick ? PadStick(reading) : pc::JoystickState{.present = true};
    }
    if (stick == stick_) return;
    stick_ = stick;
    session_.LiveJoystick(stick);
}

// The keys a seat now holds: those it let go come up, those new go down, each only when no
// other controller holds it too.
void WindowInput::Hold(Seat& seat, const std::set<KeyCode>& keys) {
    for (KeyCode key : seat.held) {
        if (!keys.count(key) && --padHolds_[key] == 0) session_.LiveKey(key, false);
    }
    for (KeyCode key : keys) {
        if (!seat.held.count(key) && padHolds_[key]++ == 0) session_.LiveKey(key, true);
    }
    seat.held = keys;
}

// "controller 1: player 1 (joystick), controller 2: unplugged".
std::string WindowInput::SeatsText() const {
    std::string text;
    for (int i = 0; i < kPadPlayers; i++) {
        text += std::string(i ? ", " : "") + "controller " + std::to_string(i + 1) + ": ";
        if (!seats_[i].joystick) {
            text += "unplugged";
            continue;
        }
        PadScheme scheme = SchemeOf(i);
        std::string flies;
        for (int player = 0; menu_ && player < kPadPlayers; player++) {
            if ((*menu_)[player] == scheme) flies = "player " + std::to_string(player + 1) + " ";
        }
        text += flies.empty() ? PadSchemeName(scheme) : flies + "(" + PadSchemeName(scheme) + ")";
    }
    return text;
}

// Nothing is said until a controller has come.
std::string WindowInput::TakeSeatsNote() {
    std::string text = SeatsText();
    if (text == seatsShown_) return {};
    bool first = seatsShown_.empty();
    seatsShown_ = text;
    bool none = !seats_[0].joystick && !seats_[1].joystick;
    return first && none ? std::string() : text;
}

}  // namespace host
