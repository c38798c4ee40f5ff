// Whole duels to the tenth kill, and an early Escape, played headless on "Open Skies".
// Left alone a chopper falls from its start and meets the ground at full speed, so
// it crashes; holding up keeps it at the top of the battlefield; two choppers
// hovering there face each other across the screen at one height, so a shot from
// player 1 meets player 2.
#include <gtest/gtest.h>

#include "duel_script.h"
#include "support/run_airbrawl.h"

namespace {

using namespace duel_e2e;
using test::ReadCapture;
using test::RunAirbrawl;

constexpr uint64_t kHoldFrom = 700;      // keys pressed on the menu stay held into the duel
constexpr uint64_t kFirstShot = 900;     // both choppers are hovering at the top by then
constexpr uint64_t kShotInterval = 400;  // a shot's flight across the screen and the explosion
constexpr uint64_t kEndedBy = 5000;      // every duel below has had its tenth kill
constexpr uint64_t kEscapeFrame = 5100;
constexpr uint64_t kMenuAgain = 5300;  // the wipe after the duel is over

std::vector<std::string> Hold(std::initializer_list<const char*> keys) {
    std::vector<std::string> lines;
    for (const char* key : keys) lines.push_back(std::to_string(kHoldFrom) + " down " + key);
    return lines;
}

std::vector<std::string> ShotsByPlayerOne(int count) {
    std::vector<std::string> lines;
    for (int k = 0; k < count; k++) lines.push_back(std::to_string(kFirstShot + kShotInterval * k) + " tap rshift");
    return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DuelCase {
    const char* name;
    std::vector<std::string> play;
    const char* message;
    int lampsOne, lampsTwo;
};

class WholeDuel : public ::testing::TestWithParam<DuelCase> {};

TEST_P(WholeDuel, EndsWithTheResultAndThePromptAndEscapeReturnsToTheMenu) {
    const DuelCase& c = GetParam();
    std::vector<std::string> events = c.play;
    events.push_back("800 capture start");
    events.push_back(std::to_string(kEndedBy) + " capture end");
    events.push_back(std::to_string(kEscapeFrame) + " tap esc");
    events.push_back(std::to_string(kMenuAgain) + " capture menu-again");
    auto run = RunAirbrawl(DuelScript(events), {}, std::nullopt, kMenuAgain + 10);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    auto start = ReadCapture(run.directory / "start.png");
    auto end = ReadCapture(run.directory / "end.png");
    EXPECT_TRUE(CentredTextOver(end, start, c.message, kResultRow)) << c.message;
    EXPECT_TRUE(CentredTextOver(end, start, "PRESS ESC", kPromptRow));
    EXPECT_EQ(LitLamps(end, 96), c.lampsOne);
    EXPECT_EQ(LitLamps(end, 112), c.lampsTwo);
    EXPECT_EQ(LitLamps(start, 96) + LitLamps(start, 112), 0);
    auto menu = ReadCapture(run.directory / "menu.png");
    auto menuAgain = ReadCapture(run.directory / "menu-again.png");
    EXPECT_EQ(menuAgain.pixels, menu.pixels) << "back on the menu screen";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WholeDuel,
    ::testing::Values(DuelCase{"BothCrashTenTimes", {}, "DRAW GAME", 10, 10},
                      DuelCase{"PlayerTwoHoversWhilePlayerOneCrashes", Hold({"r"}), "PLAYER 2 WON", 0, 10},
                      DuelCase{"PlayerOneShootsTenTimes", Join(Hold({"up", "r"}), ShotsByPlayerOne(10)), "PLAYER 1 WON",
                               10, 0}),
    [](const ::testing::TestParamInfo<DuelCase>& info) { return std::string(info.param.name); });

// One kill lights player 1's first lamp alone; Escape then ends the duel at once and silently.
TEST(DuelEscape, AKillLightsTheShootersFirstLampAndAnEarlyEscapeShowsNoMessage) {
    std::vector<std::string> events = Join(Hold({"up", "r"}), ShotsByPlayerOne(1));
    events.push_back("1300 capture one-kill");
    events.push_back("1310 tap esc");
    events.push_back("1312 capture after-escape");
    events.push_back("1500 capture menu-again");
    auto run = RunAirbrawl(DuelScript(events), {}, std::nullopt, 1510);
    ASSERT_EQ(run.exitCode, 3) << run.err;
    auto kill = ReadCapture(run.directory / "one-kill.png");
    EXPECT_EQ(Entry(kill, 96), kLitLamp);
    EXPECT_EQ(LitLamps(kill, 96), 1);
    EXPECT_EQ(LitLamps(kill, 112), 0);
    EXPECT_FALSE(AnyTextColourInMessageRows(ReadCapture(run.directory / "after-escape.png")));
    EXPECT_EQ(ReadCapture(run.directory / "menu-again.png").pixels, ReadCapture(run.directory / "menu.png").pixels);
}

}  // namespace
