// A game controller for real: an SDL virtual controller plugged into the window
// host (AIRBRAWL_TEST_VIRTUAL_JOYSTICK) under Xvfb, at rest while the game
// calibrates, steers player 1's chopper and fires with either button; unplugged
// mid-duel it reads as up and left held, and the game goes on.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Colours of player 1's chopper that player 2's lacks: where they are, player 1 is.
std::set<uint8_t> PlayerOneColours() {
    std::vector<uint8_t> sprites = test::ReadBytes(fs::path(AIRBRAWL_DATA_DIR) / "airbrawl.000");
    std::set<uint8_t> mine, theirs;
    for (int facing = 0; facing < 2; facing++) {
        for (int rotor = 0; rotor < kRotorImages; rotor++) {
            for (int i = 0; i < kChopperRows * 16; i++) {
                mine.insert(sprites[(kPlayer1Images[facing] + rotor) * kSpriteBytes + i]);
                theirs.insert(sprites[(kPlayer2Images[facing] + rotor) * kSpriteBytes + i]);
            }
        }
    }
    for (uint8_t colour : theirs) mine.erase(colour);
    return mine;
}

struct Spot {
    int x = -1, y = -1;  // top-left of player 1's pixels; -1: not on the battlefield
    int shotPixels = 0;
};

Spot Find(const test::Capture& capture) {
    static const std::set<uint8_t> colours = PlayerOneColours();
    Spot spot;
    int left = kScreenWidth, top = kScreenHeight;
    for (int y = kPanelRows; y < capture.height; y++) {
        for (int x = 0; x < capture.width; x++) {
            uint8_t colour = capture.at(x, y);
            if (colour == kShotColour) spot.shotPixels++;
            if (colours.count(colour)) {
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

    // The game in the window with the script and the controller's commands; its exit code, or -1.
    int Play(const std::string& script, const std::string& controller) {
        std::ofstream(directory / "script.txt") << script;
        std::ofstream(directory / "controller.txt") << controller;
        // The display libraries keep a few blocks to exit; headless tests catch the game's own leaks.
        std::vector<std::string> environment = {"DISPLAY=" + xvfb.display(), "SDL_AUDIODRIVER=dummy",
                                                "AIRBRAWL_TEST_VIRTUAL_JOYSTICK=controller.txt",
                                                "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<std::string> args = {AIRBRAWL_BINARY, "--data",     AIRBRAWL_DATA_DIR, "--script", "script.txt",
                                         "--record",      "record.txt", "--scale",         "1"};
        for (const std::string& arg : test::RendererArguments()) args.push_back(arg);
        test::ChildProcess game(args, {.environment = environment, .directory = directory, .err = "err.txt"});
        EXPECT_TRUE(game.started()) << game.startError();
        std::optional<test::ExitStatus> status = game.Wait(90s);
        return status ? status->code : -1;  // killed when it runs on
    }
    Spot At(const std::string& name) { return Find(test::ReadCapture(directory / (name + ".png"))); }
    std::string Errors() { return test::ReadText(directory / "err.txt"); }

    test::Xvfb xvfb;
    fs::path directory;
};

TEST_F(VirtualGamepad, CalibratedAtRestItsStickFliesTheChopperAndButtonAFires) {
    std::string script = std::string(kMenuToDuel) + "805 capture rest\n840 capture flown\n847 capture fired\n" +
                         "905 capture turning\n955 capture turned\n" + kDuelToExit;
    std::string controller =
        "810 axis 0 32767\n810 axis 1 -32768\n"  // right and up
        "845 button 0 1\n850 button 0 0\n"
        "860 axis 0 -32768\n860 axis 1 0\n";  // left, away from the top (which blocks steering)
    ASSERT_EQ(Play(script, controller), 0) << Errors();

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
        "810 button 1 1\n815 button 1 0\n"
        "815 axis 0 32767\n"  // right, while gravity pulls the chopper down
        "875 detach\n";
    ASSERT_EQ(Play(script, controller), 0) << Errors();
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

}  // namespace
