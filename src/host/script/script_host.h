#pragma once
// The headless host: no window, no audio device, virtual time as fast as it
// goes; input from the script, sound into a WAV file when asked.
#include <filesystem>
#include <optional>

#include "host/common/session.h"
#include "host/script/wav_writer.h"
#include "pc/host.h"

namespace host {

class ScriptHost : public pc::Host {
public:
    ScriptHost(Session& session, std::optional<std::filesystem::path> wavPath);
    ~ScriptHost() override;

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
    std::optional<std::filesystem::path> wavPath_;
    std::optional<WavWriter> wav_;
    pc::SoundFormat format_;
    pc::SoundSource* source_ = nullptr;
    uint64_t samplesWritten_ = 0;
};

}  // namespace host
