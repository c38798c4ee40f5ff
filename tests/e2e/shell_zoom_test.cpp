// The cell height frame by frame, from the intro card's first stage to the end
// of the program: the card's three stages, the menu's zoom-in and F10's zoom-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/screens_expected.h"
#include "support/run_airbrawl.h"

namespace {

constexpr int kLastFrame = 1000;
constexpr int kF10Frame = 900;

using Runs = std::vector<std::pair<int, int>>;  // cell height, frames in a row

// 1 + 141 frames a stage, one zoom step a frame; the last stage holds through the wipe
// (80) and the menu's first retrace; the menu holds 12 for 35 frames and its retrace.
Runs ExpectedRuns(int menuFrames) {
    Runs runs = {{25, 142}};
    for (int h = 24; h >= 13; h--) runs.push_back({h, 1});
    runs.push_back({12, 142});
    for (int h = 11; h >= 9; h--) runs.push_back({h, 1});
    runs.push_back({8, 141 + 80 + 1});
    runs.push_back({12, 36});
    for (int h = 11; h >= 2; h--) runs.push_back({h, 1});
    runs.push_back({1, menuFrames});
    for (int h = 2; h <= 11; h++) runs.push_back({h, 1});
    runs.push_back({12, 80});  // the final wipe's frames; the program ends before the next is shown
    return runs;
}

TEST(ShellZoom, TheCellHeightFollowsTheIntroCardTheMenuAndTheShutdownFrameByFrame) {
    std::vector<std::string> script = {"0 capture f0", "1 tap l"};
    for (int f = 1; f <= kLastFrame; f++) {
        script.push_back(std::to_string(f) + " capture f" + std::to_string(f));
        if (f == kF10Frame) script.push_back(std::to_string(f) + " tap f10");
    }
    test::RunResult run = test::RunAirbrawl(script);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Runs runs;
    int first25 = -1, firstMenu = -1, lastShown = -1;
    for (int f = 0; f <= kLastFrame; f++) {
        std::filesystem::path path = run.directory / ("f" + std::to_string(f) + ".png");
        if (!std::filesystem::exists(path)) continue;  // text mode before the graphics, nothing after the end
        int h = test::CellHeight(test::ReadCapture(path));
        lastShown = f;
        if (first25 < 0 && h != 25) continue;  // the BIOS's 41h while the opening wipe runs
        if (first25 < 0) first25 = f;
        if (runs.empty() || runs.back().first != h) runs.push_back({h, 0});
        runs.back().second++;
        if (h == 1 && firstMenu < 0) firstMenu = f;
    }
    ASSERT_GE(firstMenu, 0) << "the menu never zoomed in";
    // F10 acts in its own frame: 1 is set again after that retrace and 2 shows a frame later.
    EXPECT_EQ(runs, ExpectedRuns(kF10Frame + 2 - firstMenu));
    EXPECT_EQ(lastShown, kF10Frame + 2 + 10 + 79) << "zoom-out, then the wipe's 80 frames, then text mode";
}

}  // namespace
