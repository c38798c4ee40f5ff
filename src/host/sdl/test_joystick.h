#pragma once
// A virtual game controller for the end-to-end tests of the gamepad path: the
// real SDL joystick code, the host's controller handling and the game port, with
// no hardware. With AIRBRAWL_TEST_VIRTUAL_JOYSTICK=FILE the window host plugs in
// an SDL virtual controller at start (at rest: both sticks centred) and, at the
// retrace start of each frame, before it reads its events, applies the file's
// lines of that frame, one a line, frames not decreasing, '#' a comment:
//   FRAME axis N VALUE     axis N (0 left stick x, 1 left stick y) to VALUE, -32768..32767
//   FRAME button N 0|1     button N (0 A, 1 B, 11..14 D-pad up, down, left, right) up / down
//   FRAME detach           the controller is unplugged
// A bad file: one line on stderr, and no controller is plugged in.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host {

class TestJoystick {
public:
    // Plugs the controller in when the variable names a good file; the joystick subsystem must be up.
    void AttachFromEnvironment();
    void Apply(uint64_t frame);
    // Before SDL_Quit.
    void Close();

    struct Command {
        enum class Kind { Axis, Button, Detach } kind = Kind::Detach;
        uint64_t frame = 0;
        int index = 0;
        int value = 0;
    };

private:
    bool Load(const char* path);
    void Detach();

    std::vector<Command> commands_;
    size_t next_ = 0;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace host
