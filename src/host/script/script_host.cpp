#include "host/script/script_host.h"

#include <cstdio>
#include <vector>

namespace host {

namespace {

constexpr int kEmptyWavRate = 22000;  // a file with no samples still names a rate in its header

}  // namespace

ScriptHost::ScriptHost(Session& session, std::optional<std::filesystem::path> wavPath)
    : session_(session), wavPath_(std::move(wavPath)) {}

// With no sound the file is still written, with no samples.
ScriptHost::~ScriptHost() {
    if (!wavPath_ || wav_) return;
    WavWriter empty;
    if (!empty.Open(*wavPath_, kEmptyWavRate, 1))
        std::fprintf(stderr, "airbrawl: cannot write %s\n", wavPath_->c_str());
}

void ScriptHost::WaitForInstant(uint64_t nanoseconds) { RenderSoundUntil(nanoseconds); }

void ScriptHost::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    session_.RetraceStart(frame, vga, input);
}

void ScriptHost::WriteConsole(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// With --wav every sound device counts as found; the file starts at the machine's time 0, silent
// until the player first opens it, and takes only that first format.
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
    }
    if (format.rate != format_.rate || format.channels != format_.channels) return false;
    source_ = source;
    return true;
}

// The samples due by `nanoseconds`, silence while nothing plays.
void ScriptHost::RenderSoundUntil(uint64_t nanoseconds) {
    if (!wav_) return;
    uint64_t due = static_cast<uint64_t>(static_cast<unsigned __int128>(nanoseconds) * format_.rate / 1000000000ULL);
    if (due <= samplesWritten_) return;
    std::vector<int16_t> samples((due - samplesWritten_) * format_.channels, 0);
    size_t frames = due - samplesWritten_;
    if (source_) source_->Render(samples.data(), static_cast<int>(frames));
    wav_->Write(samples.data(), frames);
    samplesWritten_ = due;
}

}  // namespace host
