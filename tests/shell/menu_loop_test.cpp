// The main menu loop: which key acts, when, and what the fields show after.
#include <gtest/gtest.h>

#include <string>

#include "shell/screens.h"
#include "shell/shell_fixture.h"
#include "support/screen_text.h"

namespace {

using enum ControlScheme;

constexpr int kSchemeX = 176;
// Players count from 1, so entry 0 only fills the place.
constexpr int kSchemeY[] = {0, 104, 112};  // by player
constexpr int kBattlefieldX = 208;
constexpr int kBattlefieldY = 120;

struct Cycle {
    ControlScheme scheme, other, next;
};

TEST(ControlSchemeCycle, EachPlayerAlternatesBetweenTheTwoSchemesTheOtherIsNotUsing) {
    // All six pairs of different schemes. Each row keeps `other` fixed and goes there and back, as
    // the next scheme is always the third one, which neither player has.
    const Cycle cycles[] = {{Keyboard1, Keyboard2, Joystick}, {Joystick, Keyboard2, Keyboard1},
                            {Keyboard2, Keyboard1, Joystick}, {Joystick, Keyboard1, Keyboard2},
                            {Keyboard1, Joystick, Keyboard2}, {Keyboard2, Joystick, Keyboard1}};
    for (const Cycle& c : cycles) {
        EXPECT_EQ(NextControlScheme(c.scheme, c.other), c.next)
            << int(SchemeNumber(c.scheme)) << " beside " << int(SchemeNumber(c.other));
    }
}

// Tests script keys by frame, run the loop up to a frame, then look at the screens shown on the
// way.
class MenuLoop : public test::ShellTest {
protected:
    ::testing::AssertionResult SchemeShown(uint64_t frame, int player, const char* name) {
        return test::ShowsText(Shown(frame).screen.data(), kSchemeX, kSchemeY[player], Font, name);
    }
};

struct SchemeCase {
    const char* key;
    int player;  // whose scheme the key changes
    ControlScheme own, other;
    // Names are ten characters wide, with JOYSTICK padded by two spaces, so a leftover end of a
    // longer name would fail the check.
    const char *before, *first, *second, *otherName;
};

TEST_F(MenuLoop, F2AndF3CycleTheirPlayersSchemeAndRedrawItsName) {
    const SchemeCase cases[] = {
        {"f2", 1, Keyboard1, Keyboard2, "KEYBOARD 1", "JOYSTICK  ", "KEYBOARD 1", "KEYBOARD 2"},
        {"f3", 2, Keyboard2, Keyboard1, "KEYBOARD 2", "JOYSTICK  ", "KEYBOARD 2", "KEYBOARD 1"},
        {"f2", 1, Joystick, Keyboard1, "JOYSTICK  ", "KEYBOARD 2", "JOYSTICK  ", "KEYBOARD 1"},
        {"f3", 2, Keyboard1, Joystick, "KEYBOARD 1", "KEYBOARD 2", "KEYBOARD 1", "JOYSTICK  "},
    };
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + c.before);
        Start("10 tap " + std::string(c.key) + "\n20 tap " + c.key + "\n");
        // The player's own entry is at player - 1 and the other's at 2 - player: 0 and 1 for
        // player 1, 1 and 0 for player 2. Both are set before the menu is drawn, so that its first
        // picture shows them.
        Duel.Choppers[c.player - 1].Scheme = c.own;
        Duel.Choppers[2 - c.player].Scheme = c.other;
        ShowMenuScreen(false);
        // False means that the loop was still running at frame 30. Frame 5 comes before the first
        // tap, and 12 and 22 come two frames after each tap.
        EXPECT_FALSE(RunMenuUntil(30));
        EXPECT_TRUE(SchemeShown(5, c.player, c.before));
        EXPECT_TRUE(SchemeShown(12, c.player, c.first));
        EXPECT_TRUE(SchemeShown(22, c.player, c.second));
        EXPECT_TRUE(SchemeShown(22, 3 - c.player, c.otherName));
        // Two changes lead back to the starting scheme, and the other player's was never touched.
        EXPECT_EQ(Duel.Choppers[c.player - 1].Scheme, c.own);
        EXPECT_EQ(Duel.Choppers[2 - c.player].Scheme, c.other);
    }
}

// The number is kept from 0 but shown from 1, so 49 reads as 50 and steps to 0, shown as 1.
struct BattlefieldCase {
    uint8_t number, next;
    const char *before, *after;
};

TEST_F(MenuLoop, F4StepsTheBattlefieldAndFiftyWrapsToOne) {
    // The padded "1 " checks that the second digit of 50 is wiped, and the step from 9 to 10 that
    // a second digit appears.
    const BattlefieldCase cases[] = {{49, 0, "50", "1 "}, {0, 1, "1 ", "2 "}, {8, 9, "9 ", "10"}, {9, 10, "10", "11"}};
    for (const BattlefieldCase& c : cases) {
        Start("10 tap f4\n");
        Shell.BattlefieldNumber = c.number;
        ShowMenuScreen(false);
        EXPECT_FALSE(RunMenuUntil(20));
        EXPECT_EQ(Shell.BattlefieldNumber, c.next);
        EXPECT_TRUE(test::ShowsText(Shown(5).screen.data(), kBattlefieldX, kBattlefieldY, Font, c.before));
        EXPECT_TRUE(test::ShowsText(Shown(12).screen.data(), kBattlefieldX, kBattlefieldY, Font, c.after));
    }
}

TEST_F(MenuLoop, AHeldF2ChangesNothingUntilItIsLetGo) {
    Start("10 down f2\n60 up f2\n");
    ShowMenuScreen(false);
    EXPECT_FALSE(RunMenuUntil(70));
    // Frame 60, where the key goes up, still shows the old name. The new one is there a frame
    // later.
    for (uint64_t frame = 11; frame <= 60; frame++) ASSERT_TRUE(SchemeShown(frame, 1, "KEYBOARD 1")) << frame;
    EXPECT_TRUE(SchemeShown(61, 1, "JOYSTICK  "));
}

struct ExitCase {
    const char* f10;
    bool ends;
};

TEST_F(MenuLoop, F10PressedDuringAHeldF2CountsOnlyIfStillHeldAfterTheChange) {
    // F2 is held from frame 10 to 60, and the change waits for its release. An F10 tapped within
    // that time leaves no trace, while one still down at 60 ends the loop.
    const ExitCase cases[] = {{"20 down f10\n30 up f10\n", false}, {"20 down f10\n", true}};
    for (const ExitCase& c : cases) {
        Start(std::string("10 down f2\n") + c.f10 + "60 up f2\n");
        EXPECT_EQ(RunMenuUntil(100), c.ends) << c.f10;
        EXPECT_EQ(Duel.Choppers[0].Scheme, Joystick);
        if (c.ends) {
            EXPECT_EQ(machine().frame(), 60u) << "the pass that changed the scheme ends the loop";
        }
    }
}

struct OrderCase {
    const char *acting, *later;  // `later` comes after `acting` in the loop's order
    ControlScheme player1, player2;
    uint8_t battlefield;
};

// With F10 held the loop ends after the pass, so a second key acting in it would show.
TEST_F(MenuLoop, OnlyTheFirstHeldKeyOfAPassActs) {
    // Each row expects the change of `acting` alone, starting from Keyboard1, Keyboard2 and
    // battlefield 0.
    const OrderCase cases[] = {{"f2", "f3", Joystick, Keyboard2, 0},
                               {"f2", "f4", Joystick, Keyboard2, 0},
                               {"f3", "f4", Keyboard1, Joystick, 0}};
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.acting) + " with " + c.later);
        // Both keys go down on frame 10, with `later` written first, so the script's order does
        // not favour `acting`. At frame 20 `acting` is let go with F10 down, and the loop ends
        // while `later` is still held.
        Start(std::string("10 down ") + c.later + "\n10 down " + c.acting + "\n15 down f10\n20 up " + c.acting +
              "\n30 up " + c.later + "\n");
        EXPECT_TRUE(RunMenuUntil(40));
        EXPECT_EQ(machine().frame(), 20u);
        EXPECT_EQ(Duel.Choppers[0].Scheme, c.player1);
        EXPECT_EQ(Duel.Choppers[1].Scheme, c.player2);
        EXPECT_EQ(Shell.BattlefieldNumber, c.battlefield);
    }
}

TEST_F(MenuLoop, F2AndF3HeldTogetherChangeEachOnItsOwnRelease) {
    Start("10 down f2\n10 down f3\n20 up f2\n30 up f3\n");
    ShowMenuScreen(false);
    EXPECT_FALSE(RunMenuUntil(40));
    EXPECT_TRUE(SchemeShown(21, 1, "JOYSTICK  "));
    EXPECT_TRUE(SchemeShown(21, 2, "KEYBOARD 2"));
    // Player 1 has Joystick by now, so player 2 goes from Keyboard2 to Keyboard1. Had F3 acted
    // first, it would have taken Joystick.
    EXPECT_TRUE(SchemeShown(31, 2, "KEYBOARD 1"));
}

TEST_F(MenuLoop, HelpPagesComeBeforeADuelAndKeysLetGoMeanwhileAreForgotten) {
    Start("10 down f5\n10 down f1\n10 down f2\n15 up f2\n20 tap enter\n30 tap enter\n40 tap enter\n");
    // Brings the machine to the frame where all three keys go down, so that the single pass below
    // starts with them held.
    RunToFrame(10);
    EXPECT_FALSE(MainMenuPass());
    EXPECT_EQ(machine().frame(), 41u) << "the pass ends with the menu drawn after the third Enter";
    EXPECT_TRUE(KeyHeld(pc::scan::kF1)) << "a duel would follow in the next pass";
    // F2 was let go at frame 15, while the help pages were up, so its release changes no scheme.
    EXPECT_EQ(Duel.Choppers[0].Scheme, Keyboard1);
    EXPECT_TRUE(test::ShowsText(Screen(), 0, 96, Font, "       F1 - Start game                  "));
}

}  // namespace
