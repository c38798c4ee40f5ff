// The pictures of the shell's screens, pixel for pixel, against the data files:
// the intro card's three stages, the menu, the help pages and two battlefields.
#include <gtest/gtest.h>

#include <optional>

#include "e2e/screens_expected.h"
#include "support/run_airbrawl.h"
#include "support/screen_text.h"

namespace {

constexpr int kWidth = 320;
constexpr int kWipeFrames = 80;
// Must agree with the "tap f1" line in kTour, which is plain text the compiler cannot compare.
constexpr uint64_t kF1Frame = 740;

// One run through the screens: intro card, menu, the three help pages, the first battlefield.
const std::vector<std::string> kTour = {
    "1 tap l",
    "100 capture intro-a",
    "300 capture intro-b",
    "500 capture intro-c",
    "660 capture menu",
    "700 tap f5",
    "702 capture help-1",
    "710 tap enter",
    "713 capture help-2",
    "720 tap enter",
    "723 capture help-3",
    "730 tap enter",
    "733 capture menu-again",
    "740 tap f1",
    "820 capture battlefield",
    "830 tap esc",
};

// The tests share one run of the program and only read its captures, so they can run in any order
// or alone.
class Pictures : public ::testing::Test {
protected:
    // Called once, before the suite's first test, so the long script is not replayed for each of
    // them.
    static void SetUpTestSuite() { tour = test::RunAirbrawl(kTour); }
    static test::Capture Read(const std::string& name) { return test::Picture(tour->directory / (name + ".png")); }

    // Rows from `first` to `last` are all colour 0, as the wipe left them.
    static ::testing::AssertionResult RowsEmpty(const test::Capture& capture, int first, int last) {
        // Both ends are included: rows 0 to 1 means two rows.
        for (int y = first; y <= last; y++) {
            for (int x = 0; x < kWidth; x++) {
                if (capture.at(x, y) != 0) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << int(capture.at(x, y));
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Optional because there is no result until SetUpTestSuite has run; Read dereferences it
    // without a check and so must not be called earlier.
    static inline std::optional<test::RunResult> tour;
    const std::vector<uint8_t> font = test::DataFile(3);
};

struct Stage {
    const char* name;
    int cellHeight;
};

TEST_F(Pictures, TheIntroCardShowsItsFiveLinesInThreeStages) {
    // The text and its place stay the same while the cell height goes 25, 12, 8, so one set of
    // checks serves all three stages.
    for (const Stage& stage : {Stage{"intro-a", 25}, Stage{"intro-b", 12}, Stage{"intro-c", 8}}) {
        test::Capture capture = Read(stage.name);
        EXPECT_EQ(test::CellHeight(capture), stage.cellHeight) << stage.name;
        // Indexing may insert the key, which is why the capture is not const; an absent border
        // then fails the comparison.
        EXPECT_EQ(capture.text["border"], "254") << stage.name;
        EXPECT_TRUE(test::ShowsLines(capture.pixels.data(), test::kIntroTop, font.data(), test::kIntroLines))
            << stage.name;
        EXPECT_TRUE(RowsEmpty(capture, 0, 1)) << stage.name;
        // Five lines of 8 rows from row 2 end at row 41.
        EXPECT_TRUE(RowsEmpty(capture, 42, 199)) << stage.name;
    }
}

TEST_F(Pictures, TheMenuAfterItsZoomIsTheTitleAndTheKeysWithTheStartingSettings) {
    // The second capture comes three frames after Enter leaves the last help page. Finding cell
    // height 1 that soon shows that the menu returns without zooming in again.
    for (const char* name : {"menu", "menu-again"}) {
        test::Capture capture = Read(name);
        EXPECT_EQ(test::CellHeight(capture), 1) << name;
        EXPECT_TRUE(test::ShowsTitle(capture)) << name;
        // The gap between the title's last row, 28, and the menu's first, 48.
        EXPECT_TRUE(RowsEmpty(capture, 29, 47)) << name;
        EXPECT_TRUE(RowsEmpty(capture, 192, 199)) << name;
        EXPECT_TRUE(test::ShowsLines(capture.pixels.data(), test::kMenuTop, font.data(),
                                     test::MenuLines("KEYBOARD 1", "KEYBOARD 2", "1 ")))
            << name;
    }
}

TEST_F(Pictures, EachHelpPageReplacesTheMenuLinesUnderTheTitle) {
    // Pages count from 0 in the array but from 1 in the capture names.
    for (int page = 0; page < 3; page++) {
        test::Capture capture = Read("help-" + std::to_string(page + 1));
        EXPECT_TRUE(test::ShowsLines(capture.pixels.data(), test::kMenuTop, font.data(), test::kHelpPages[page]))
            << "page " << page + 1;
        // A page must redraw only the text rows and leave the title and the empty bands alone.
        EXPECT_TRUE(test::ShowsTitle(capture));
        EXPECT_TRUE(RowsEmpty(capture, 29, 47));
        EXPECT_TRUE(RowsEmpty(capture, 192, 199));
        EXPECT_EQ(test::CellHeight(capture), 1);
    }
}

TEST_F(Pictures, F1DrawsTheFirstBattlefieldOnceTheWipeIsOver) {
    // Ties the literal 820 in kTour to the key's frame plus the wipe; taken earlier, the picture
    // could still be part of the wipe.
    static_assert(kF1Frame + kWipeFrames == 820);
    test::ExpectBattlefield(Read("battlefield"), 0);
}

TEST(PicturesAfterF4, F4ThenF1DrawsTheSecondBattlefield) {
    // Needs a run of its own, since F4 changes a setting the shared tour expects at its starting
    // value. The capture again waits 80 frames after F1: 710 + 80 = 790.
    test::RunResult run = test::RunAirbrawl(
        {"1 tap l", "700 tap f4", "702 capture menu", "710 tap f1", "790 capture battlefield", "800 tap esc"});
    const std::vector<uint8_t> font = test::DataFile(3);
    test::Capture menu = test::Picture(run.directory / "menu.png");
    EXPECT_TRUE(test::ShowsLines(menu.pixels.data(), test::kMenuTop, font.data(),
                                 test::MenuLines("KEYBOARD 1", "KEYBOARD 2", "2 ")));
    // The helper counts from 0, so the battlefield the menu calls 2 is index 1.
    test::ExpectBattlefield(test::Picture(run.directory / "battlefield.png"), 1);
}

}  // namespace
