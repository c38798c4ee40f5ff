#pragma once
// A replay: the whole run from the sound dialog on, as the machine took it.
// A text header (who made it, with what, how it ended), the input of every
// retrace start that had any, and a machine hash every kReplayHashInterval
// frames; a checksum over all of it. docs/replay-format.md has the bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

namespace host {

constexpr int kReplayFormat = 1;                      // the layout's number, the first line's last word
constexpr uint64_t kReplayHashInterval = 70;          // frames between machine hashes: one a second
constexpr uint64_t kReplayLargestFrame = 1ULL << 40;  // past any run: 500 years of frames

struct ReplayHeader {
    std::string version;    // the program's, AIRBRAWL_VERSION
    std::string build;      // the game code's identity (see docs/replay-format.md)
    uint64_t dataHash = 0;  // the seven data files
    std::string sound;      // --sound's answer, or "typed" when the dialog was answered by keys
    std::string made;       // local date and time the run started, "2026-12-21 10:41:44"
    std::string
        choices;  // the battlefield and schemes as the run left them: "battlefield 7, keyboard 1 against joystick"
    uint64_t frames = 0;        // the last retrace start of the run
    bool endedByInput = false;  // the run was ended from outside (closed, a guard, a signal) at `frames`
    int exitCode = 0;           // the run's exit code
};

// What the machine took at one retrace start.
struct ReplayFrame {
    uint64_t frame = 0;
    std::vector<uint8_t> keyboardBytes;
    std::optional<pc::JoystickState> joystick;
    bool operator==(const ReplayFrame&) const = default;
};

struct Replay {
    ReplayHeader header;
    std::vector<ReplayFrame> input;  // only frames with input, in frame order
    std::vector<uint64_t> hashes;    // hashes[i]: the machine at the retrace start of frame i * kReplayHashInterval
};

std::string EncodeReplay(const Replay& replay);
// False, with `why` saying what is wrong, on any file this program did not write whole.
bool DecodeReplay(std::string_view bytes, Replay& replay, std::string& why);

// A file's version, build and data against this program's: empty when it may be played,
// else the sentence that says which differs.
std::string ReplayMismatch(const ReplayHeader& file, const ReplayHeader& here);

// "4:05" for a length in frames.
std::string PlayingTime(uint64_t frames);

}  // namespace host
