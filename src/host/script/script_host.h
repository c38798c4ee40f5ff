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

class ScriptHost : public pc::Host {
public:
    // `wav`, when given, gets the music; the caller opens and finishes it.
    ScriptHost(Session& session, WavWriter* wav);

    // --realtime: each instant waits for the wall clock, at the machine's own 70.086 frames a second.
    void SetRealtime(bool realtime) { realtime_ = realtime; }

    void OpenDisplay() override {}
    void WaitForInstant(uint64_t nanoseconds) override;
    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override;
    void WriteConsole(std::string_view text) override;
    bool OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) override;
    void CloseSound() override { source_ = nullptr; }
    void LockSound() override {}
    void UnlockSound() override {}

private:
    void RenderSoundUntil(uint64_t nanoseconds);

    Session& session_;
    WavWriter* wav_;
    pc::SoundSource* source_ = nullptr;
    uint64_t samplesWritten_ = 0;
    bool realtime_ = false;
    std::optional<std::chrono::steady_clock::time_point> started_;  // the wall time of the machine's time 0
};

}  // namespace host
