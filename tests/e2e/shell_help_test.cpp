// The help pages in the real program: only the release of Enter turns a page,
// and every other key, Escape and the function keys included, is ignored.
#include <gtest/gtest.h>

#include "e2e/screens_expected.h"
#include "support/run_airbrawl.h"
#include "support/screen_text.h"

namespace {

TEST(HelpPages, OnlyTheReleaseOfEnterTurnsAPageAndOtherKeysAreIgnored) {
    // The ignored keys come first, and page 1 must survive them. Enter then goes down at 730 and
    // stays down for 50 frames; the "held" capture stands before the release at 780, so it proves
    // that neither the press nor a long hold turns the page, and "released" shows page 2 one frame
    // later.
    test::RunResult run = test::RunAirbrawl({
        "1 tap l",
        "700 tap f5",
        "705 tap esc",
        "707 tap f1",
        "709 tap f2",
        "711 tap f3",
        "713 tap f4",
        "715 tap f10",
        "717 tap f5",
        "719 tap space",
        "725 capture after-keys",
        "730 down enter",
        "780 capture held",
        "780 up enter",
        "781 capture released",
        "790 tap enter",
        "792 capture page-3",
        "800 tap enter",
        "802 capture menu",
        "850 tap f10",
    });
    // F10 did nothing on the help page at 715, yet from the menu at 850 it must end the program
    // normally.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> font = test::DataFile(3);
    struct Shown {
        const char* capture;
        // A reference, so the lines must outlive the loop; that is why the menu's lines are first
        // stored in a local variable.
        const std::vector<std::string>& lines;
    };
    const std::vector<std::string> menu = test::MenuLines("KEYBOARD 1", "KEYBOARD 2", "1 ");
    for (const Shown& shown :
         {Shown{"after-keys", test::kHelpPage1}, Shown{"held", test::kHelpPage1}, Shown{"released", test::kHelpPage2},
          Shown{"page-3", test::kHelpPage3}, Shown{"menu", menu}}) {
        test::Capture capture = test::Picture(run.directory / (std::string(shown.capture) + ".png"));
        EXPECT_TRUE(test::ShowsLines(capture.pixels.data(), test::kMenuTop, font.data(), shown.lines)) << shown.capture;
        // Still 1 on each page and back on the menu: turning pages starts no zoom.
        EXPECT_EQ(test::CellHeight(capture), 1) << shown.capture;
    }
}

}  // namespace
