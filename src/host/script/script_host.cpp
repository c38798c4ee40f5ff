#include "host/script/script_host.h"

#include <cstdio>
#include <vector>

namespace host {

ScriptHost::ScriptHost(Session& session, std::optional<std::filesystem::path> wavPath)
    : session_(session), wavPath_(std::move(wavPath)) {}

void ScriptHost::WaitForInstant(uint64_t nanoseconds) {
    RenderSoundUntil(nanoseconds);
    now_ = nanoseconds;
}

void ScriptHost::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    session_.RetraceStart(frame, vga, input);
}

void ScriptHost::WriteConsole(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// With --wav every sound device counts as found; the file starts when the player opens it.
bool ScriptHost::OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) {
    if (!wavPath_) return false;
    if (!wav_) {
        wav_.emplace();
        if (!wav_->Open(*wavPath_, format.rate, format.channels)) {
            std::fprintf(stderr, "airbrawl: cannot write %s\n", wavPath_->c_str());
            wav_.reset();
            wavPath_.reset();
            return false;
        }
        format_ = format;
        wavStart_ = now_;
    }
    source_ = source;
    return true;
}

// The samples due between the file's start and `nanoseconds`, silence while nothing plays.
void ScriptHost::RenderSoundUntil(uint64_t nanoseconds) {
    if (!wav_) return;
    uint64_t due = static_cast<uint64_t>(static_cast<unsigned __int128>(nanoseconds - wavStart_) * format_.rate /
                                         1000000000ULL);
    if (due <= samplesWritten_) return;
    std::vector<int16_t> samples((due - samplesWritten_) * format_.channels, 0);
    size_t frames = due - samplesWritten_;
    if (source_) source_->Render(samples.data(), static_cast<int>(frames));
    wav_->Write(samples.data(), frames);
    samplesWritten_ = due;
}

}  // namespace host
