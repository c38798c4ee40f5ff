#include "screen/text.h"
#include "screen/vga_services.h"
#include "shell/screens.h"

namespace {

constexpr int kStageFrames = 141;
constexpr uint8_t kFirstCellHeight = 25;   // only the maker's name in view
constexpr uint8_t kSecondCellHeight = 12;  // lines 0 to 2
constexpr uint8_t kLastCellHeight = 8;     // all five lines
constexpr uint8_t kIntroTop = 2;

// The card's lines, made once before the program runs.
const TextRow IntroLines[5] = {TextLine(13, "AIRBRAWL TEAM"), TextLine(0, ""), TextLine(16, "presents"),
                               TextLine(0, ""), TextLine(6, "An Airbrawl Team production")};

void Hold() {
    for (int i = 0; i < kStageFrames; i++) WaitRetrace();
}

void ZoomDownTo(uint8_t from, uint8_t to) {
    for (uint8_t h = from; h >= to; h--) {
        WaitRetrace();
        SetCellHeight(h);
    }
}

}  // namespace

// 441 frames in three stages; no key shortens it.
void ShowIntroCard() {
    WaitRetrace();
    SetBorderColour(kBorderColour);
    SetCellHeight(kFirstCellHeight);
    for (int i = 0; i < 5; i++) DrawText(0, kIntroTop + 8 * i, RowText(IntroLines[i]), kTextColour, 1);
    Hold();
    ZoomDownTo(kFirstCellHeight - 1, kSecondCellHeight);
    Hold();
    ZoomDownTo(kSecondCellHeight - 1, kLastCellHeight);
    Hold();
}
