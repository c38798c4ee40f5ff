/*
 * Turns the built data files and hand-written text into the screens the end-to-end tests expect. A
 * test reads a capture through Picture, which guarantees full-size buffers, then passes it to
 * checks that index those buffers without bounds tests of their own. Expected pixels are looked up
 * in the data files during the call, so a changed picture needs no edit here, while menu and help
 * texts are literal 40-column lines that must follow the program's. Calls share no changing state:
 * the text tables are constants and the data files are read afresh.
 */
#pragma once
// What the shell's screens must show, written out as a player reads them, and
// the built data files the pictures come from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_airbrawl.h"

namespace test {

// 8 rows of 320 pixels, which is why ExpectBattlefield switches from panel to tiles at row 8.
constexpr int kPanelFileBytes = 2560;  // airbrawl.001 holds the panel, then the title
// 29 rows of 320 pixels.
constexpr int kTitleFileBytes = 9280;
// Eighteen lines of 8 rows fill rows 48 to 191, so the tests expect rows 192 to 199 to be empty.
constexpr int kMenuTop = 48;  // the menu's and the help pages' first text row
constexpr int kIntroTop = 2;

inline std::vector<uint8_t> DataFile(int number) {
    // The name has room for one digit only: 3 gives airbrawl.003, but 10 would give airbrawl.0010.
    return ReadBytes(std::filesystem::path(AIRBRAWL_DATA_DIR) / ("airbrawl.00" + std::to_string(number)));
}

// A capture of mode 13h; a missing or odd one fails the test and reads as all colour 0.
inline Capture Picture(const std::filesystem::path& path) {
    Capture capture = ReadCapture(path);
    if (capture.width != 320 || capture.height != 200 || capture.pixels.size() != 64000 ||
        capture.palette.size() != 768) {
        // ADD_FAILURE lets the function go on to return a value; the ASSERT macros work only in
        // functions that return void. The refill below then keeps the callers' indexing within
        // bounds.
        ADD_FAILURE() << path << " is not a 320 x 200 capture";
        capture.width = 320;
        capture.height = 200;
        capture.pixels.assign(64000, 0);
        capture.palette.assign(768, 0);
    }
    return capture;
}

inline int CellHeight(const Capture& capture) {
    // A capture without the key gives -1, which matches no real height, so the caller's comparison
    // fails instead of throwing.
    auto found = capture.text.find("cell-height");
    return found == capture.text.end() ? -1 : std::stoi(found->second);
}

// A palette file's 6-bit components as a capture shows them in 8 bits.
inline uint8_t EightBit(uint8_t component) { return static_cast<uint8_t>((component << 2) | (component >> 4)); }

// The title picture on rows 0 to 28, as airbrawl.001 holds it after the panel.
inline ::testing::AssertionResult ShowsTitle(const Capture& capture) {
    const std::vector<uint8_t> pictures = DataFile(1);
    // The title starts at row 0, so i is also the capture's own pixel index; only the file side
    // needs the panel skipped.
    for (int i = 0; i < kTitleFileBytes; i++) {
        if (capture.pixels[i] != pictures[kPanelFileBytes + i]) {
            return ::testing::AssertionFailure() << "title pixel (" << i % 320 << ", " << i / 320 << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Battlefield n's tiles from the sprite sheet under the panel, in the palette file's colours.
inline void ExpectBattlefield(const Capture& capture, int n) {
    const std::vector<uint8_t> sprites = DataFile(0), pictures = DataFile(1), palette = DataFile(2),
                               battlefields = DataFile(4);
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            // A battlefield is 20 x 12 tile numbers, 240 bytes, and a tile is 16 x 16 pixels, 256
            // bytes. For n = 1 and pixel (37, 50): row 2, column 2 gives battlefields[240 + 40 +
            // 2]; inside that tile, row 10, column 5 adds 165 to its number times 256.
            uint8_t want =
                y < 8 ? pictures[y * 320 + x]
                      : sprites[battlefields[n * 240 + (y - 8) / 16 * 20 + x / 16] * 256 + (y - 8) % 16 * 16 + x % 16];
            // The first wrong pixel leaves this helper, which avoids thousands of failure lines,
            // but the calling test carries on after it.
            ASSERT_EQ(capture.at(x, y), want) << "battlefield " << n + 1 << ", pixel (" << x << ", " << y << ")";
        }
    }
    // Copying the top two bits into the bottom makes full brightness exact: 63 becomes 252 | 3 =
    // 255, and 32 becomes 130.
    for (int i = 0; i < 768; i++) ASSERT_EQ(capture.palette[i], EightBit(palette[i])) << "palette byte " << i;
}

const std::vector<std::string> kIntroLines = {
    "             AIRBRAWL TEAM              ", "                                        ",
    "                presents                ", "                                        ",
    "      An Airbrawl Team production       ",
};

// The menu with its three fields filled in: two scheme names of 10 characters, a battlefield of 2.
inline std::vector<std::string> MenuLines(const std::string& player1, const std::string& player2,
                                          const std::string& battlefield) {
    const std::string blank(40, ' ');
    std::vector<std::string> lines(18, blank);
    lines[0] = lines[17] = std::string(40, '-');
    lines[6] = "       F1 - Start game                  ";
    lines[7] = "       F2 - Player 1: " + player1 + "        ";
    lines[8] = "       F3 - Player 2: " + player2 + "        ";
    lines[9] = "       F4 - Battle field: " + battlefield + "            ";
    lines[10] = "       F5 - Help & Credits              ";
    lines[11] = "      F10 - Exit to dos                 ";
    return lines;
}

const std::vector<std::string> kHelpPage1 = {
    "----------------------------------------", "Airbrawl is an extremely simple game    ",
    "requiring only fast reflexes and a big  ", "sense of humor. In Airbrawl, two        ",
    "players fight against eachother with    ", "tiny choppers equipped with small guns. ",
    "                                        ", "There is a total of 50 screens in where ",
    "you can have your battle.               ", "                                        ",
    "Both choppers burn a lot of fuel all the", "time. Therefore you have to refuel by   ",
    "landing the chopper into the landing pad", "which has small flashing lights.        ",
    "                                        ", "The first player to score ten drops is  ",
    "the winner.                         [CR]", "----------------------------------------",
};

const std::vector<std::string> kHelpPage2 = {
    "----------------------------------------", "The game supports two different keyboard",
    "controls and one joystick.              ", "                                        ",
    "Keyboard 1: Up Arrow, Down Arrow, Left  ", "            Arrow and Right Arrow to fly",
    "            and right shift to fire.    ", "Keyboard 2: R, F, D and G to fly and    ",
    "            left shift to fire.         ", "Joystick..: Stick to fly and either     ",
    "            button to fire.             ", "                                        ",
    "Esc aborts the ferocius fight.          ", "                                        ",
    "                                        ", "                                        ",
    "                                    [CR]", "----------------------------------------",
};

const std::vector<std::string> kHelpPage3 = {
    "----------------------------------------", "Code, graphics, music: Airbrawl Team    ",
    "Chopper 1 redrawn by.: Airbrawl Team    ", "Chopper 2 redrawn by.: Airbrawl Team    ",
    "Module player........: libxmp authors   ", "                                        ",
    "Warning! Do not take this game too      ", "seriously. This is a game made by just a",
    "musician... In this category, it is     ", "quite an achievement. Do not worry about",
    "little details like bugs or design, just", "enjoy the fun a two-player air combat   ",
    "provides you :)                         ", "                                        ",
    "                                        ", "                                        ",
    "                                    [CR]", "----------------------------------------",
};

// These are copies, made when the program starts, so the array must stay below the three pages:
// within one source file such constants are built in the order they are written.
const std::vector<std::string> kHelpPages[] = {kHelpPage1, kHelpPage2, kHelpPage3};

}  // namespace test
