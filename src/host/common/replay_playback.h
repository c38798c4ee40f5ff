#pragma once
// A replay played back: at each retrace start the input the recorded run's
// machine took there, and, every kReplayHashInterval frames, its hash held
// against this machine's. The first difference stops the playback, named.
#include <cstdint>
#include <optional>
#include <string>

#include "host/common/replay.h"
#include "host/common/replay_feed.h"
#include "pc/host.h"

namespace host {

class ReplayPlayback {
public:
    explicit ReplayPlayback(Replay replay, ReplayFeed* feed = nullptr) : replay_(std::move(replay)), feed_(feed) {}

    // A growing replay: waits until `frame`'s input is in (kReplayLargestFrame: until the end is); false,
    // with `why` and the run's exit code, when its feed broke off.
    bool Await(uint64_t frame, WaitingHost* waiting, std::string& why, int& exitCode);
    ReplayFeed* feed() const { return feed_; }

    // False, with `why` naming the frame, when this machine's hash is not the recorded one. A frame
    // checked again after a step back counts once among those matched.
    bool Check(uint64_t frame, uint64_t hash, std::string& why);
    // The recorded input of `frame` into `input`, in any order of frames (a step goes back); the recorded end, or a run
    // going past it, ends the run (false, with `why`, for the latter).
    bool Deliver(uint64_t frame, pc::HostInput& input, std::string& why);
    // The program ended by itself after `lastFrame` with `exitCode`: false, with `why`, when the recorded
    // run did not.
    bool EndedAsRecorded(uint64_t lastFrame, int exitCode, std::string& why) const;

    // The recorded end was reached by input: the playback is whole.
    bool reachedEnd() const { return reachedEnd_; }
    uint64_t length() const { return replay_.header.frames; }
    uint64_t hashesMatched() const { return hashesMatched_; }

private:
    Replay replay_;
    ReplayFeed* feed_;
    size_t next_ = 0;  // the next recorded frame with input
    uint64_t hashesMatched_ = 0;
    std::optional<uint64_t> furthestMatched_;  // the last frame whose hash was counted
    bool reachedEnd_ = false;
};

}  // namespace host
