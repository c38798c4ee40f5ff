/*
 * Gives a recorded run's input back to the machine frame by frame and tells where the two runs
 * part. For a growing replay Await has to come before a frame's Deliver, since the feed adds to
 * `replay_` there; `next_` is an index, so it holds when the list grows. A run ended by input
 * finishes in Deliver, one that ended by itself is judged by EndedAsRecorded.
 */
#include "host/common/replay_playback.h"

#include <algorithm>

#include "pc/exit.h"

namespace host {

bool ReplayPlayback::Await(uint64_t frame, WaitingHost* waiting, std::string& why, int& exitCode) {
    return !feed_ || feed_->Await(frame, replay_, waiting, why, exitCode);
}

bool ReplayPlayback::Check(uint64_t frame, uint64_t hash, std::string& why) {
    uint64_t index = frame / kReplayHashInterval;
    // Frame 140 is held against hashes[2]; a frame off the interval or past the last recorded hash
    // has nothing to differ from and passes.
    if (frame % kReplayHashInterval || index >= replay_.hashes.size()) return true;
    if (replay_.hashes[index] == hash) {
        if (!furthestMatched_ || frame > *furthestMatched_) hashesMatched_++, furthestMatched_ = frame;
        return true;
    }
    why = "frame " + std::to_string(frame) + " differs from the recorded run (the machine's hash)";
    return false;
}

bool ReplayPlayback::Deliver(uint64_t frame, pc::HostInput& input, std::string& why) {
    const ReplayHeader& header = replay_.header;
    if (frame > header.frames) {
        why = "the recorded run ended at frame " + std::to_string(header.frames) + "; this one goes on past it";
        return false;
    }
    if (frame == header.frames && header.endedByInput) {
        reachedEnd_ = true;
        input.exitCode = pc::kExitDone;
        return true;
    }
    // A step back: with input at frames 10, 20 and 30 and `next_` at 2, frame 15 finds 20 already
    // passed, and the search sets `next_` to 1.
    if (next_ > 0 && replay_.input[next_ - 1].frame >= frame) {
        auto at = std::lower_bound(replay_.input.begin(), replay_.input.end(), frame,
                                   [](const ReplayFrame& taken, uint64_t want) { return taken.frame < want; });
        next_ = static_cast<size_t>(at - replay_.input.begin());
    }
    while (next_ < replay_.input.size() && replay_.input[next_].frame < frame) next_++;
    if (next_ < replay_.input.size() && replay_.input[next_].frame == frame) {
        const ReplayFrame& taken = replay_.input[next_];
        input.keyboardBytes.insert(input.keyboardBytes.end(), taken.keyboardBytes.begin(), taken.keyboardBytes.end());
        if (taken.joystick) input.joystick = taken.joystick;
    }
    return true;
}

bool ReplayPlayback::EndedAsRecorded(uint64_t lastFrame, int exitCode, std::string& why) const {
    const ReplayHeader& header = replay_.header;
    // A run ended from outside had to stop in Deliver, so ending by itself differs even at the
    // same frame and code.
    if (!header.endedByInput && lastFrame == header.frames && exitCode == header.exitCode) return true;
    why = "the recorded run ended at frame " + std::to_string(header.frames) + " (" +
          (header.endedByInput ? "ended from outside" : "exit " + std::to_string(header.exitCode)) +
          "); this one ended at frame " + std::to_string(lastFrame) + " (exit " + std::to_string(exitCode) + ")";
    return false;
}

}  // namespace host
