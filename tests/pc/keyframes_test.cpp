// The keyframes of a replay: room for every step of its length, never more than the bound,
// and the one a step back starts from is the latest kept at or before its target.
#include "pc/keyframes.h"

#include <gtest/gtest.h>

namespace {

TEST(Keyframes, EveryStepOfARunHasASlotAndALongRunSpacesThemWider) {
    constexpr uint64_t kThirtyMinutes = 30 * 60 * 70086 / 1000;
    struct Case {
        uint64_t frames;
        uint64_t spacing;
        size_t slots;
    };
    for (const Case& c : {Case{0, pc::kStepFrames, 1}, Case{700, pc::kStepFrames, 1}, Case{701, pc::kStepFrames, 2},
                          Case{kThirtyMinutes, pc::kStepFrames, 180}, Case{10 * kThirtyMinutes, 7009, 180},
                          Case{pc::kStepFrames * (pc::kMostKeyframes - 1), pc::kStepFrames, 181}}) {
        pc::Keyframes keyframes(c.frames);
        EXPECT_EQ(keyframes.spacing(), c.spacing) << c.frames;
        EXPECT_EQ(keyframes.slots(), c.slots) << c.frames;
        EXPECT_LE(keyframes.slots(), pc::kMostKeyframes) << c.frames;
        EXPECT_NE(keyframes.Due(c.frames), nullptr) << c.frames << ": the last frame's span has no slot";
    }
}

TEST(Keyframes, AStepBackStartsFromTheLatestKeptAtOrBeforeItsTarget) {
    pc::Keyframes keyframes(3000);
    EXPECT_EQ(keyframes.AtOrBefore(2000), nullptr);
    for (uint64_t frame : {3, 701, 1402}) {  // the first retrace start reached, then each step's multiple
        pc::SaveState* slot = keyframes.Due(frame);
        ASSERT_NE(slot, nullptr) << frame;
        slot->frame = frame;
        slot->taken = true;
    }
    EXPECT_EQ(keyframes.Due(1402), nullptr) << "kept already";
    EXPECT_EQ(keyframes.Due(1403), nullptr) << "due only at its multiple, once its span has one";
    struct Case {
        uint64_t target;
        uint64_t from;
    };
    for (const Case& c : {Case{3, 3}, Case{700, 3}, Case{701, 701}, Case{2102, 1402}, Case{9000, 1402}}) {
        const pc::SaveState* keyframe = keyframes.AtOrBefore(c.target);
        ASSERT_NE(keyframe, nullptr) << c.target;
        EXPECT_EQ(keyframe->frame, c.from) << c.target;
    }
    EXPECT_EQ(keyframes.AtOrBefore(2), nullptr) << "nothing before the first";
}

}  // namespace
