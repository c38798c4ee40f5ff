#pragma once
// A replay made as the run goes: what the machine took at each retrace start
// and its hash every kReplayHashInterval frames.
#include <cstdint>

#include "host/common/replay.h"
#include "host/common/replay_stream.h"
#include "pc/host.h"

namespace host {

class ReplayRecorder {
public:
    explicit ReplayRecorder(ReplayHeader header) { replay_.header = std::move(header); }
    // Watchers: what is recorded goes on into `stream` too, as it comes.
    void StreamTo(ReplayStreamWriter* stream) { stream_ = stream; }

    // The machine's hash at a retrace start whose frame is due one.
    void Hash(uint64_t frame, uint64_t hash);
    // What the machine takes at `frame`: an exit code there ends the run before any of it.
    void Took(uint64_t frame, const pc::HostInput& input);
    // The run is over: its last retrace start and its exit code.
    const Replay& Finish(uint64_t lastFrame, int exitCode);

private:
    Replay replay_;
    ReplayStreamWriter* stream_ = nullptr;
    bool endedByInput_ = false;
};

}  // namespace host
