#include "host/common/session.h"

#include <cstdio>

#include "host/common/capture.h"

namespace host {

Session::Session(SessionOptions options) : options_(std::move(options)) {
    if (options_.script) player_.emplace(std::move(*options_.script));
    if (options_.recordPath) record_.open(*options_.recordPath, std::ios::binary | std::ios::trunc);
}

bool Session::ready(std::string& error) const {
    if (options_.recordPath && !record_.is_open()) {
        error = "cannot write the recording " + options_.recordPath->string();
        return false;
    }
    return true;
}

void Session::LiveKey(KeyCode key, bool down) { live_.push_back({LiveEvent::Kind::Key, key, down, {}}); }
void Session::LiveJoystick(const pc::JoystickState& stick) {
    live_.push_back({LiveEvent::Kind::Joystick, 0, false, stick});
}
void Session::LiveClose() { live_.push_back({LiveEvent::Kind::Close, 0, false, {}}); }

void Session::Record(uint64_t frame, const std::string& what) {
    if (record_.is_open()) record_ << frame << ' ' << what << '\n' << std::flush;
}

void Session::DeliverKey(uint64_t frame, KeyCode key, bool down, pc::HostInput& input) {
    for (uint8_t byte : KeyBytes(key, down)) input.keyboardBytes.push_back(byte);
    Record(frame, std::string(down ? "down " : "up ") + KeyName(key));
}

void Session::DeliverJoystick(uint64_t frame, const pc::JoystickState& stick, pc::HostInput& input) {
    input.joystick = stick;
    if (!stick.present) return Record(frame, "joy off");
    Record(frame, "joy " + std::to_string(stick.x) + ' ' + std::to_string(stick.y) + ' ' +
                      std::to_string(stick.button1) + ' ' + std::to_string(stick.button2));
}

void Session::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    if (options_.maxFrames && frame >= options_.maxFrames) {
        std::fprintf(stderr, "airbrawl: stopped after %llu frames (--max-frames)\n",
                     static_cast<unsigned long long>(options_.maxFrames));
        input.exitCode = 3;
        return;
    }
    std::vector<ScriptEvent> due = player_ ? player_->Take(frame) : std::vector<ScriptEvent>();
    for (const ScriptEvent& event : due) {
        std::string error;
        switch (event.kind) {
            case ScriptEvent::Kind::KeyDown:
                DeliverKey(frame, event.key, true, input);
                break;
            case ScriptEvent::Kind::KeyUp:
                DeliverKey(frame, event.key, false, input);
                break;
            case ScriptEvent::Kind::Joystick:
                DeliverJoystick(frame, event.joystick, input);
                break;
            case ScriptEvent::Kind::Capture:
                if (!WriteCapture(options_.captureDirectory, event.name, frame, vga, error))
                    std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
                break;
            case ScriptEvent::Kind::Screenshot:
                if (!WriteScreenshot(options_.captureDirectory / (event.name + ".png"), vga, error))
                    std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
                break;
            case ScriptEvent::Kind::Close:
                input.exitCode = 0;
                break;
        }
    }
    for (const LiveEvent& event : live_) {
        if (event.kind == LiveEvent::Kind::Key)
            DeliverKey(frame, event.key, event.down, input);
        else if (event.kind == LiveEvent::Kind::Joystick)
            DeliverJoystick(frame, event.stick, input);
        else
            input.exitCode = 0;
    }
    live_.clear();
    if (input.exitCode) Record(frame, "close");
}

}  // namespace host
