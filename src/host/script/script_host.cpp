#include "host/script/script_host.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace host {

ScriptHost::ScriptHost(Session& session, WavWriter* wav) : SessionHost(session), wav_(wav) {}

void ScriptHost::SetRealtime(bool realtime) {
    realtime_ = realtime;
    session_.SetWaitingHost(realtime ? this : nullptr);
}

void ScriptHost::Waited(std::chrono::nanoseconds pause) {
    if (started_) *started_ += pause;
}

void ScriptHost::WaitForInstant(uint64_t nanoseconds) {
    RenderSoundUntil(nanoseconds);
    if (!realtime_) return;
    auto now = std::chrono::steady_clock::now();
    if (!started_) started_ = now - std::chrono::nanoseconds(nanoseconds);
    std::this_thread::sleep_until(*started_ + std::chrono::nanoseconds(nanoseconds));
}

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
    if (!wav_) return false;
    wav_->Start(format.rate, format.channels);
    if (format.rate != wav_->rate() || format.channels != wav_->channels()) return false;
    source_ = source;
    return true;
}

// The samples due by `nanoseconds`, silence while nothing plays.
void ScriptHost::RenderSoundUntil(uint64_t nanoseconds) {
    if (!wav_ || !wav_->started()) return;
    uint64_t due = static_cast<uint64_t>(static_cast<unsigned __int128>(nanoseconds) * wav_->rate() / 1000000000ULL);
    if (due <= samplesWritten_) return;
    std::vector<int16_t> samples((due - samplesWritten_) * wav_->channels(), 0);
    size_t frames = due - samplesWritten_;
    if (source_) source_->Render(samples.data(), static_cast<int>(frames));
    wav_->Write(samples.data(), frames);
    samplesWritten_ = due;
}

}  // namespace host
