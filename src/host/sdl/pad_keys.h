#pragma once
// What a controller presses: the game port's joystick, or a keyboard scheme's
// keys (the D-pad and the left stick past its dead zone the four flight keys,
// any face button fire), and on any controller the menu's keys: Start is F1,
// Back is Escape, the left shoulder changes its own player's controls (F2 on
// the first controller, F3 on the second), the right shoulder steps the
// battlefield (F4). No SDL here, so the tests read it as a table.
#include <optional>
#include <set>

#include "host/common/keys.h"
#include "host/common/pad_scheme.h"
#include "host/sdl/host_keys.h"
#include "pc/host.h"

namespace host {

// How far the left stick leans before it presses a flight key: a quarter of its way.
constexpr int kStickDeadZone = 8192;

// A controller as it stands.
struct PadReading {
    int x = 0, y = 0;  // the left stick, -32768..32767, left to right and top to bottom
    bool up = false, down = false, left = false, right = false;  // the D-pad, or a joystick's hat
    bool a = false, b = false, otherFace = false;                // X or Y
    bool start = false, back = false, leftShoulder = false, rightShoulder = false;
    bool operator==(const PadReading&) const = default;
};

// The game keys the controller of seat `seat` (0 or 1) holds; `keysOf` the keyboard scheme it
// flies with, nullopt when it is the game port's joystick (then only the menu's keys).
std::set<KeyCode> PadKeys(const PadReading& pad, std::optional<PadScheme> keysOf, int seat,
                          const KeyboardSchemes& schemes);
// The controller as the game port's joystick: the stick, the D-pad at full deflection, A and B.
pc::JoystickState PadStick(const PadReading& pad);

}  // namespace host
