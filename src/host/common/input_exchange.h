#pragma once
// Input shared with another machine: the session hands each frame's own input
// to an exchange, which gives back what both sides deliver at that frame.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/keys.h"
#include "pc/host.h"

namespace host {

struct InputEvent {
    enum class Kind : uint8_t { Key, Joystick };
    Kind kind = Kind::Key;
    KeyCode key = 0;
    bool down = false;
    pc::JoystickState stick;
    bool operator==(const InputEvent&) const = default;
};

// Before the game starts, what online play waits for, shown on the window itself.
struct ConnectingScreen {
    std::string doing;  // "Waiting for the other player", "Connecting to the host"; empty: the wait is over
    std::string code;   // in a room: its code, shown large; else empty
    std::string where;  // the room's link, the port waited on or the host's address
};

// What a live host does while the machine waits on the other side.
class WaitingHost {
public:
    virtual ~WaitingHost() = default;
    // Keeps the window alive; false when its user has closed it.
    virtual bool KeepAlive() = 0;
    // The line that tells the player how the link stands (the window's title).
    virtual void ShowLinkStatus(const std::string& status) = 0;
    // A line on the picture itself, over the machine's frames and never in them; empty: none.
    virtual void ShowNotice(const std::string& notice) = 0;
    // The machine stood still this long: real time resumes from here, with no catching up.
    virtual void Waited(std::chrono::nanoseconds pause) = 0;
    // The connecting step, before the first frame: a window opens to show it (and Escape
    // then ends the wait as closing the window does); a host without one shows nothing.
    virtual void ShowConnecting(const ConnectingScreen& screen) { (void)screen; }
};

class InputExchange {
public:
    virtual ~InputExchange() = default;
    // This side's input taken at `frame` goes out; `deliver` gets the input both sides
    // deliver at `frame`, player 1's first, the other side's guessed where it is not yet in.
    // May set `exitCode` (the two sides disagree).
    virtual void Exchange(uint64_t frame, const pc::Vga& vga, const std::vector<InputEvent>& own,
                          std::vector<InputEvent>& deliver, std::optional<int>& exitCode, WaitingHost* waiting) = 0;

    // An exchange that guesses the other side's input puts its wrong guesses right through
    // these (see pc::Host, whose calls they answer). One that never guesses keeps them as they are.
    virtual bool Guesses() const { return false; }
    // The earliest frame whose input was delivered wrong, before the live one at `frame`.
    virtual std::optional<uint64_t> WrongSince(uint64_t frame) {
        (void)frame;
        return std::nullopt;
    }
    // `frame` simulated again: what both sides deliver at it as now known.
    virtual void Again(uint64_t frame, const pc::Vga& vga, std::vector<InputEvent>& deliver) {
        (void)frame, (void)vga, (void)deliver;
    }
    // The frames before the one returned (at most `frame`) have their input known for good.
    virtual uint64_t ConfirmedBefore(uint64_t frame) { return frame; }
    // The program ended in `frame`: waits until its input is known for good, or never will be.
    virtual void AwaitConfirmation(uint64_t frame, WaitingHost* waiting) { (void)frame, (void)waiting; }
    // Whether the program is held at `frame` while two machines that came to differ are mended
    // through `states` (pc::Host::Mend). One that never mends never holds.
    virtual bool Mend(uint64_t frame, pc::SaveStates& states, WaitingHost* waiting) {
        (void)frame, (void)states, (void)waiting;
        return false;
    }
};

}  // namespace host
