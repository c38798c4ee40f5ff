/*
 * Puts a test's hooks and counters around the calls that ScriptHost answers. The watching hooks
 * run after the base call, while a guessing hook that is set replaces it. Sound calls are recorded
 * first, and the stream kept by OpenSound is what PullRetraceOfSound renders from until CloseSound
 * drops it.
 */
#include "support/watched_script_host.h"

namespace test {

namespace {
constexpr int kRetracesASecond = 70;  // near enough to 70.086 for a block the size of a frame
}  // namespace

void WatchedScriptHost::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    // Pulled before the base call and the test's watch, so both run with this retrace's sound
    // already rendered.
    if (sound == TestSound::Pulled) PullRetraceOfSound();
    ScriptHost::RetraceStart(frame, vga, input);
    if (onRetrace) onRetrace(frame, vga, input);
}

std::optional<uint64_t> WatchedScriptHost::WrongSince(uint64_t frame) {
    return guessing.wrongSince ? guessing.wrongSince(frame) : ScriptHost::WrongSince(frame);
}

void WatchedScriptHost::ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    if (guessing.replayInput) return guessing.replayInput(frame, input);
    ScriptHost::ReplayInput(frame, vga, input);
}

uint64_t WatchedScriptHost::ConfirmedBefore(uint64_t frame) {
    return guessing.confirmedBefore ? guessing.confirmedBefore(frame) : ScriptHost::ConfirmedBefore(frame);
}

void WatchedScriptHost::Confirmed(uint64_t frame, const pc::Vga& vga) {
    ScriptHost::Confirmed(frame, vga);
    if (onConfirmed) onConfirmed(frame, vga);
}

void WatchedScriptHost::AwaitConfirmation(uint64_t frame) {
    if (guessing.awaitConfirmation) return guessing.awaitConfirmation(frame);
    ScriptHost::AwaitConfirmation(frame);
}

void WatchedScriptHost::WriteConsole(std::string_view text) {
    if (!quiet) ScriptHost::WriteConsole(text);
}

bool WatchedScriptHost::OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) {
    soundCalls.opensAndCloses += "open ";
    // Held and Pulled report success without asking ScriptHost, so they need no WAV.
    bool opened = sound == TestSound::Script ? ScriptHost::OpenSound(format, source) : true;
    if (opened) {
        soundFormat = format;
        soundSource = source;
    }
    return opened;
}

void WatchedScriptHost::CloseSound() {
    soundCalls.opensAndCloses += "close ";
    soundSource = nullptr;
    ScriptHost::CloseSound();
}

void WatchedScriptHost::LockSound() {
    soundCalls.locks++;
    // The depth before the increment is tested: 0 is a first lock, 1 or more a nested one.
    if (soundCalls.lockDepth++ != 0) soundCalls.nestedLocks++;
    ScriptHost::LockSound();
}

void WatchedScriptHost::UnlockSound() {
    // Two locks and one unlock leave 1, and an unlock with no lock leaves -1; both are counted.
    if (--soundCalls.lockDepth != 0) soundCalls.unbalancedUnlocks++;
    ScriptHost::UnlockSound();
}

void WatchedScriptHost::PullRetraceOfSound() {
    if (!soundSource) return;
    // Whole frames only: a rate of 44100 gives 630, or 1260 samples in stereo.
    int frames = soundFormat.rate / kRetracesASecond;
    block_.resize(static_cast<size_t>(frames) * soundFormat.channels);
    soundSource->Render(block_.data(), frames);
}

}  // namespace test
