#pragma once
// The shell's screens in mode 13h: the menu, the intro card and the help pages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/controls.h"

constexpr int kLineCharacters = 40;  // a text line fills the 320-pixel row
constexpr int kPageLines = 18;
constexpr uint8_t kPageTop = 48;  // the menu's and the help pages' first row

// A line of exactly 40 characters, in place: no heap block, whose address would differ from one
// process to the next, is read across a wait.
using TextRow = std::array<char, kLineCharacters>;
// `text` after `fromColumn` blanks, blank-padded.
TextRow TextLine(int fromColumn, std::string_view text);
inline std::string_view RowText(const TextRow& row) { return {row.data(), row.size()}; }

// One line of a page: its number (0..17), its leading blanks and its text.
struct PageLine {
    int line;
    int fromColumn;
    const char* text;
};
using FramedPage = std::array<TextRow, kPageLines>;
FramedPage BuildFramedPage(const PageLine* text, size_t count);
void DrawFramedPage(const FramedPage& lines);

// The menu's name of a scheme, padded to the field's 10 characters, drawn at
// kSchemeFieldX and the player's kSchemeFieldY.
const char* ControlSchemeName(ControlScheme scheme);
constexpr uint16_t kSchemeFieldX = 176;
constexpr uint8_t kSchemeFieldY[2] = {104, 112};  // player 1's, player 2's

void ShowMenuScreen(bool withEffects);
void DrawSchemeName(int player);  // player 1 or 2
void DrawBattlefieldNumber();
void StartTitleMusic();

void ShowIntroCard();
void ShowHelpPages();
void WaitForEnter();
