#pragma once
// What both hosts do at a retrace start: hand the machine the input that is
// due (the script's and the player's own), record it, write captures, and
// keep the frame guard.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "host/common/input_exchange.h"
#include "host/common/keys.h"
#include "host/common/script.h"
#include "pc/host.h"

namespace host {

struct SessionOptions {
    std::optional<Script> script;
    std::filesystem::path captureDirectory = ".";
    uint64_t maxFrames = 0;  // 0: no guard
    std::optional<std::filesystem::path> recordPath;
    InputExchange* exchange = nullptr;  // online: input goes through the other side first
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
    // A window to keep alive while an exchange waits on the other side.
    void SetWaitingHost(WaitingHost* waiting) { waiting_ = waiting; }

    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);

private:
    void TakeDue(uint64_t frame, const pc::Vga& vga, std::vector<InputEvent>& own, pc::HostInput& input);
    // A key released in the frame it went down in is held for that frame: its
    // release, and every key event after it, wait for the next retrace start.
    void Deliver(uint64_t frame, const InputEvent& event, pc::HostInput& input);
    void DeliverKey(uint64_t frame, KeyCode key, bool down, pc::HostInput& input);
    void DeliverJoystick(uint64_t frame, const pc::JoystickState& stick, pc::HostInput& input);
    void Record(uint64_t frame, const std::string& what);

    SessionOptions options_;
    std::optional<ScriptPlayer> player_;
    std::ofstream record_;
    std::vector<InputEvent> live_;
    bool liveClose_ = false;
    WaitingHost* waiting_ = nullptr;
    std::vector<KeyCode> pressedThisFrame_;
    std::vector<InputEvent> deferred_;   // for the next retrace start
    std::vector<InputEvent> deferring_;  // this retrace start's, for the one after
};

}  // namespace host
