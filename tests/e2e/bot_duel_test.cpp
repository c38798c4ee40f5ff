// Bots in the real program: a duel they fly replays from its recording without
// them, two start the first duel themselves, the same seed gives the same keys,
// one alone beats a player who touches nothing, and a person's key of its
// player puts it to sleep for the rest of the duel.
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
    // They start the next duels themselves, so the lamps of one capture may be a new duel's.
    int lit = 0;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        test::Capture capture = test::ReadCapture(recorded.directory / name);
        lit += LitLamps(capture, 96) + LitLamps(capture, 112);
    }
    EXPECT_GT(lit, 0) << "the bots shot each other down";
}

// No one presses F1: two bots start the first duel themselves and fly it.
TEST(BotDuel, TwoBotsStartTheFirstDuelThemselves) {
    auto run = RunAirbrawl(test::ToMenuWithoutSound(), {"--bot", "1:hard", "--bot", "2:hard", "--record", "rec.txt"},
                           std::nullopt, 3000);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    std::optional<uint64_t> started;
    int flownAfter = 0;
    for (const std::string& line : RecordedLines(run)) {
        if (!started && line.ends_with(" down f1")) started = FrameOf(line);
        flownAfter += started && line.ends_with(" down up");
    }
    ASSERT_TRUE(started) << "F1 on the menu";
    EXPECT_GT(*started, test::kMenuReadyFrame) << "not before the menu has zoomed in";
    EXPECT_GT(flownAfter, 10) << "player 1's bot flies the duel it started";
}

// The bot's only chance is its seed: the same seed and duel give the same keys, another seed others.
TEST(BotDuel, TheSameSeedGivesTheSameKeysAndAnotherOthers) {
    auto keys = [](const char* bot) {
        auto run = RunAirbrawl(DuelScript({}), {"--bot", bot, "--record", "rec.txt"}, std::nullopt, 4000);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        return RecordedLines(run);
    };
    std::vector<std::string> seven = keys("2:normal:7");
    EXPECT_GT(seven.size(), 100u) << "the bot flew";
    EXPECT_EQ(keys("2:normal:7"), seven);
    EXPECT_NE(keys("2:normal:8"), seven);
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
