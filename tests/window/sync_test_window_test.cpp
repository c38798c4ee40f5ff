// --sync-test in the real window: a duel flown with keys typed into the window while every
// retrace start rolls 8 frames back, ended by F10; its recording replayed headless without
// the sync test gives the very captures the window wrote.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/run_airbrawl.h"
#include "window/real_window.h"

namespace {

using namespace std::chrono_literals;
using test::RealWindow;

TEST_F(RealWindow, ASyncTestInTheWindowChangesNoCaptureOfADuelFlownThere) {
    const std::string captures = "850 capture a\n1000 capture b\n1150 capture c\n1300 capture d\n";
    std::ofstream(directory / "watch.txt") << "705 tap f1\n850 capture a\n1000 capture b\n1150 capture c\n"
                                              "1200 tap esc\n1300 capture d\n1350 tap f10\n";
    Spawn({"--no-config", "--sound", "L", "--script", "watch.txt", "--record", "record.txt", "--sync-test", "8"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << test::ReadText(directory / "stderr.txt");
    ASSERT_TRUE(WaitForFile("a.png", 30s));
    Key(id, "keydown", "Up");
    Key(id, "keydown", "r");
    std::this_thread::sleep_for(400ms);
    Key(id, "keyup", "Up");
    Key(id, "key", "Shift_R");
    Key(id, "keyup", "r");
    Key(id, "key", "Shift_L");
    ASSERT_EQ(WaitForExit(40s), 0) << test::ReadText(directory / "stderr.txt");

    std::vector<std::string> replay;
    std::istringstream lines(test::ReadText(directory / "record.txt") + captures);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) replay.push_back(line);
    }
    std::stable_sort(replay.begin(), replay.end(),
                     [](const std::string& a, const std::string& b) { return std::stoull(a) < std::stoull(b); });
    test::RunResult headless = test::RunAirbrawl(replay, {}, std::nullopt, 1600);
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        std::vector<uint8_t> shown = test::ReadBytes(directory / name);
        ASSERT_FALSE(shown.empty()) << name;
        EXPECT_EQ(test::ReadBytes(headless.directory / name), shown) << name;
    }
}

}  // namespace
