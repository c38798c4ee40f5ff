/*
 * Divides a run into equal spans, each with one save-state slot that Due offers and AtOrBefore
 * searches.
 */
#include "pc/keyframes.h"

#include <algorithm>

namespace pc {

// Rounds up: 180000 frames give a spacing of 1000 and 181 slots.
Keyframes::Keyframes(uint64_t frames)
    : spacing_(std::max(kStepFrames, (frames + kMostKeyframes - 2) / (kMostKeyframes - 1))),
      slots_(std::min(frames / spacing_ + 1, kMostKeyframes)) {}

SaveState* Keyframes::Due(uint64_t frame) {
    uint64_t slot = frame / spacing_;
    if (slot >= slots_.size()) return nullptr;
    SaveState& state = slots_[slot];
    // A kept keyframe later than `frame` is offered for replacement.
    if (state.taken && state.frame <= frame) return nullptr;
    return &state;
}

const SaveState* Keyframes::AtOrBefore(uint64_t frame) const {
    // The span's own keyframe may be later than `frame`, so lower slots follow.
    for (uint64_t slot = std::min<uint64_t>(frame / spacing_, slots_.size() - 1) + 1; slot-- > 0;) {
        const SaveState& state = slots_[slot];
        if (state.taken && state.frame <= frame) return &state;
    }
    return nullptr;
}

}  // namespace pc
