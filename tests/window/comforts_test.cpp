// What players find around the game in the real window: --sound skips the
// dialog, the pause key stops the clock, fast forward runs the intro by, a
// binding moves a player's keys, a quick tap is not lost, the pointer keeps out
// of the way, and a duel recorded with all of them replays headless to the same
// captures.
#include <fstream>
#include <map>
#include <sstream>

#include "support/run_airbrawl.h"
#include "window/real_window.h"

// After the test headers: Xlib's macros would rename gtest's own identifiers.
#include <X11/extensions/Xfixes.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RealWindow;

std::map<std::string, double> ReadStats(const fs::path& file) {
    std::map<std::string, double> stats;
    std::ifstream in(file);
    std::string name;
    double value;
    while (in >> name >> value) stats[name] = value;
    return stats;
}

constexpr double kFramesPerSecond = 70.086;

// The mean of all channels, or how many pixels are pure white.
double Brightness(const test::Grab& grab, bool whitePixels) {
    double sum = 0;
    for (size_t i = 0; i + 2 < grab.rgb.size(); i += 3) {
        sum += whitePixels ? (grab.rgb[i] == 255 && grab.rgb[i + 1] == 255 && grab.rgb[i + 2] == 255)
                           : (grab.rgb[i] + grab.rgb[i + 1] + grab.rgb[i + 2]) / 3.0;
    }
    return whitePixels ? sum : sum / (grab.rgb.size() / 3);
}

// Opaque pixels of the pointer as the X server draws it now: 0 while it is hidden, -1 when
// the server does not say.
int OpaquePointerPixels(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return -1;
    XFixesCursorImage* image = XFixesGetCursorImage(x);
    int opaque = image ? 0 : -1;
    for (int i = 0; image && i < image->width * image->height; i++) opaque += (image->pixels[i] >> 24) != 0;
    if (image) XFree(image);
    XCloseDisplay(x);
    return opaque;
}

// In the window the pointer shows while it moves and hides after two idle seconds, not
// before; in full screen it never shows.
TEST_F(RealWindow, ThePointerHidesWhenIdleAndInFullScreen) {
    for (bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "full screen" : "window");
        std::vector<std::string> arguments = {"--no-config", "--sound", "L"};
        if (fullscreen) arguments.push_back("--fullscreen");
        Spawn(arguments);
        unsigned long id = FindWindow();
        ASSERT_NE(id, 0u);
        Xdotool({"mousemove", "--window", std::to_string(id), "100", "100"});
        auto moved = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(300ms);
        if (fullscreen) {
            EXPECT_EQ(OpaquePointerPixels(display), 0) << "hidden though it moved";
        } else {
            EXPECT_GT(OpaquePointerPixels(display), 0) << "shown while it moves";
            while (OpaquePointerPixels(display) > 0 && std::chrono::steady_clock::now() - moved < 10s) {
                std::this_thread::sleep_for(50ms);
            }
            EXPECT_EQ(OpaquePointerPixels(display), 0) << "still shown 10 s after it stopped";
            EXPECT_GE(std::chrono::steady_clock::now() - moved, 2s) << "hidden before two idle seconds";
            Xdotool({"mousemove", "--window", std::to_string(id), "150", "120"});
            std::this_thread::sleep_for(300ms);
            EXPECT_GT(OpaquePointerPixels(display), 0) << "shown again once moved";
        }
        ASSERT_TRUE(test::SendClose(display, id));
        EXPECT_EQ(WaitForExit(20s), 0);
    }
}

// Also: the window has the game's icon, and a scale too large for the display
// (Xvfb's 1280 x 1024) is held to the largest that fits, with a message.
TEST_F(RealWindow, TheSoundAnswerReachesTheMenuWithoutAKeyInAWindowThatFits) {
    std::ofstream(directory / "watch.txt") << "700 capture menu\n";
    Spawn({"--no-config", "--sound", "L", "--script", "watch.txt", "--scale", "16"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    EXPECT_TRUE(WaitForFile("menu.png", 30s)) << "the dialog was not answered";
    EXPECT_EQ(test::IconValues(display, id), 2u + 64 * 64);
    test::Grab window = test::GrabWindow(display, id);
    EXPECT_EQ(window.width, 1008) << "scale 3: 336 x 3";
    EXPECT_NE(test::ReadText(directory / "stderr.txt").find("scale 16 does not fit the display (1280 x 1024); using 3"),
              std::string::npos)
        << test::ReadText(directory / "stderr.txt");
}

// A controller that comes is said in the title, and once the menu shows, whom it flies.
TEST_F(RealWindow, TheTitleSaysWhichControllerFliesWhom) {
    std::ofstream(directory / "pads.txt") << "0 pad 1 attach\n720 pad 2 attach\n";
    Spawn({"--no-config", "--sound", "L", "--script", "pads.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    EXPECT_NE(TitleWith(id, "controller 1").find("controller 1: keyboard 1, controller 2: unplugged"),
              std::string::npos)
        << Title(id);
    EXPECT_NE(TitleWith(id, "controller 2: player", 30s)
                  .find("controller 1: player 1 (keyboard 1), controller 2: player 2 (keyboard 2)"),
              std::string::npos)
        << Title(id);
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0);
}

TEST_F(RealWindow, PauseStopsTheClockUntilTheKeyComesAgain) {
    std::ofstream(directory / "watch.txt") << "70 capture started\n420 capture later\n";
    Spawn({"--no-config", "--sound", "L", "--script", "watch.txt", "--stats", "stats.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForFile("started.png", 30s));
    test::Grab running = test::GrabWindow(display, id);
    Key(id, "key", "Pause");
    EXPECT_NE(TitleWith(id, "PAUSED").find("PAUSED"), std::string::npos) << Title(id);
    std::this_thread::sleep_for(100ms);
    test::Grab paused = test::GrabWindow(display, id);
    EXPECT_LT(Brightness(paused, false), Brightness(running, false) / 2 + 1) << "the picture is darkened";
    EXPECT_GT(Brightness(paused, true), 0) << "PAUSED is written over it in white";
    std::this_thread::sleep_for(5s);
    // Unpaused, frame 420 would have come 6 s in.
    EXPECT_FALSE(fs::exists(directory / "later.png")) << "frames passed while paused";
    Key(id, "key", "F6");
    EXPECT_TRUE(WaitForFile("later.png", 20s)) << "the game did not resume";
    EXPECT_EQ(Title(id).find("PAUSED"), std::string::npos) << Title(id);
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0);

    std::map<std::string, double> stats = ReadStats(directory / "stats.txt");
    double stillSeconds = stats["seconds"] - stats["retrace_starts"] / kFramesPerSecond;
    EXPECT_GT(stillSeconds, 4.5) << "no frame passes while paused, and none is caught up after";
    EXPECT_LT(stats["largest_settled_gap_ms"], 1000) << "a pause is not a gap";
}

// How fast it gets there is bench/fastforward.sh's to measure; here it is enough that
// the 698 frames, ten seconds at the machine's clock, go by in well under half of that.
TEST_F(RealWindow, FastForwardOutrunsTheClockToTheMenu) {
    std::ofstream(directory / "watch.txt") << "2 capture dialog-gone\n700 capture menu\n";
    Spawn({"--no-config", "--sound", "L", "--script", "watch.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForFile("dialog-gone.png", 30s));
    auto start = std::chrono::steady_clock::now();
    Key(id, "keydown", "F9");
    bool reached = WaitForFile("menu.png", 10s);
    auto took = std::chrono::steady_clock::now() - start;
    Key(id, "keyup", "F9");
    ASSERT_TRUE(reached) << "the menu did not come within the ten seconds real time takes";
    auto clockTime = std::chrono::duration<double>(698 / kFramesPerSecond);
    EXPECT_LT(took, clockTime / 2) << std::chrono::duration<double>(took).count() << " s";
}

TEST_F(RealWindow, AFiveMillisecondTapChangesTheBattlefield) {
    std::ofstream(directory / "watch.txt") << "700 capture before\n900 capture after\n";
    Spawn({"--no-config", "--sound", "L", "--script", "watch.txt", "--record", "record.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForFile("before.png", 30s));
    Xdotool({"keydown", "--window", std::to_string(id), "F4", "sleep", "0.005", "keyup", "--window", std::to_string(id),
             "F4"});
    ASSERT_TRUE(WaitForFile("after.png", 30s));
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0);
    EXPECT_NE(test::ReadBytes(directory / "before.png"), test::ReadBytes(directory / "after.png"))
        << "the battlefield number did not change\n"
        << test::ReadText(directory / "record.txt");
}

// Player 2 on W, A, S and D (its own keys are R, D, F and G), pauses, fast
// forward and the volume in a duel: the recording holds what the game was
// given, headless it gives the very captures the window wrote, and the
// settings file remembers the volume.
TEST_F(RealWindow, ADuelRecordedWithTheWindowsComfortsReplaysHeadless) {
    std::ofstream(directory / "airbrawl.conf") << "# player 2 on WASD\nbind.r = W\nbind.d = A\nbind.f = S\n"
                                                  "bind.g = D\n";
    const std::string captures = "850 capture a\n1000 capture b\n1150 capture c\n";
    std::ofstream(directory / "watch.txt") << "705 tap f1\n" << captures << "1200 down esc\n1320 up esc\n";
    Spawn({"--config", "airbrawl.conf", "--sound", "L", "--script", "watch.txt", "--record", "record.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForFile("a.png", 30s));
    Key(id, "keydown", "w");
    Key(id, "keydown", "d");
    std::this_thread::sleep_for(300ms);
    Key(id, "key", "Pause");
    std::this_thread::sleep_for(500ms);
    Key(id, "key", "Pause");
    Key(id, "key", "F7");
    Key(id, "key", "F7");
    Key(id, "keyup", "d");
    Key(id, "keydown", "F9");
    std::this_thread::sleep_for(200ms);
    Key(id, "keyup", "F9");
    Key(id, "key", "F8");
    Key(id, "keyup", "w");
    ASSERT_TRUE(WaitForFile("c.png", 30s));
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0);

    EXPECT_EQ(test::ReadText(directory / "airbrawl.conf"),
              "# player 2 on WASD\nbind.r = W\nbind.d = A\nbind.f = S\nbind.g = D\nvolume = 90\n")
        << "the volume is remembered, the rest kept";
    std::string record = test::ReadText(directory / "record.txt");
    EXPECT_NE(record.find(" down r\n"), std::string::npos) << record;
    EXPECT_NE(record.find(" down g\n"), std::string::npos) << record;
    EXPECT_EQ(record.find(" w\n"), std::string::npos) << "W itself never reached the game\n" << record;
    for (const char* host : {"f6", "f7", "f8", "f9", "0x45", "pause"}) {
        EXPECT_EQ(record.find(std::string(" ") + host + "\n"), std::string::npos) << host << "\n" << record;
    }

    std::vector<std::string> replay;
    std::istringstream lines(record + captures);
    for (std::string line; std::getline(lines, line);) {
        if (line != "close" && line.find(" close") == std::string::npos) replay.push_back(line);
    }
    std::stable_sort(replay.begin(), replay.end(),
                     [](const std::string& a, const std::string& b) { return std::stoull(a) < std::stoull(b); });
    test::RunResult headless = test::RunAirbrawl(replay, {}, std::nullopt, 1300);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        EXPECT_EQ(test::ReadBytes(headless.directory / name), test::ReadBytes(directory / name)) << name;
    }
}

TEST_F(RealWindow, TheKeyTestLightsAHeldKeyUnderItsBinding) {
    std::ofstream(directory / "airbrawl.conf") << "bind.r = W\n";
    Spawn({"--config", "airbrawl.conf", "--key-test"});
    std::string found = Xdotool({"search", "--sync", "--onlyvisible", "--name", "key test"});
    ASSERT_FALSE(found.empty()) << "no key test window";
    unsigned long id = std::stoul(found);
    Xdotool({"windowfocus", "--sync", std::to_string(id)});
    std::this_thread::sleep_for(300ms);
    test::Grab idle = test::GrabWindow(display, id);
    Key(id, "keydown", "w");
    Key(id, "keydown", "Left");
    EXPECT_EQ(TitleWith(id, "left"), "Airbrawl key test - held: r, left");
    test::Grab held = test::GrabWindow(display, id);
    Key(id, "keyup", "w");
    Key(id, "keyup", "Left");
    for (int i = 0; i < 100 && Title(id) != "Airbrawl key test"; i++) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Title(id), "Airbrawl key test");
    ASSERT_EQ(idle.rgb.size(), held.rgb.size());
    EXPECT_NE(idle.rgb, held.rgb) << "nothing lit in the window";
    Key(id, "key", "Escape");
    EXPECT_EQ(WaitForExit(10s), 0);
}

// A window as large as Xvfb's 1280 x 1024 screen shows each pixel of the menu as
// 4 x 5 screen pixels, the picture's rows starting 12 pixels down.
TEST_F(RealWindow, IntegerScalingShowsEachPixelAsAWholeBlock) {
    constexpr int kAcross = 4, kDown = 5, kTop = 12;
    std::ofstream(directory / "watch.txt") << "700 capture menu\n";
    Spawn({"--no-config", "--sound", "L", "--integer-scaling", "--script", "watch.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    Xdotool({"windowmove", std::to_string(id), "0", "0", "windowsize", "--sync", std::to_string(id), "1280", "1024"});
    ASSERT_TRUE(WaitForFile("menu.png", 30s));
    std::this_thread::sleep_for(300ms);
    test::Grab screen = test::GrabWindow(display, id);
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 1024);
    test::Capture menu = test::ReadCapture(directory / "menu.png");
    int wrong = 0;
    for (int y = kTop; y < kTop + 200 * kDown; y++) {
        for (int x = 0; x < 320 * kAcross; x++) {
            const uint8_t* shown = screen.at(x, y);
            const uint8_t* want = &menu.palette[menu.at(x / kAcross, (y - kTop) / kDown) * 3];
            wrong += shown[0] != want[0] || shown[1] != want[1] || shown[2] != want[2];
        }
    }
    EXPECT_EQ(wrong, 0) << "screen pixels not in their pixel's block";
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

}  // namespace
