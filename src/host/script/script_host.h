#pragma once
// The headless host: no window, no audio device, virtual time as fast as it
// goes; input from the script, sound into a WAV file when asked.
#include <chrono>
#include <filesystem>
#include <optional>

#include "host/common/session.h"
#include "host/common/wav_writer.h"
#include "pc/host.h"

namespace host {

class ScriptHost : public pc::Host, private WaitingHost {
public:
    // `wav`, when given, gets the music; the caller opens and finishes it.
    ScriptHost(Session& session, WavWriter* wav);

    // --realtime: each instant waits for the wall clock, at the machine's own 70.086 frames a second;
    // online, the time the machine stood still for the other side is not caught up.
    void SetRealtime(bool realtime);

    void OpenDisplay() override {}
    void WaitForInstant(uint64_t nanoseconds) override;
    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override;
    void WriteConsole(std::string_view text) override;
    bool OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) override;
    void CloseSound() override { source_ = nullptr; }
    void LockSound() override {}
    void UnlockSound() override {}
    bool GuessesInput() const override { return session_.guesses(); }
    std::optional<uint64_t> WrongSince(uint64_t frame) override { return session_.WrongSince(frame); }
    void ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override {
        session_.ReplayInput(frame, vga, input);
    }
    uint64_t ConfirmedBefore(uint64_t frame) override { return session_.ConfirmedBefore(frame); }
    void Confirmed(uint64_t frame, const pc::Vga& vga) override { session_.Confirmed(frame, vga); }
    void AwaitConfirmation(uint64_t frame) override { session_.AwaitConfirmation(frame); }

private:
    bool KeepAlive() override { return true; }
    void ShowLinkStatus(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
    void Waited(std::chrono::nanoseconds pause) override;
    void RenderSoundUntil(uint64_t nanoseconds);

    Session& session_;
    WavWriter* wav_;
    pc::SoundSource* source_ = nullptr;
    uint64_t samplesWritten_ = 0;
    bool realtime_ = false;
    std::optional<std::chrono::steady_clock::time_point> started_;  // the wall time of the machine's time 0
};

}  // namespace host
