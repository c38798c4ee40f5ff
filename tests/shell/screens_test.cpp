// The shell's screens in time: the intro card, the menu with and without its
// zoom, and the shutdown that leaves the machine as it found it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/bios.h"
#include "pc/exit.h"
#include "shell/screens.h"
#include "shell/shell_fixture.h"
#include "support/screen_text.h"

namespace {

// Fills the screen before a draw, so a drawn pixel that happened to have this value would still
// count as untouched.
constexpr uint8_t kUntouched = 9;
constexpr int kWidth = 320;

class ShellScreens : public test::ShellTest {
protected:
    // Rows from `first` to `last` still hold kUntouched.
    ::testing::AssertionResult RowsUntouched(int first, int last) {
        // Both end rows are included: rows 42 to 199 are offsets 13440 to 63999.
        for (int offset = first * kWidth; offset < (last + 1) * kWidth; offset++) {
            if (Screen()[offset] != kUntouched) {
                return ::testing::AssertionFailure() << "row " << offset / kWidth << " was drawn on";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ShellScreens, TheIntroCardTakes441FramesWhateverIsPressedAndEndsAtCellHeight8) {
    // The taps at frames 50 to 400 all fall while the card is up, which lasts from frame 5 to 445;
    // a key that cut it short would lower the frame count below.
    Start("50 tap esc\n100 tap enter\n200 tap f1\n300 tap space\n400 tap f10\n");
    std::memset(Screen(), kUntouched, pc::kScreenBytes);
    RunToFrame(5);
    ShowIntroCard();
    // Frame 5 itself counts, so 5 to 445 makes the 441 frames.
    EXPECT_EQ(machine().frame(), 5u + 440);
    EXPECT_EQ(machine().vga.crtc(9), 8);
    EXPECT_EQ(machine().vga.overscan(), kBorderColour);
    EXPECT_TRUE(
        test::ShowsLines(Screen(), 2, Font,
                         {"             AIRBRAWL TEAM              ", "                                        ",
                          "                presents                ", "                                        ",
                          "      An Airbrawl Team production       "}));
    // Five text lines of eight rows starting at row 2 fill rows 2 to 41; the two checks cover the
    // rest of the screen on both sides.
    EXPECT_TRUE(RowsUntouched(0, 1));
    EXPECT_TRUE(RowsUntouched(42, 199));
}

TEST_F(ShellScreens, TheMenuZoomsInOverFortySevenFramesAndLeavesItsGapsAlone) {
    Start("", true);
    SetCellHeight(8);
    std::memset(Screen(), kUntouched, pc::kScreenBytes);
    RunToFrame(5);
    ShowMenuScreen(true);
    EXPECT_EQ(machine().frame(), 5u + 46);
    EXPECT_FALSE(machine().inRetrace());
    // Thirty-six frames at height 12, then ten that shrink from 11 to 2, make the 46 that pass
    // after frame 5.
    for (uint64_t frame = 6; frame <= 41; frame++) ASSERT_EQ(Shown(frame).cellHeight, 12) << "frame " << frame;
    // Height 11 belongs to frame 42 and height 2 to frame 51, the frame in which the call returns.
    // The register already holds 1 by then, which is why the next check reads it directly.
    for (int h = 11; h >= 2; h--) EXPECT_EQ(Shown(42 + 11 - h).cellHeight, h);
    EXPECT_EQ(machine().vga.crtc(9), 1);
    EXPECT_EQ(std::memcmp(Screen(), PanelAndTitleImages.TitleImage, kTitleBytes), 0);
    // The gap between the title and the dashes at row 48; the lower dashes fill rows 184 to 191,
    // so the last eight rows stay free too.
    EXPECT_TRUE(RowsUntouched(29, 47));
    EXPECT_TRUE(RowsUntouched(192, 199));
    EXPECT_TRUE(test::ShowsText(Screen(), 0, 48, Font, std::string(40, '-')));
    EXPECT_TRUE(test::ShowsText(Screen(), 0, 184, Font, std::string(40, '-')));
}

TEST_F(ShellScreens, TheMenuWithoutEffectsIsDrawnAfterOneRetraceAndNothingWaits) {
    Start("");
    SetCellHeight(1);
    std::memset(Screen(), kUntouched, pc::kScreenBytes);
    RunToFrame(5);
    ShowMenuScreen(false);
    // Still the frame the call began in, but out of its retrace: no further frame was waited for.
    EXPECT_EQ(machine().frame(), 5u);
    EXPECT_FALSE(machine().inRetrace());
    EXPECT_EQ(machine().vga.crtc(9), 1);
    EXPECT_EQ(machine().vga.overscan(), kBorderColour);
    EXPECT_TRUE(test::ShowsText(Screen(), 0, 136, Font, "      F10 - Exit to dos                 "));
    EXPECT_TRUE(RowsUntouched(29, 47));
}

TEST_F(ShellScreens, ShutdownLeavesEightyByTwentyFiveTextAndTheBiosKeyboardHandler) {
    Boot("1 tap l\n700 tap f10\n");
    // Read before the program runs, so it is the handler that shutdown has to put back.
    pc::InterruptHandler bios = machine().vector(9);
    // No expected exit code, so a RunProgram that returns without throwing fails the check.
    int exitCode = -1;
    try {
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        exitCode = exit.code;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(machine().vga.mode(), 3);
    EXPECT_EQ(machine().vga.textRows(), 25);
    EXPECT_EQ(machine().vector(9), bios);
}

}  // namespace
