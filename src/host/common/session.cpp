#include "host/common/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/common/capture.h"
#include "host/common/machine_hash.h"
#include "host/common/replay_folder.h"
#include "host/common/stop_signals.h"
#include "pc/exit.h"
#include "pc/machine.h"

namespace host {

namespace {

// How many changes of one key may wait for later retrace starts. Past it a new change merges
// with those waiting (a tap is dropped, the key ends as it would have), so that more taps a
// frame than frames can carry cost neither memory nor time without bound.
constexpr size_t kMostWaitingChangesOfAKey = 8;

// Ten minutes of game time: how long a headless run goes on past its script's last line.
constexpr uint64_t kFramesAfterScript = 600 * pc::kFrameDenominator * 1000000000ULL / pc::kFrameNumerator + 1;

}  // namespace

// A directory named for captures must take them; the current directory only when a script writes there,
// so that the game still starts where it may not write.
bool Session::WritesCaptures() const {
    if (options_.captureDirectory != ".") return true;
    if (!options_.script) return false;
    return std::any_of(options_.script->events.begin(), options_.script->events.end(), [](const ScriptEvent& event) {
        return event.kind == ScriptEvent::Kind::Capture || event.kind == ScriptEvent::Kind::Screenshot;
    });
}

Session::Session(SessionOptions options) : options_(std::move(options)) {
    if (WritesCaptures() && !CanWriteInto(options_.captureDirectory, readyError_)) {
        readyError_ = "--capture-dir " + readyError_;
    } else if (options_.recordPath &&
               record_.Open(*options_.recordPath, OutputFile::Replace::RegularFile, readyError_)) {
        Record(0, "recording");  // with the end line at Finish, a copy cut short is told from a whole one
    }
    if (options_.script && !options_.script->events.empty()) scriptEnd_ = options_.script->events.back().frame;
    if (options_.script) player_.emplace(std::move(*options_.script));
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &started_);
    char made[32];
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M:%S", &started_);
    options_.replayHeader.made = made;
    if (options_.replayFolder) recorder_.emplace(options_.replayHeader);
    if (options_.streamOut) StreamTo(options_.streamOut, options_.watchDelay);
    if (options_.playback) playback_.emplace(std::move(*options_.playback), options_.playbackFeed);
}

void Session::StreamTo(StreamOut* out, int watchDelay) {
    options_.streamOut = out;
    options_.watchDelay = watchDelay;
    if (!recorder_) recorder_.emplace(options_.replayHeader);
    stream_ = std::make_unique<ReplayStreamWriter>(options_.replayHeader, options_.watchDelay);
    recorder_->StreamTo(stream_.get());
    PassOnStream();
}

std::optional<uint64_t> Session::playbackLength() const {
    return playback_ ? std::optional<uint64_t>(playback_->length()) : std::nullopt;
}

std::optional<uint64_t> Session::playbackAhead() const {
    if (!playback_ || !playback_->feed()) return std::nullopt;
    return playback_->feed()->Ahead(frame_);
}

bool Session::ready(std::string& error) const {
    error = readyError_;
    return readyError_.empty();
}

// The replay is written at the end, whole: its header says how the run ended.
bool Session::KeepReplay(int exitCode) {
    Replay replay = recorder_->Finish(frame_, exitCode);
    if (replay.hashes.empty()) return true;  // it never reached its first frame: nothing to play
    replay.header.choices = options_.replayHeader.choices;
    std::filesystem::path path;
    std::string error;
    if (!host::KeepReplay(*options_.replayFolder, EncodeReplay(replay), started_, path, error)) {
        std::fprintf(stderr, "airbrawl: replay not kept: %s\n", error.c_str());
        return false;
    }
    PruneReplays(*options_.replayFolder);
    return true;
}

// A playback is whole when it reached the recorded end, or the program ended by itself where and
// as the recorded one did; closed or stopped, it simply ends.
int Session::FinishPlayback(int exitCode) {
    if (playbackDiffered_) return pc::kExitMachinesDiffer;
    std::string why;
    // A watched duel's end may come after the frame that ended it.
    int fed = exitCode;
    if (!endedFromOutside_ && !playback_->Await(kReplayLargestFrame, waiting_, why, fed)) {
        std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
        return fed;
    }
    bool whole = playback_->reachedEnd() || (!endedFromOutside_ && playback_->EndedAsRecorded(frame_, exitCode, why));
    if (whole) {
        std::fprintf(stderr, "airbrawl: replay %s played whole: %llu frames (%s), %llu machine hashes matched\n",
                     options_.playbackName.c_str(), static_cast<unsigned long long>(playback_->length()),
                     PlayingTime(playback_->length()).c_str(),
                     static_cast<unsigned long long>(playback_->hashesMatched()));
        return exitCode;
    }
    if (endedFromOutside_) return exitCode;
    std::fprintf(stderr, "airbrawl: replay %s: %s\n", options_.playbackName.c_str(), why.c_str());
    return pc::kExitMachinesDiffer;
}

int Session::Finish(int exitCode) {
    Record(frame_, "end");
    if (playback_) exitCode = FinishPlayback(exitCode);
    bool replayKept = !options_.replayFolder || KeepReplay(exitCode);
    if (recorder_ && !options_.replayFolder) recorder_->Finish(frame_, exitCode);
    PassOnStream();
    std::string error;
    bool recorded = !options_.recordPath || !record_.open() || record_.Commit(error);
    if (!recorded) std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
    bool wavWritten = !options_.wav || options_.wav->Finish(error);
    if (!wavWritten) std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
    bool complete = recorded && wavWritten && replayKept && writeError_.empty();
    return complete || exitCode != 0 ? exitCode : pc::kExitWriteFailed;
}

int Session::EndNow(int exitCode) {
    endedFromOutside_ = true;
    Record(frame_, "close");
    return Finish(exitCode);
}

void Session::LiveKey(KeyCode key, bool down) { live_.push_back({InputEvent::Kind::Key, key, down, {}}); }
void Session::LiveJoystick(const pc::JoystickState& stick) {
    live_.push_back({InputEvent::Kind::Joystick, 0, false, stick});
}
void Session::LiveClose() { liveClose_ = true; }

void Session::Record(uint64_t frame, const std::string& what) {
    if (!record_.open()) return;
    std::string line = std::to_string(frame) + ' ' + what + '\n';
    if (filling_) return filling_->lines.push_back(std::move(line));
    record_.Write(line.data(), line.size());
}

// The first output that fails ends the run at this retrace start.
void Session::WriteFailed(const std::string& why) {
    if (!writeError_.empty()) return;
    writeError_ = why;
    std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
}

void Session::DeliverKey(uint64_t frame, KeyCode key, bool down, pc::HostInput& input) {
    for (uint8_t byte : KeyBytes(key, down)) input.keyboardBytes.push_back(byte);
    Record(frame, std::string(down ? "down " : "up ") + KeyName(key));
}

void Session::DeliverJoystick(uint64_t frame, const pc::JoystickState& stick, pc::HostInput& input) {
    input.joystick = stick;
    if (!stick.present) return Record(frame, "joy off");
    Record(frame, "joy " + std::to_string(stick.x) + ' ' + std::to_string(stick.y) + ' ' +
                      std::to_string(stick.button1) + ' ' + std::to_string(stick.button2));
}

void Session::Deliver(uint64_t frame, const InputEvent& event, pc::HostInput& input) {
    if (event.kind == InputEvent::Kind::Joystick) return DeliverJoystick(frame, event.stick, input);
    bool tapped = !event.down &&
                  std::find(pressedThisFrame_.begin(), pressedThisFrame_.end(), event.key) != pressedThisFrame_.end();
    if (tapped || !deferring_.empty()) return Defer(event);
    if (event.down) pressedThisFrame_.push_back(event.key);
    DeliverKey(frame, event.key, event.down, input);
}

// The machine is given only what is delivered, so the recording holds what it received.
void Session::Defer(const InputEvent& event) {
    std::vector<size_t> waiting;  // where this key's changes wait, in order
    for (size_t i = 0; i < deferring_.size(); i++) {
        if (deferring_[i].kind == InputEvent::Kind::Key && deferring_[i].key == event.key) waiting.push_back(i);
    }
    if (waiting.size() < kMostWaitingChangesOfAKey) return deferring_.push_back(event);
    InputEvent& last = deferring_[waiting.back()];
    if (last.down == event.down) return;  // it already ends that way
    if (deferring_[waiting[waiting.size() - 2]].down == event.down) {
        deferring_.erase(deferring_.begin() + static_cast<std::ptrdiff_t>(waiting.back()));  // a tap undone
    } else {
        last = event;  // a repeat of the one before it gives way
    }
}

// The script's events and the player's own input due at `frame`; captures are written at once,
// or, while guessing, once their picture is known for good.
void Session::TakeDue(uint64_t frame, const pc::Vga& vga, std::vector<InputEvent>& own, pc::HostInput& input) {
    std::vector<ScriptEvent> due = player_ ? player_->Take(*shown_) : std::vector<ScriptEvent>();
    for (const ScriptEvent& event : due) {
        bool givesInput = event.kind != ScriptEvent::Kind::Capture && event.kind != ScriptEvent::Kind::Screenshot &&
                          event.kind != ScriptEvent::Kind::ReplayStep;
        if (playback_ && givesInput) continue;  // a replay's input is the replay's own
        switch (event.kind) {
            case ScriptEvent::Kind::KeyDown:
            case ScriptEvent::Kind::KeyUp:
                own.push_back({InputEvent::Kind::Key, event.key, event.kind == ScriptEvent::Kind::KeyDown, {}});
                break;
            case ScriptEvent::Kind::Joystick:
                own.push_back({InputEvent::Kind::Joystick, 0, false, event.joystick});
                break;
            case ScriptEvent::Kind::Pad:
                break;  // the window plays them on its controllers, before this
            case ScriptEvent::Kind::Capture:
            case ScriptEvent::Kind::Screenshot:
                // While guessing, a picture not yet known for good waits until it is.
                if (filling_ && frame >= picturesBefore_) {
                    filling_->captures.push_back(event);
                } else {
                    WritePicture(event, frame, vga);
                }
                break;
            case ScriptEvent::Kind::Close:
                input.exitCode = pc::kExitDone;
                break;
            case ScriptEvent::Kind::ReplayStep:
                AskStep(event.step);
                break;
        }
    }
    if (!playback_) own.insert(own.end(), live_.begin(), live_.end());
    live_.clear();
    if (liveClose_) input.exitCode = pc::kExitDone;
}

// The frame guards end the run before this frame's input; they count the frames shown.
void Session::CheckGuards(pc::HostInput& input) {
    if (options_.maxFrames && *shown_ >= options_.maxFrames) {
        std::fprintf(stderr, "airbrawl: stopped after %llu frames (--max-frames)\n",
                     static_cast<unsigned long long>(options_.maxFrames));
        input.exitCode = pc::kExitFrameGuard;
    } else if (options_.endAfterScript && *shown_ >= scriptEnd_ + kFramesAfterScript) {
        std::fprintf(stderr,
                     "airbrawl: stopped ten minutes of game time after the script's last event (frame %llu); "
                     "end a script with F10 or close, or give --max-frames\n",
                     static_cast<unsigned long long>(scriptEnd_));
        input.exitCode = pc::kExitFrameGuard;
    }
}

// An output that failed, or a WAV at its limit, ends the run: its file would not hold what was asked.
void Session::CheckOutputs(pc::HostInput& input) {
    if (record_.failed()) WriteFailed(record_.error());
    if (options_.wav && !options_.wav->trouble().empty()) WriteFailed(options_.wav->trouble());
    if (!writeError_.empty() && !input.exitCode) input.exitCode = pc::kExitWriteFailed;
}

// Every kReplayHashInterval frames, the machine as this frame starts: kept, or held against the replay's.
void Session::CheckMachine(uint64_t frame, pc::HostInput& input) {
    if ((!recorder_ && !playback_) || frame % kReplayHashInterval) return;
    uint64_t hash = HashMachine(pc::Machine::Current());
    if (filling_) {
        filling_->hash = hash;
        return;
    }
    if (recorder_) recorder_->Hash(frame, hash);
    std::string why;
    if (playback_ && !playback_->Check(frame, hash, why)) PlaybackDiffers(why, input);
}

void Session::PlaybackDiffers(const std::string& why, pc::HostInput& input) {
    std::fprintf(stderr, "airbrawl: replay %s: %s\n", options_.playbackName.c_str(), why.c_str());
    playbackDiffered_ = true;
    input.exitCode = pc::kExitMachinesDiffer;
}

void Session::PassOnStream() {
    if (!stream_) return;
    std::vector<uint8_t> bytes = stream_->Take();
    if (!bytes.empty()) options_.streamOut->Send(bytes);
}

// A watched duel's input of `frame`, waited for; a feed that broke off ends the run.
bool Session::AwaitFeed(uint64_t frame, pc::HostInput& input) {
    if (!playback_ || !playback_->feed() || input.exitCode) return true;
    std::string why;
    int code = 0;
    if (playback_->Await(frame, waiting_, why, code)) return true;
    std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
    input.exitCode = code;
    endedFromOutside_ = true;
    return false;
}

void Session::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    shown_ = shown_ ? *shown_ + 1 : frame;
    if (guesses()) return TakeInputGuessing(frame, vga, input);
    frame_ = frame;
    if (!AwaitFeed(frame, input)) return;
    if (!steppedPastWhy_.empty()) PlaybackDiffers(std::exchange(steppedPastWhy_, {}), input);
    CheckMachine(frame, input);
    if (!input.exitCode) TakeInput(frame, vga, input);
    std::string why;
    if (playback_ && !input.exitCode && !playback_->Deliver(frame, input, why)) PlaybackDiffers(why, input);
    if (input.exitCode) endedFromOutside_ = true;
    if (recorder_) recorder_->Took(frame, input);
    PassOnStream();
}

void Session::AskStep(int direction) {
    if (playback_) stepsAsked_ += direction;
}

// Clamped to the first frame and to the recorded end, whose retrace start the playback then shows.
std::optional<uint64_t> Session::StepTarget(uint64_t frame) {
    if (stepsAsked_ == 0) return std::nullopt;
    int64_t steps = std::exchange(stepsAsked_, 0);
    if (steps < 0) return frame - std::min(frame, static_cast<uint64_t>(-steps) * pc::kStepFrames);
    return std::min(playback_->length(), frame + static_cast<uint64_t>(steps) * pc::kStepFrames);
}

// A frame on a step's way is checked as a live one is; a difference stops the run where the step lands.
void Session::StepInput(uint64_t frame, pc::HostInput& input) {
    input.keyboardBytes.clear();
    input.joystick.reset();
    input.exitCode.reset();
    std::string why;
    if (frame % kReplayHashInterval == 0 && steppedPastWhy_.empty() &&
        !playback_->Check(frame, HashMachine(pc::Machine::Current()), why)) {
        steppedPastWhy_ = why;
    }
    if (!playback_->Deliver(frame, input, why) && steppedPastWhy_.empty()) steppedPastWhy_ = why;
}

void Session::TakeInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    if (int signal = StopSignalCaught()) {
        input.exitCode = ReportStop(signal);
        return Record(frame, "close");  // as the window closed then
    }
    CheckGuards(input);
    if (input.exitCode) return;
    std::vector<InputEvent> own;
    TakeDue(frame, vga, own, input);
    if (!input.exitCode && !options_.standIns.empty()) {
        const std::vector<InputEvent> people = own;
        for (StandIn* standIn : options_.standIns) standIn->RetraceStart(frame, vga, people, own);
    }
    CheckOutputs(input);
    if (filling_) {
        filling_->own = own;
        filling_->deferred = deferred_;
    }
    if (options_.exchange && !input.exitCode) {
        std::vector<InputEvent> both;
        options_.exchange->Exchange(frame, vga, own, both, input.exitCode, waiting_);
        own = std::move(both);
    }
    DeliverBoth(frame, own, input);
    if (input.exitCode) Record(frame, "close");
}

// The changes left over from the frame before first, then this frame's.
void Session::DeliverBoth(uint64_t frame, const std::vector<InputEvent>& both, pc::HostInput& input) {
    pressedThisFrame_.clear();
    for (const InputEvent& event : std::exchange(deferred_, {})) Deliver(frame, event, input);
    for (const InputEvent& event : both) Deliver(frame, event, input);
    deferred_ = std::exchange(deferring_, {});
}

// Live, while guessing: as RetraceStart, with what the frame writes kept until it is confirmed.
void Session::TakeInputGuessing(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    frame_ = frame;
    Pending& pending = PendingOf(frame);
    pending.frame = frame;
    pending.own.clear();
    pending.deferred.clear();
    pending.captures.clear();
    pending.lines.clear();
    pending.hash.reset();
    filling_ = &pending;
    CheckMachine(frame, input);
    if (!input.exitCode) TakeInput(frame, vga, input);
    if (input.exitCode) endedFromOutside_ = true;
    pending.exitCode = input.exitCode;
    pending.input = input;
    filling_ = nullptr;
}

std::optional<uint64_t> Session::WrongSince(uint64_t frame) {
    return guesses() ? options_.exchange->WrongSince(frame) : std::nullopt;
}

// The frame again, from the changes the frame before left over, with both sides' input as now known.
void Session::ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    Pending& pending = PendingOf(frame);
    if (!guesses() || pending.frame != frame) return;
    frame_ = frame;
    filling_ = &pending;
    pending.hash.reset();
    CheckMachine(frame, input);
    if (pending.exitCode) {
        input = pending.input;  // it ended there, whatever the other side did
        filling_ = nullptr;
        return;
    }
    pending.lines.clear();
    input.keyboardBytes.clear();
    input.joystick.reset();
    std::vector<InputEvent> both;
    options_.exchange->Again(frame, vga, both);
    deferred_ = pending.deferred;
    DeliverBoth(frame, both, input);
    // What this frame left over is where the next one, simulated again too, starts from.
    if (Pending& next = PendingOf(frame + 1); next.frame == frame + 1) next.deferred = deferred_;
    pending.input = input;
    filling_ = nullptr;
}

// The frames now known for good go into the recording and the kept replay, in order.
uint64_t Session::ConfirmedBefore(uint64_t frame) {
    if (!guesses()) return frame;
    uint64_t before = std::min(frame, options_.exchange->ConfirmedBefore(frame));
    for (; writtenBefore_ < before; writtenBefore_++) {
        const Pending& pending = PendingOf(writtenBefore_);
        if (pending.frame != writtenBefore_) continue;  // before the program's first retrace start
        for (const std::string& line : pending.lines) record_.Write(line.data(), line.size());
        if (!recorder_) continue;
        if (pending.hash) recorder_->Hash(pending.frame, *pending.hash);
        recorder_->Took(pending.frame, pending.input);
    }
    PassOnStream();
    return before;
}

// A picture known for good: the script's captures of it are written now.
void Session::Confirmed(uint64_t frame, const pc::Vga& vga) {
    if (!guesses()) return;
    picturesBefore_ = std::max(picturesBefore_, frame + 1);
    Pending& pending = PendingOf(frame);
    if (pending.frame != frame) return;  // not yet taken: its captures are written as it is
    for (const ScriptEvent& event : std::exchange(pending.captures, {})) WritePicture(event, frame, vga);
}

// A script's capture or screenshot of the picture as it stands.
void Session::WritePicture(const ScriptEvent& event, uint64_t frame, const pc::Vga& vga) {
    std::string error;
    bool written = event.kind == ScriptEvent::Kind::Capture
                       ? WriteCapture(options_.captureDirectory, event.name, frame, vga, error)
                       : WriteScreenshot(options_.captureDirectory / ScreenshotFileName(event.name), vga,
                                         OutputFile::Replace::RegularFile, error);
    if (!written) WriteFailed(error);
}

bool Session::Mend(uint64_t frame, pc::SaveStates& states) {
    return guesses() && options_.exchange->Mend(frame, states, waiting_);
}

void Session::AwaitConfirmation(uint64_t frame) {
    if (guesses()) options_.exchange->AwaitConfirmation(frame, waiting_);
}

}  // namespace host
