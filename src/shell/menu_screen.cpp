/*
 * Draws the main menu and redraws its changing fields. ShowMenuScreen copies the title picture
 * first, because the texts lie on top of it, then the fixed lines, the scheme names and the
 * battlefield number. The last two can also be redrawn alone after a key changes them.
 */
#include <cstring>

#include "data/files.h"
#include "duel/state.h"
#include "screen/text.h"
#include "screen/vga_services.h"
#include "shell/program.h"
#include "shell/screens.h"

namespace {

// Indexed by SchemeNumber. Each name has 10 characters, so a new one covers the old.
const char* const kControlSchemeNames[] = {"KEYBOARD 1", "KEYBOARD 2", "JOYSTICK  "};

constexpr int kTitleWaitFrames = 35;
constexpr uint8_t kStretchedCellHeight = 12;
constexpr uint16_t kBattlefieldX = 208;
constexpr uint8_t kBattlefieldY = 120;

constexpr PageLine kMenuText[] = {
    {6, 7, "F1 - Start game"},    {7, 7, "F2 - Player 1:"},       {8, 7, "F3 - Player 2:"},
    {9, 7, "F4 - Battle field:"}, {10, 7, "F5 - Help & Credits"}, {11, 6, "F10 - Exit to dos"},
};

const FramedPage MenuLines = BuildFramedPage(kMenuText, std::size(kMenuText));

}  // namespace

void ShowMenuScreen(bool withEffects) {
    WaitRetrace();
    SetBorderColour(kBorderColour);
    if (withEffects) SetCellHeight(kStretchedCellHeight);
    std::memcpy(Screen(), PanelAndTitleImages.TitleImage, kTitleBytes);
    DrawFramedPage(MenuLines);
    DrawSchemeName(1);
    DrawSchemeName(2);
    DrawBattlefieldNumber();
    if (!withEffects) return;
    for (int i = 0; i < kTitleWaitFrames; i++) WaitRetrace();
    // After 35 still frames the height falls from 11 to 1, one step a frame; the music waits for
    // the end.
    for (uint8_t h = kStretchedCellHeight - 1; h >= 1; h--) {
        WaitRetrace();
        SetCellHeight(h);
    }
    StartTitleMusic();
}

const char* ControlSchemeName(ControlScheme scheme) { return kControlSchemeNames[SchemeNumber(scheme)]; }

// Here player is 1 or 2, while Choppers counts from 0.
void DrawSchemeName(int player) {
    DrawText(kSchemeFieldX, kSchemeFieldY[player - 1], ControlSchemeName(Duel.Choppers[player - 1].Scheme), kTextColour,
             1);
}

// A one-digit number gets a blank after it, covering the second digit of the last.
void DrawBattlefieldNumber() {
    // Index 6 gives "7 " and index 49 gives "50"; the remainder keeps it to two digits.
    int number = (Shell.BattlefieldNumber + 1) % 100;  // 1..50
    char* text = Shell.BattlefieldText;
    text[0] = static_cast<char>('0' + (number < 10 ? number : number / 10));
    text[1] = number < 10 ? ' ' : static_cast<char>('0' + number % 10);
    text[2] = 0;
    DrawText(kBattlefieldX, kBattlefieldY, Shell.BattlefieldText, kTextColour, 1);
}
