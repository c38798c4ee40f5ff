// Game controllers for real: SDL virtual controllers that the window's script
// plugs in (`pad` lines) under Xvfb. As the joystick, the first is at rest while
// the game calibrates, steers player 1's chopper and fires with either button;
// unplugged mid-duel it reads as up and left held, and the game goes on. Two
// fly both players through the keyboards' keys, Start starts the duel, one
// unplugged mid-climb lets its keys go, and the recording replays headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_airbrawl.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPanelRows = 8;
constexpr int kScreenWidth = 320, kScreenHeight = 200;
constexpr uint8_t kShotColour = 255;
constexpr int kSpriteBytes = 256;
constexpr int kChopperRows = 11;
// Player 1's chopper images (facing left, then right) and player 2's, six rotor images each.
constexpr int kPlayer1Images[] = {1, 14}, kPlayer2Images[] = {7, 20}, kRotorImages = 6;

// On the menu (ready by frame 700): F2 gives player 1 the joystick, F1 starts the
// duel, whose first frame follows the wipe; Escape, held longer than two explosions
// (which do not look at it), ends the duel, and F10 the game.
const char* const kMenuToDuel = "1 tap l\n705 tap f2\n720 tap f1\n";
const char* const kDuelToExit = "1200 down esc\n1320 up esc\n1400 down f10\n";

// Colours of one player's chopper that the other's lacks: where they are, that player is.
std::set<uint8_t> PlayerColours(int player) {
    std::vector<uint8_t> sprites = test::ReadBytes(fs::path(AIRBRAWL_DATA_DIR) / "airbrawl.000");
    std::set<uint8_t> colours[2];
    for (int facing = 0; facing < 2; facing++) {
        for (int rotor = 0; rotor < kRotorImages; rotor++) {
            for (int i = 0; i < kChopperRows * 16; i++) {
                colours[0].insert(sprites[(kPlayer1Images[facing] + rotor) * kSpriteBytes + i]);
                colours[1].insert(sprites[(kPlayer2Images[facing] + rotor) * kSpriteBytes + i]);
            }
        }
    }
    for (uint8_t colour : colours[1 - player]) colours[player].erase(colour);
    return colours[player];
}

struct Spot {
    int x = -1, y = -1;  // top-left of player 1's pixels; -1: not on the battlefield
    int shotPixels = 0;
};

Spot Find(const test::Capture& capture, int player = 0) {
    static const std::set<uint8_t> colours[2] = {PlayerColours(0), PlayerColours(1)};
    Spot spot;
    int left = kScreenWidth, top = kScreenHeight;
    for (int y = kPanelRows; y < capture.height; y++) {
        for (int x = 0; x < capture.width; x++) {
            uint8_t colour = capture.at(x, y);
            if (colour == kShotColour) spot.shotPixels++;
            if (colours[player].count(colour)) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    if (left < kScreenWidth) {
        spot.x = left;
        spot.y = top;
    }
    return spot;
}

// A script's lines sorted by their frames, as a script must have them; lines of one frame keep their order.
std::string InFrameOrder(const std::string& text) {
    std::vector<std::pair<uint64_t, std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.emplace_back(std::stoull(line), line);
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string sorted;
    for (const auto& [frame, line] : lines) sorted += line + "\n";
    return sorted;
}

class VirtualGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::Xvfb::Installed()) GTEST_SKIP() << "no Xvfb";
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        directory = fs::temp_directory_path() / ("airbrawl-gamepad-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // The game in the window with the script; its exit code, or -1.
    int Play(const std::string& script, const std::vector<std::string>& options = {}) {
        std::ofstream(directory / "script.txt") << script;
        // The display libraries keep a few blocks to exit; headless tests catch the game's own leaks.
        std::vector<std::string> environment = {"DISPLAY=" + xvfb.display(), "SDL_AUDIODRIVER=dummy",
                                                "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<std::string> args = {AIRBRAWL_BINARY, "--data",     AIRBRAWL_DATA_DIR, "--script", "script.txt",
                                         "--record",      "record.txt", "--scale",         "1",        "--no-config"};
        for (const std::string& arg : test::RendererArguments()) args.push_back(arg);
        args.insert(args.end(), options.begin(), options.end());
        test::ChildProcess game(args, {.environment = environment, .directory = directory, .err = "err.txt"});
        EXPECT_TRUE(game.started()) << game.startError();
        std::optional<test::ExitStatus> status = game.Wait(90s);
        return status ? status->code : -1;  // killed when it runs on
    }
    Spot At(const std::string& name, int player = 0) {
        return Find(test::ReadCapture(directory / (name + ".png")), player);
    }
    std::string Errors() { return test::ReadText(directory / "err.txt"); }

    test::Xvfb xvfb;
    fs::path directory;
};

TEST_F(VirtualGamepad, CalibratedAtRestItsStickFliesTheChopperAndButtonAFires) {
    std::string script = std::string(kMenuToDuel) + "805 capture rest\n840 capture flown\n847 capture fired\n" +
                         "905 capture turning\n955 capture turned\n" + kDuelToExit;
    std::string controller =
        "0 pad 1 attach\n"
        "810 pad 1 axis 0 32767\n810 pad 1 axis 1 -32768\n"  // right and up
        "845 pad 1 button 0 1\n850 pad 1 button 0 0\n"
        "860 pad 1 axis 0 -32768\n860 pad 1 axis 1 0\n";  // left, away from the top (which blocks steering)
    ASSERT_EQ(Play(InFrameOrder(script + controller)), 0) << Errors();

    // Plugged in before the sound dialog's answer, at rest, so calibrated at its centre.
    std::string record = test::ReadText(directory / "record.txt");
    std::istringstream lines(record);
    std::string first;
    while (std::getline(lines, first) && first.find(" joy ") == std::string::npos) {
    }
    EXPECT_EQ(first.substr(first.find(" joy ")), " joy 0 0 0 0") << record;
    EXPECT_LT(std::stoul(first), 2u) << record;
    EXPECT_NE(record.find("810 joy 32767 -32768 0 0"), std::string::npos) << record;

    Spot rest = At("rest"), flown = At("flown"), fired = At("fired"), turning = At("turning"), turned = At("turned");
    ASSERT_GE(rest.x, 0) << "no chopper at the duel's start";
    EXPECT_EQ(rest.shotPixels, 0);
    EXPECT_GT(flown.x, rest.x + 3) << "right";
    EXPECT_LT(flown.y, rest.y) << "up";
    EXPECT_GT(fired.shotPixels, 0) << "button A";
    EXPECT_LT(turned.x, turning.x) << "left";
}

TEST_F(VirtualGamepad, ButtonBFiresAndUnpluggedTheStickReadsUpAndLeftAndTheGameGoesOn) {
    std::string script = std::string(kMenuToDuel) + "805 capture rest\n812 capture fired\n935 capture unplugged\n" +
                         "985 capture drifted\n1100 capture later\n" + kDuelToExit;
    std::string controller =
        "0 pad 1 attach\n"
        "810 pad 1 button 1 1\n815 pad 1 button 1 0\n"
        "815 pad 1 axis 0 32767\n"  // right, while gravity pulls the chopper down
        "875 pad 1 detach\n";
    ASSERT_EQ(Play(InFrameOrder(script + controller)), 0) << Errors();
    EXPECT_NE(test::ReadText(directory / "record.txt").find("875 joy off"), std::string::npos);

    Spot rest = At("rest"), fired = At("fired"), unplugged = At("unplugged"), drifted = At("drifted");
    ASSERT_GE(rest.x, 0) << "no chopper at the duel's start";
    EXPECT_EQ(rest.shotPixels, 0);
    EXPECT_GT(fired.shotPixels, 0) << "button B";
    EXPECT_LT(drifted.x, unplugged.x) << "left";
    EXPECT_LT(drifted.y, unplugged.y) << "up";
    test::Capture later = test::ReadCapture(directory / "later.png");
    EXPECT_EQ(later.text["frame"], "1100");
    EXPECT_EQ(later.text["mode"], "13h");
}

// Two controllers fly both players at once: the second's D-pad up and A are keyboard 2's
// r and left Shift, the first's stick keyboard 1's right arrow. Start on the menu starts the
// duel, Back ends it; the second, unplugged mid-climb, lets its keys go, and its chopper falls.
TEST_F(VirtualGamepad, TwoFlyBothPlayersAndTheRecordingReplaysHeadlessToTheSameCaptures) {
    const std::string captures =
        "805 capture rest\n840 capture climbed\n846 capture unplugged\n"
        "880 capture fallen\n";
    std::string script = InFrameOrder(
        "1 tap l\n0 pad 1 attach\n0 pad 2 attach\n"
        "720 pad 1 button 6 1\n722 pad 1 button 6 0\n"  // Start
        "810 pad 2 button 11 1\n810 pad 2 button 0 1\n810 pad 1 axis 0 32767\n"
        "846 pad 2 detach\n"
        "1200 pad 1 button 4 1\n1320 pad 1 button 4 0\n1400 down f10\n" +
        captures);
    ASSERT_EQ(Play(script), 0) << Errors();
    std::string record = test::ReadText(directory / "record.txt");
    for (const char* line : {"720 down f1\n", "722 up f1\n", "810 down r\n", "810 down lshift\n", "810 down right\n",
                             "846 up r\n", "846 up lshift\n", "1200 down esc\n", "1320 up esc\n"}) {
        EXPECT_NE(record.find(line), std::string::npos) << line << record;
    }
    Spot rest = At("rest", 1), climbed = At("climbed", 1), unplugged = At("unplugged", 1), fallen = At("fallen", 1);
    ASSERT_GE(rest.x, 0) << "no duel started";
    EXPECT_LT(climbed.y, rest.y) << "player 2 climbed";
    EXPECT_GT(climbed.shotPixels, 0) << "and fired";
    EXPECT_GT(fallen.y, unplugged.y) << "unplugged, nothing holds it up";
    EXPECT_GT(At("climbed").x, At("rest").x + 3) << "player 1 flew right";

    // The recording with the same captures, played headless without controllers.
    fs::path replayed = directory / "replayed";
    fs::create_directories(replayed);
    std::string lines = record.substr(0, record.rfind('\n', record.size() - 2) + 1);
    std::string end = record.substr(lines.size());
    std::ofstream(replayed / "replay.txt") << InFrameOrder(lines + captures) << end;
    test::ChildProcess replay({AIRBRAWL_BINARY, "--headless", "--data", AIRBRAWL_DATA_DIR, "--script", "replay.txt"},
                              {.directory = replayed, .err = "err.txt"});
    std::optional<test::ExitStatus> status = replay.Wait(90s);
    ASSERT_TRUE(status) << "the replay ran on";
    EXPECT_EQ(status->code, 0) << test::ReadText(replayed / "err.txt");
    for (const char* name : {"rest", "climbed", "unplugged", "fallen"}) {
        std::string file = std::string(name) + ".png";
        EXPECT_EQ(test::ReadBytes(replayed / file), test::ReadBytes(directory / file)) << name;
    }
}

// The settings say which keys a controller presses: here the first flies keyboard 2's.
TEST_F(VirtualGamepad, TheSettingsGiveTheFirstControllerKeyboardTwosKeys) {
    ASSERT_EQ(Play("0 pad 1 attach\n1 tap l\n300 pad 1 button 14 1\n310 pad 1 button 14 0\n400 close\n",
                   {"--pad.1", "keyboard2"}),
              0)
        << Errors();
    std::string record = test::ReadText(directory / "record.txt");
    EXPECT_NE(record.find("300 down g\n310 up g\n"), std::string::npos) << record;
    EXPECT_EQ(record.find(" joy "), std::string::npos) << "not the joystick: none is plugged in" << record;
}

}  // namespace
