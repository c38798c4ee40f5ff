// A duel recorded with --record replays headless to the same captures, byte for byte.
#include <gtest/gtest.h>

#include "duel_script.h"
#include "support/run_airbrawl.h"

namespace {

using namespace duel_e2e;
using test::ReadBytes;
using test::RunAirbrawl;

// Plays a scripted duel with --record, feeds the recorded lines back as the script of a second
// run, and compares the two runs' capture files byte for byte. A second test removes the
// recording's last line and expects the program to reject the rest. The capture lines are shared,
// so both runs take their pictures at the same frames.
const std::vector<std::string> kCaptures = {"1000 capture a", "1400 capture b", "2200 capture c", "3000 capture d"};

TEST(DuelReplay, ARecordedDuelReplaysToIdenticalCaptures) {
    std::vector<std::string> play = {"700 down up",  "720 down r",     "850 tap rshift",  "900 down right",
                                     "960 up right", "1100 down g",    "1180 up g",       "1200 tap lshift",
                                     "1300 up up",   "1500 down up",   "1550 tap rshift", "1900 down d",
                                     "2000 up d",    "2100 down down", "2110 up down",    "2500 tap lshift"};
    play.insert(play.end(), kCaptures.begin(), kCaptures.end());
    auto recorded = RunAirbrawl(DuelScript(play), {"--record", "rec.txt"}, std::nullopt, 3010);
    ASSERT_EQ(recorded.exitCode, 3) << recorded.err;

    std::vector<std::string> replay = kCaptures;
    std::vector<std::string> lines = RecordedLines(recorded);
    replay.insert(replay.end(), lines.begin(), lines.end());
    // Play has 20 lines, captures included, so more than 10 must come from the recording;
    // otherwise two nearly idle duels could match and prove little.
    ASSERT_GT(replay.size(), kCaptures.size() + play.size() / 2) << "the recording holds the keys";
    auto replayed = RunAirbrawl(InFrameOrder(replay), {}, std::nullopt, 3010);
    ASSERT_EQ(replayed.exitCode, 3) << replayed.err;

    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        auto recordedBytes = ReadBytes(recorded.directory / name);
        // Two empty results would compare equal, so the recorded capture must hold something
        // first.
        ASSERT_FALSE(recordedBytes.empty()) << name;
        EXPECT_EQ(ReadBytes(replayed.directory / name), recordedBytes) << name;
    }
    // Guards against a frozen picture, which would also replay identically.
    EXPECT_NE(ReadBytes(recorded.directory / "b.png"), ReadBytes(recorded.directory / "c.png")) << "the duel moved";
}

// A recording cut short (a copy broken off) would replay a shorter duel as if whole: refused.
TEST(DuelReplay, ARecordingCutShortIsRefusedBeforeTheFirstFrame) {
    auto recorded = RunAirbrawl(DuelScript({"900 down up", "960 up up"}), {"--record", "rec.txt"}, std::nullopt, 1000);
    ASSERT_EQ(recorded.exitCode, 3) << recorded.err;
    std::vector<std::string> lines = RecordedLines(recorded);
    ASSERT_EQ(lines.back(), "1000 end");
    // Replaying the uncut lines first shows that the missing end line alone causes the refusal
    // below.
    EXPECT_EQ(RunAirbrawl(lines, {}, std::nullopt, 1000).exitCode, 3) << "the whole recording replays";
    lines.pop_back();
    auto cut = RunAirbrawl(lines, {}, std::nullopt, 1000);
    EXPECT_EQ(cut.exitCode, 2);
    // Once the end line is popped, lines.size() is the one-based number of the last line left, the
    // one the message names.
    EXPECT_EQ(cut.err, "airbrawl: script.txt: line " + std::to_string(lines.size()) +
                           ": the recording is cut short here: it has no end line\n");
}

}  // namespace
