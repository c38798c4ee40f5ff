#pragma once
// The headless host: no window, no audio device, virtual time as fast as it
// goes; input from the script, sound into a WAV file when asked.
#include <chrono>
#include <filesystem>
#include <optional>

#include "host/common/session_host.h"
#include "host/common/wav_writer.h"
#include "pc/host.h"

namespace host {

class ScriptHost : public SessionHost, private WaitingHost {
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

private:
    bool KeepAlive() override { return true; }
    void ShowLinkStatus(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
    void Waited(std::chrono::nanoseconds pause) override;
    void RenderSoundUntil(uint64_t nanoseconds);

    WavWriter* wav_;
    pc::SoundSource* source_ = nullptr;
    uint64_t samplesWritten_ = 0;
    bool realtime_ = false;
    std::optional<std::chrono::steady_clock::time_point> started_;  // the wall time of the machine's time 0
};

}  // namespace host
