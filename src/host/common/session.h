#pragma once
// What both hosts do at a retrace start: hand the machine the input that is
// due (the script's and the player's own), record it, write captures, and
// keep the frame guard.
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/common/input_exchange.h"
#include "host/common/keys.h"
#include "host/common/output_file.h"
#include "host/common/replay_playback.h"
#include "host/common/replay_recorder.h"
#include "host/common/replay_stream.h"
#include "host/common/script.h"
#include "host/common/stand_in.h"
#include "host/common/wav_writer.h"
#include "pc/host.h"
#include "pc/keyframes.h"

namespace host {

struct SessionOptions {
    std::optional<Script> script;
    std::filesystem::path captureDirectory = ".";
    uint64_t maxFrames = 0;  // 0: no guard
    std::optional<std::filesystem::path> recordPath;
    WavWriter* wav = nullptr;             // --wav, opened by the caller
    InputExchange* exchange = nullptr;    // online: input goes through the other side first
    bool endAfterScript = false;          // headless: end ten minutes of game time after the script's last event
    std::vector<StandIn*> standIns = {};  // bots: their input follows the people's
    // A replay of the run, kept in this folder when the run ends; `header` says what the run is played with.
    std::optional<std::filesystem::path> replayFolder = {};
    ReplayHeader replayHeader = {};
    // --replay: the machine takes this replay's input, and the script and the player give none.
    std::optional<Replay> playback = {};
    std::string playbackName = {};  // the file, for the lines that report on it
    ReplayFeed* playbackFeed = {};  // --watch: the playback's replay grows as it plays
    // A room's host: the run's replay goes on to its watchers as it grows, this many seconds behind.
    StreamOut* streamOut = {};
    int watchDelay = kDefaultWatchDelay;
};

class Session : public pc::StepSource {
public:
    explicit Session(SessionOptions options);
    // False when an output cannot be written: the capture directory, the recording.
    bool ready(std::string& error) const;
    // Completes the recording and the WAV; the exit code, made kExitWriteFailed when that fails.
    int Finish(int exitCode);
    // The end of the run outside a retrace start (the display went away): recorded, then finished.
    int EndNow(int exitCode);
    // An output that could not be written: one line on stderr, and the run ends as failed (at the
    // next retrace start, or, after the run, in Finish).
    void WriteFailed(const std::string& why);

    // Input seen by a live host, delivered at the next retrace start.
    void LiveKey(KeyCode key, bool down);
    void LiveJoystick(const pc::JoystickState& stick);
    void LiveClose();
    // Online: input goes through the other side first, from the first frame on.
    void SetExchange(InputExchange* exchange) { options_.exchange = exchange; }
    // Hosting a room: the replay, as it grows, goes to `out` for watchers, `watchDelay` s behind.
    void StreamTo(StreamOut* out, int watchDelay);
    // A window to keep alive while an exchange waits on the other side.
    void SetWaitingHost(WaitingHost* waiting) { waiting_ = waiting; }
    // The battlefield and schemes as the run leaves them, for the kept replay's header.
    void NoteChoices(const std::string& choices) { options_.replayHeader.choices = choices; }
    // A replay played back: its length in frames, and the last retrace start reached.
    std::optional<uint64_t> playbackLength() const;
    // A watched duel: how many frames of its input have come beyond the last retrace start; else none.
    std::optional<uint64_t> playbackAhead() const;
    uint64_t frame() const { return frame_; }
    // A replay played back: a step of 10 s back (-1) or forward (1), taken before the next retrace
    // start; the script's frames count the retrace starts shown, wherever the steps put the replay.
    void AskStep(int direction);
    bool stepAsked() const { return stepsAsked_ != 0; }
    std::optional<uint64_t> StepTarget(uint64_t frame) override;
    void StepInput(uint64_t frame, pc::HostInput& input) override;

    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);

    // Online play that guesses the other side's input (pc::Host's calls of the same names):
    // a frame simulated again takes the input it took live, as now known, and what a frame
    // writes (captures, the recording, the replay) waits until its input is known for good.
    bool guesses() const { return options_.exchange && options_.exchange->Guesses(); }
    std::optional<uint64_t> WrongSince(uint64_t frame);
    void ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);
    uint64_t ConfirmedBefore(uint64_t frame);
    void Confirmed(uint64_t frame, const pc::Vga& vga);
    void AwaitConfirmation(uint64_t frame);
    bool Mend(uint64_t frame, pc::SaveStates& states);

private:
    // What a frame did that may yet be done again, kept until its input is known for good.
    struct Pending {
        uint64_t frame = UINT64_MAX;
        std::vector<InputEvent> own;        // this side's input, taken live once
        std::vector<InputEvent> deferred;   // the changes left over from the frame before
        std::optional<int> exitCode;        // an end that came at this frame, live
        std::vector<ScriptEvent> captures;  // the script's captures and screenshots of it
        std::vector<std::string> lines;     // its recording's lines
        std::optional<uint64_t> hash;       // the machine's, for the kept replay
        pc::HostInput input;                // what the machine took
    };
    // More than the frames a wrong guess reaches back, and those waiting to be confirmed.
    static constexpr uint64_t kPendingFrames = 32;
    Pending& PendingOf(uint64_t frame) { return pending_[frame % kPendingFrames]; }
    void DeliverBoth(uint64_t frame, const std::vector<InputEvent>& both, pc::HostInput& input);
    void TakeInputGuessing(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);

    void TakeInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input);
    void TakeDue(uint64_t frame, const pc::Vga& vga, std::vector<InputEvent>& own, pc::HostInput& input);
    void WritePicture(const ScriptEvent& event, uint64_t frame, const pc::Vga& vga);
    // A key released in the frame it went down in is held for that frame: its
    // release, and every key event after it, wait for the next retrace start.
    void Deliver(uint64_t frame, const InputEvent& event, pc::HostInput& input);
    // Queues an event for the next retrace start, merged with its key's others past a bound.
    void Defer(const InputEvent& event);
    void DeliverKey(uint64_t frame, KeyCode key, bool down, pc::HostInput& input);
    void DeliverJoystick(uint64_t frame, const pc::JoystickState& stick, pc::HostInput& input);
    void Record(uint64_t frame, const std::string& what);
    bool WritesCaptures() const;
    void CheckGuards(pc::HostInput& input);
    void CheckOutputs(pc::HostInput& input);
    void CheckMachine(uint64_t frame, pc::HostInput& input);
    void PlaybackDiffers(const std::string& why, pc::HostInput& input);
    bool KeepReplay(int exitCode);
    void PassOnStream();
    bool AwaitFeed(uint64_t frame, pc::HostInput& input);
    int FinishPlayback(int exitCode);

    SessionOptions options_;
    std::optional<ScriptPlayer> player_;
    std::string readyError_;
    OutputFile record_;
    uint64_t scriptEnd_ = 0;  // the frame of the script's last event
    uint64_t frame_ = 0;      // the last retrace start
    std::string writeError_;  // the first output that failed mid-run
    std::vector<InputEvent> live_;
    bool liveClose_ = false;
    WaitingHost* waiting_ = nullptr;
    std::vector<KeyCode> pressedThisFrame_;
    std::vector<InputEvent> deferred_;   // for the next retrace start
    std::vector<InputEvent> deferring_;  // this retrace start's, for the one after
    std::optional<ReplayRecorder> recorder_;
    std::unique_ptr<ReplayStreamWriter> stream_;
    std::optional<ReplayPlayback> playback_;
    std::tm started_{};              // the local time the run started, the kept replay's name
    bool endedFromOutside_ = false;  // an exit code came at a retrace start: the program did not end itself
    bool playbackDiffered_ = false;
    int stepsAsked_ = 0;             // steps forward less steps back, not yet taken
    std::optional<uint64_t> shown_;  // the retrace starts shown, as the script counts its frames
    std::string steppedPastWhy_;     // a frame on a step's way differed: the run stops at the landing
    std::array<Pending, kPendingFrames> pending_;
    Pending* filling_ = nullptr;   // guessing: the frame whose lines and captures are kept, not written
    uint64_t writtenBefore_ = 0;   // guessing: the frames before it are recorded
    uint64_t picturesBefore_ = 0;  // guessing: the pictures before it are confirmed
};

}  // namespace host
