#pragma once
// The tests' one host: the headless script host the game really runs on, with
// a test's eyes and hands at its seams. A test watches each retrace start and
// may add input there, may silence the console, and sees every call the module
// player makes into the sound, with the device answering as the test chooses.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/session.h"
#include "host/common/wav_writer.h"
#include "host/script/script_host.h"
#include "pc/host.h"

namespace test {

// How the host's sound device answers the module player.
enum class TestSound {
    Script,  // as the script host does: every device with a WAV to write, none without
    Held,    // every device opens; the stream waits for the test to pull it
    Pulled,  // every device opens; a retrace's worth is pulled at each retrace start, as a window's audio does
};

// What the module player asked of the host's sound.
struct SoundCalls {
    std::string opensAndCloses;  // "open close ...", a word a call, in order
    int locks = 0;
    int lockDepth = 0;
    int nestedLocks = 0;        // locks taken while one was held
    int unbalancedUnlocks = 0;  // unlocks that left the lock held, or were never locked
};

class WatchedScriptHost : public host::ScriptHost {
public:
    // Sees each retrace start once the session has filled `input`, and may add to it.
    using RetraceWatch = std::function<void(uint64_t frame, const pc::Vga& vga, pc::HostInput& input)>;

    explicit WatchedScriptHost(host::Session& session, host::WavWriter* wav = nullptr) : ScriptHost(session, wav) {}

    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override;
    void WriteConsole(std::string_view text) override;
    bool OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) override;
    void CloseSound() override;
    void LockSound() override;
    void UnlockSound() override;
    bool GuessesInput() const override { return guessing.wrongSince != nullptr || ScriptHost::GuessesInput(); }
    std::optional<uint64_t> WrongSince(uint64_t frame) override;
    void ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override;
    uint64_t ConfirmedBefore(uint64_t frame) override;
    void Confirmed(uint64_t frame, const pc::Vga& vga) override;
    void AwaitConfirmation(uint64_t frame) override;

    // A test that guesses input as online play does, and puts it right; with no `wrongSince`
    // the host guesses nothing. Each hook answers the call of its name.
    struct Guessing {
        std::function<std::optional<uint64_t>(uint64_t frame)> wrongSince;
        std::function<void(uint64_t frame, pc::HostInput& input)> replayInput;
        std::function<uint64_t(uint64_t frame)> confirmedBefore;
        std::function<void(uint64_t frame)> awaitConfirmation;
    };

    RetraceWatch onRetrace;
    Guessing guessing;
    // Each picture the driver hands over as standing for good.
    std::function<void(uint64_t frame, const pc::Vga& vga)> onConfirmed;
    bool quiet = false;  // the console's text goes nowhere
    TestSound sound = TestSound::Script;
    SoundCalls soundCalls;
    pc::SoundFormat soundFormat;             // as the player last opened the sound
    pc::SoundSource* soundSource = nullptr;  // the open stream, none once closed

private:
    void PullRetraceOfSound();

    std::vector<int16_t> block_;
};

}  // namespace test
