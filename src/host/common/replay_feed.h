#pragma once
// A replay that is still growing: a watched duel's, as its stream comes in.
// Its playback waits for each frame's input before the machine takes it.
#include <cstdint>
#include <string>

#include "host/common/input_exchange.h"
#include "host/common/replay.h"

namespace host {

constexpr uint64_t kLiveEdgeFrames = 140;  // a watcher further behind than this catches up

class ReplayFeed {
public:
    virtual ~ReplayFeed() = default;
    // Waits until the input of every frame up to `frame` is in `replay`, or its end is, adding what
    // comes; false, with `why` and the run's `exitCode`, when the feed broke off or a stop signal came.
    // `waiting` is kept alive meanwhile.
    virtual bool Await(uint64_t frame, Replay& replay, WaitingHost* waiting, std::string& why, int& exitCode) = 0;
    // Frames whose input has come beyond `frame`: how far the playback is behind the live edge.
    virtual uint64_t Ahead(uint64_t frame) const = 0;
};

}  // namespace host
