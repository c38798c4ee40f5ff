#pragma once
// The script language: timed input and captures, one event a line, "FRAME VERB ARGS".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/keys.h"
#include "pc/host.h"

namespace host {

// The last frame a script may name: --max-frames' limit, far beyond any run.
constexpr uint64_t kLastScriptFrame = UINT64_MAX / 2;
// The longest line a script may have: a line's events, and so its memory, stay in proportion.
constexpr size_t kLongestScriptLine = 4096;

// The most virtual controllers a script plugs in at once: `pad 1` to `pad 4`.
constexpr int kMostScriptPads = 4;
// SDL's numbers of a game controller's axes and buttons that a script may move.
constexpr int kPadAxes = 6;
constexpr int kPadButtons = 21;

// A virtual controller plugged, unplugged or moved: only a window has controllers.
struct PadChange {
    enum class What { Attach, Detach, Axis, Button };
    What what = What::Attach;
    int pad = 1;    // the script's number of the controller, from 1
    int index = 0;  // the axis or the button
    int value = 0;  // -32768..32767 for an axis, 0 or 1 for a button
};

struct ScriptEvent {
    enum class Kind { KeyDown, KeyUp, Joystick, Pad, Capture, Screenshot, Close, ReplayStep };
    uint64_t frame = 0;
    int line = 0;  // the script line it came from
    Kind kind = Kind::KeyDown;
    KeyCode key = 0;
    pc::JoystickState joystick;
    std::string name;  // capture and screenshot
    PadChange pad;
    int step = 0;  // a replay's step: -1 back, 1 forward
};

struct Script {
    std::vector<ScriptEvent> events;  // in delivery order, frames not decreasing
};

// Parses a whole script; on a bad line returns nullopt and sets `error` to "line N: why".
// A UTF-8 byte-order mark is skipped; lines end at LF, CR LF or CR.
std::optional<Script> ParseScript(std::string_view text, std::string& error);
// The same, its events still as each line gives them: each line's in frame order, from its own frame.
std::optional<Script> ParseScriptInLineOrder(std::string_view text, std::string& error);
// Delivery order: by frame, events of one frame as the lines give them.
void PutInFrameOrder(Script& script);

// Takes the pad lines out of `script`, in delivery order: the window plays them on its controllers.
std::vector<ScriptEvent> TakePadChanges(Script& script);

// Hands out the events of each frame in turn.
class ScriptPlayer {
public:
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}
    // Events due at or before `frame` that have not been handed out yet.
    std::vector<ScriptEvent> Take(uint64_t frame);
    bool finished() const { return next_ >= script_.events.size(); }

private:
    Script script_;
    size_t next_ = 0;
};

}  // namespace host
