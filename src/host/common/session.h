#pragma once
// What both hosts do at a retrace start: hand the machine the input that is
// due (the script's and the player's own), record it, write captures, and
// keep the frame guard.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "host/common/keys.h"
#include "host/common/script.h"
#include "pc/host.h"

namespace host {

struct SessionOptions {
    std::optional<Script> script;
    std::filesystem::path captureDirectory = ".";
    uint64_t maxFrames = 0;  // 0: no guard
    std::optional<std::filesystem::path> recordPath;
};

class Session {
public:
    explicit Session(SessionOptions options);
    // False when the recording file cannot be written.
    bool ready(std::string& error) const;

    // Input seen by a live host, delivered at the next retrace start.
    void LiveKey(KeyCode key, bool down);
    void LiveJoystick(const pc::JoystickState& stick);
    void LiveClose();

    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);

private:
    void DeliverKey(uint64_t frame, KeyCode key, bool down, pc::HostInput& input);
    void DeliverJoystick(uint64_t frame, const pc::JoystickState& stick, pc::HostInput& input);
    void Record(uint64_t frame, const std::string& what);

    SessionOptions options_;
    std::optional<ScriptPlayer> player_;
    std::ofstream record_;
    struct LiveEvent {
        enum class Kind { Key, Joystick, Close } kind;
        KeyCode key;
        bool down;
        pc::JoystickState stick;
    };
    std::vector<LiveEvent> live_;
};

}  // namespace host
