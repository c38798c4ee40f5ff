#pragma once
// The window's keyboard and game controllers as the PC's keyboard and joystick
// A. A binding presses another key of the game's; a key comes up as the key it
// went down as; the window's own keys are handed back to the host. Each of two
// seats takes a controller: by default the first is the game port's joystick
// while the menu last showed a player flying JOYSTICK, else it presses keyboard
// 1's keys, and the second presses keyboard 2's; `pad.N` settings say otherwise.
#include <SDL.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/common/pad_scheme.h"
#include "host/common/session.h"
#include "host/common/window_keys.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/pad_keys.h"
#include "pc/host.h"

namespace host {

class WindowInput {
public:
    WindowInput(Session& session, std::vector<WindowBinding> bindings, const KeyboardSchemes& schemes,
                const PadSettings& pads);
    // Once the game controller subsystem is up: the controllers plugged in take their seats.
    void Open();
    // Before SDL_Quit.
    void Close();

    // A key goes to the game, or, when it is one of the window's own, comes back as what the
    // window does with it (None for a typematic repeat of one).
    HostAction Key(const SDL_KeyboardEvent& key);
    // The game shows its text screen only while the sound dialog asks (and an instant
    // before and after): from the picture last shown, the dialog asks or not.
    void SetTextScreen(bool shown) { dialogAsking_ = shown; }
    // Each player's scheme when the picture last shown is the menu; the seats follow it.
    void SetMenuSchemes(const std::optional<MenuSchemes>& schemes);
    // The window lost the keyboard: every key the game holds comes up.
    void ReleaseHeldKeys();
    // Plugged, unplugged or moved: true when `event` was a controller's.
    bool ControllerEvent(const SDL_Event& event);
    // Which controller flies whom, once after it changed; empty when it did not.
    std::string TakeSeatsNote();

private:
    struct Seat {
        SDL_GameController* controller = nullptr;
        SDL_Joystick* joystick = nullptr;  // the controller's, or a joystick SDL has no mapping for
        std::set<KeyCode> held;            // the game keys it holds
    };

    std::optional<KeyCode> GameKeyOf(SDL_Scancode scancode) const;
    void SeatControllers();
    void Unseat(Seat& seat);
    bool Seated(SDL_JoystickID instance) const;
    void ReadControllers();
    void Hold(Seat& seat, const std::set<KeyCode>& keys);
    PadScheme SchemeOf(int seat) const;
    bool MayBeJoystick(int seat) const;
    std::string SeatsText() const;

    Session& session_;
    std::vector<WindowBinding> bindings_;
    KeyboardSchemes schemes_;
    PadSettings padSettings_;
    std::map<SDL_Scancode, KeyCode> heldKeys_;  // by the window's key, as it was pressed
    bool dialogAsking_ = true;                  // the PC starts on its text screen
    std::array<Seat, kPadPlayers> seats_{};
    std::map<KeyCode, int> padHolds_;  // how many controllers hold each key
    std::optional<MenuSchemes> menu_;  // as the menu last showed them
    pc::JoystickState stick_;          // as last given to the game
    std::string seatsShown_;           // the seats as the title last told them
};

}  // namespace host
