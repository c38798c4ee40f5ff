/*
 * Gathers a run into one Replay and passes what it records on to the stream when there is one.
 */
#include "host/common/replay_recorder.h"

namespace host {

void ReplayRecorder::Hash(uint64_t frame, uint64_t hash) {
    // Only the next hash in turn is kept: with two held, frame 140 (140 / 70 = 2) goes in and a
    // second 140 is dropped.
    if (frame / kReplayHashInterval != replay_.hashes.size()) return;
    replay_.hashes.push_back(hash);
    if (stream_) stream_->Hash(frame, hash);
}

void ReplayRecorder::Took(uint64_t frame, const pc::HostInput& input) {
    if (stream_) stream_->Took(frame, input);
    if (input.exitCode) {
        endedByInput_ = true;
        return;
    }
    if (input.keyboardBytes.empty() && !input.joystick) return;
    replay_.input.push_back({frame, input.keyboardBytes, input.joystick});
}

const Replay& ReplayRecorder::Finish(uint64_t lastFrame, int exitCode) {
    replay_.header.frames = lastFrame;
    replay_.header.endedByInput = endedByInput_;
    replay_.header.exitCode = exitCode;
    if (stream_) stream_->End(lastFrame, endedByInput_, exitCode);
    return replay_;
}

}  // namespace host
