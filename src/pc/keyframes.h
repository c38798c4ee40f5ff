#pragma once
// Stepping through a run whose input is all known ahead (a replay played back): a keyframe,
// a whole save state, is kept each step of game time as the run passes it, so that a step
// back puts the one at or before its target in place and simulates on from there, and a
// step forward simulates on, keyframing as it goes. The frames on the way are seen by no one.
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/driver.h"
#include "pc/host.h"

namespace pc {

// A step: 10 s of game time in whole frames, and the keyframes' spacing.
constexpr uint64_t kStepFrames = 701;
// The most keyframes kept: one each step of a 30-minute duel, and the start; a longer run
// spaces them wider, so a step back simulates more frames and memory stays bounded.
constexpr uint64_t kMostKeyframes = 30 * 60 / 10 + 1;

// The host's side of a run stepped through.
class StepSource {
public:
    virtual ~StepSource() = default;
    // Before the live retrace start of `frame`: the frame to show instead, when a step was asked for.
    virtual std::optional<uint64_t> StepTarget(uint64_t frame) = 0;
    // The input of `frame`, simulated on the way to a step's target.
    virtual void StepInput(uint64_t frame, HostInput& input) = 0;
};

// The keyframes of one run, made once for its length: keeping one allocates nothing.
class Keyframes {
public:
    // Room for a run of `frames` frames.
    explicit Keyframes(uint64_t frames);
    uint64_t spacing() const { return spacing_; }
    size_t slots() const { return slots_.size(); }
    // The slot to keep `frame` in when a keyframe is due there (its spacing's multiple, or the
    // first frame its span reached); null when none is due or it is kept already.
    SaveState* Due(uint64_t frame);
    // The latest keyframe kept at or before `frame`; null when there is none.
    const SaveState* AtOrBefore(uint64_t frame) const;

private:
    uint64_t spacing_;
    std::vector<SaveState> slots_;  // slot i: the keyframe of frame i * spacing_
};

}  // namespace pc
