#pragma once
// The script's `pad` lines on SDL virtual game controllers: the real SDL
// controller code, the window's handling of controllers and the game, with no
// hardware. Each line is played at the retrace start of its frame, before the
// window reads its events, so what it presses reaches the game in that frame.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/common/script.h"

namespace host {

class ScriptPads {
public:
    explicit ScriptPads(std::vector<ScriptEvent> changes) : changes_(std::move(changes)) {}
    // The lines of `frame` and of the frames before it; the joystick subsystem must be up.
    void Play(uint64_t frame);
    // Unplugs them all; before SDL_Quit.
    void Close();

private:
    void Apply(const PadChange& change);
    void Detach(SDL_Joystick*& joystick);

    std::vector<ScriptEvent> changes_;
    size_t next_ = 0;
    std::array<SDL_Joystick*, kMostScriptPads> plugged_{};  // by the script's number less one
};

}  // namespace host
