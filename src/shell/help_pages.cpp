/*
 * Shows three pages of fixed text in turn, each until Enter is pressed and let go. DrawPage has a
 * table of lines framed, stamps the "[CR]" prompt into the result and draws it. The last page is
 * left on the screen, so the caller has to draw its own again, as MainMenuPass does with
 * ShowMenuScreen(false).
 */
#include <cstring>

#include "input/keys.h"
#include "screen/text.h"
#include "screen/vga_services.h"
#include "shell/screens.h"

namespace {

constexpr PageLine kRules[] = {
    {1, 0, "Airbrawl is an extremely simple game"},
    {2, 0, "requiring only fast reflexes and a big"},
    {3, 0, "sense of humor. In Airbrawl, two"},
    {4, 0, "players fight against eachother with"},
    {5, 0, "tiny choppers equipped with small guns."},
    {7, 0, "There is a total of 50 screens in where"},
    {8, 0, "you can have your battle."},
    {10, 0, "Both choppers burn a lot of fuel all the"},
    {11, 0, "time. Therefore you have to refuel by"},
    {12, 0, "landing the chopper into the landing pad"},
    {13, 0, "which has small flashing lights."},
    {15, 0, "The first player to score ten drops is"},
    {16, 0, "the winner."},
};

constexpr PageLine kControls[] = {
    {1, 0, "The game supports two different keyboard"},
    {2, 0, "controls and one joystick."},
    {4, 0, "Keyboard 1: Up Arrow, Down Arrow, Left"},
    {5, 12, "Arrow and Right Arrow to fly"},
    {6, 12, "and right shift to fire."},
    {7, 0, "Keyboard 2: R, F, D and G to fly and"},
    {8, 12, "left shift to fire."},
    {9, 0, "Joystick..: Stick to fly and either"},
    {10, 12, "button to fire."},
    {12, 0, "Esc aborts the ferocius fight."},
};

constexpr PageLine kCredits[] = {
    {1, 0, "Code, graphics, music: Airbrawl Team"},
    {2, 0, "Chopper 1 redrawn by.: Airbrawl Team"},
    {3, 0, "Chopper 2 redrawn by.: Airbrawl Team"},
    {4, 0, "Module player........: libxmp authors"},
    {6, 0, "Warning! Do not take this game too"},
    {7, 0, "seriously. This is a game made by just a"},
    {8, 0, "musician... In this category, it is"},
    {9, 0, "quite an achievement. Do not worry about"},
    {10, 0, "little details like bugs or design, just"},
    {11, 0, "enjoy the fun a two-player air combat"},
    {12, 0, "provides you :)"},
};

constexpr int kContinueLine = 16;
// The prompt's four characters take columns 36 to 39, the end of a 40-character line.
constexpr int kContinueColumn = 36;

template <size_t N>
void DrawPage(const PageLine (&text)[N]) {
    FramedPage lines = BuildFramedPage(text, N);
    // Four bytes leave out the literal's closing zero, which would otherwise go into the row.
    std::memcpy(lines[kContinueLine].data() + kContinueColumn, "[CR]", 4);
    DrawFramedPage(lines);
}

}  // namespace

void WaitForEnter() {
    while (!KeyHeld(pc::scan::kEnter)) {
    }
    // Without waiting for the release, one press would run through all the pages, since the next
    // wait would find Enter still down.
    while (KeyHeld(pc::scan::kEnter)) {
    }
}

void ShowHelpPages() {
    WaitRetrace();
    SetBorderColour(kBorderColour);
    DrawPage(kRules);
    WaitForEnter();
    DrawPage(kControls);
    WaitForEnter();
    DrawPage(kCredits);
    WaitForEnter();
}
