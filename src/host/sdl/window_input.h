#pragma once
// The window's keyboard and first game controller as the PC's keyboard and
// joystick A. A binding presses another key of the game's; a key comes up as
// the key it went down as; the window's own keys are handed back to the host.
#include <SDL.h>

#include <map>
#include <optional>
#include <vector>

#include "host/common/session.h"
#include "host/common/window_keys.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/test_joystick.h"
#include "pc/host.h"

namespace host {

class WindowInput {
public:
    WindowInput(Session& session, std::vector<WindowBinding> bindings);
    // Once the game controller subsystem is up: the test controller, then the first one plugged in.
    void Open();
    // Before SDL_Quit.
    void Close();

    // A key goes to the game, or, when it is one of the window's own, comes back as what the
    // window does with it (None for a typematic repeat of one).
    HostAction Key(const SDL_KeyboardEvent& key);
    // The game shows its text screen only while the sound dialog asks (and an instant
    // before and after): from the picture last shown, the dialog asks or not.
    void SetTextScreen(bool shown) { dialogAsking_ = shown; }
    // The window lost the keyboard: every key the game holds comes up.
    void ReleaseHeldKeys();
    // Plugged, unplugged or moved: true when `event` was the controller's.
    bool ControllerEvent(const SDL_Event& event);
    // The test controller's lines of this frame, at its retrace start.
    void Frame(uint64_t frame) { testJoystick_.Apply(frame); }

private:
    std::optional<KeyCode> GameKeyOf(SDL_Scancode scancode) const;
    void OpenFirstController();
    void ReadController();

    Session& session_;
    std::vector<WindowBinding> bindings_;
    std::map<SDL_Scancode, KeyCode> heldKeys_;  // by the window's key, as it was pressed
    bool dialogAsking_ = true;                  // the PC starts on its text screen
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;
    pc::JoystickState stick_;
    TestJoystick testJoystick_;  // AIRBRAWL_TEST_VIRTUAL_JOYSTICK
};

}  // namespace host
