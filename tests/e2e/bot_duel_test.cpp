// Bots in the real program: a duel they fly replays from its recording without
// them, two start every duel themselves, one alone beats a player who touches
// nothing, and a person's key of its player puts it to sleep for the rest of the duel.
#include <gtest/gtest.h>

#include "duel_script.h"
#include "support/run_airbrawl.h"
#include "support/screen_text.h"

namespace {

using namespace duel_e2e;
using test::ReadBytes;
using test::RunAirbrawl;

// Player 2 on the joystick (F3 on the menu), so that both ways a bot steers are in the duel.
TEST(BotDuel, ARecordingOfBotsReplaysToTheSameCapturesWithoutThem) {
    const std::vector<std::string> captures = {"1500 capture a", "3000 capture b", "4500 capture c", "6000 capture d"};
    std::vector<std::string> play = captures;
    play.push_back("650 tap f3");
    auto recorded = RunAirbrawl(DuelScript(play), {"--bot", "1:normal", "--bot", "2:hard", "--record", "rec.txt"},
                                std::nullopt, 6010);
    ASSERT_EQ(recorded.exitCode, 3) << recorded.err;
    std::vector<std::string> lines = RecordedLines(recorded);
    auto has = [&](const char* what) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != l.npos; });
    };
    EXPECT_TRUE(has(" down up")) << "player 1's bot on the arrows";
    EXPECT_TRUE(has(" joy -32767 ") || has(" joy 32767 ")) << "player 2's bot on the stick";

    std::vector<std::string> replay = captures;
    replay.insert(replay.end(), lines.begin(), lines.end());
    auto replayed = RunAirbrawl(InFrameOrder(replay), {}, std::nullopt, 6010);
    ASSERT_EQ(replayed.exitCode, 3) << replayed.err;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        auto recordedBytes = ReadBytes(recorded.directory / name);
        ASSERT_FALSE(recordedBytes.empty()) << name;
        EXPECT_EQ(ReadBytes(replayed.directory / name), recordedBytes) << name;
    }
    test::Capture last = test::ReadCapture(recorded.directory / "d.png");
    EXPECT_GT(LitLamps(last, 96) + LitLamps(last, 112), 0) << "the bots shot each other down";
}

// No one presses F1: two bots start the first duel themselves, and after its result the next.
TEST(BotDuel, TwoBotsStartEveryDuelThemselves) {
    std::vector<std::string> script = test::ToMenuWithoutSound();
    script.push_back("20000 capture later");
    auto run = RunAirbrawl(script, {"--bot", "1:hard", "--bot", "2:hard", "--record", "rec.txt"}, std::nullopt, 20010);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    int starts = 0;
    for (const std::string& line : RecordedLines(run)) starts += line.ends_with(" down f1");
    EXPECT_GE(starts, 2) << "the first duel and the next";
    test::Capture later = test::ReadCapture(run.directory / "later.png");
    EXPECT_GT(LitLamps(later, 96) + LitLamps(later, 112), 0) << "a duel is on or just over";
}

TEST(BotDuel, EasyBeatsAPlayerWhoTouchesNothing) {
    auto run = RunAirbrawl(DuelScript({"12000 capture end"}), {"--bot", "2:easy"}, std::nullopt, 12010);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    test::Capture end = test::ReadCapture(run.directory / "end.png");
    std::vector<uint8_t> font = GameFont();
    EXPECT_TRUE(
        test::ShowsCentredText(end.pixels.data(), kResultRow, font.data(), "PLAYER 2 WON", test::Backdrop::GlyphsOnly));
    EXPECT_EQ(LitLamps(end, 112), 10);
    EXPECT_EQ(LitLamps(end, 96), 0);
}

// The person presses D, keyboard 2's left, at frame 1500; the bot of player 2 says nothing more.
TEST(BotDuel, APersonsKeyOfItsPlayerPutsTheBotToSleep) {
    auto run = RunAirbrawl(DuelScript({"1500 down d", "1510 up d"}), {"--bot", "2:hard", "--record", "rec.txt"},
                           std::nullopt, 4000);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    int before = 0;
    for (const std::string& line : RecordedLines(run)) {
        uint64_t frame = FrameOf(line);
        bool schemeKey = false;
        for (const char* key : {" r", " g", " f", " d", " lshift"}) {
            schemeKey |= line.size() > 2 && line.compare(line.rfind(' '), std::string::npos, key) == 0;
        }
        if (!schemeKey || frame < kStartFrame) continue;
        if (frame < 1500) before++;
        if (frame > 1500) {
            EXPECT_EQ(line, "1510 up d") << "only the person's own release";
        }
    }
    EXPECT_GT(before, 10) << "the bot flew player 2 until then";
}

}  // namespace
