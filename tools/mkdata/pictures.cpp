// A picture source is a legend ("colour C N", or "colour C A..B" counting
// colours for rows of cells) and then "picture" followed by its rows, each
// 320 characters.
#include "pictures.h"

#include <array>
#include <string>

#include "colours.h"
#include "legend.h"
#include "source.h"

namespace mkdata {

// The pixels run row by row from the top, one palette entry a byte. rowLine[y] is the source line
// that gave row y, so a later check can point at it, and used[c] tells whether entry c occurs
// anywhere in the picture.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<int> rowLine;
    std::array<bool, kPaletteSize> used{};
};

// Rows are turned into entries as they are read, with the legend as it stands then, so a row can
// only use colours given above it. Reading goes on after the last row to catch surplus lines.
// Legend lines are still taken there.
static Picture ReadPicture(const Source& source, int height) {
    Picture picture;
    picture.pixels.resize(kPictureWidth * height);
    Legend legend;
    legend.countingAllowed = true;
    Cursor cursor{&source};
    SourceLine line;
    bool drawn = false;
    while (NextDirective(cursor, line)) {
        if (ReadLegendLine(source, line, legend)) continue;
        // Only `height` rows are taken raw, so a ninth row of an 8-row picture comes back as a
        // directive and ends up here, as does a second "picture".
        if (drawn) Fail(source, line.number, "more than " + std::to_string(height) + " rows");
        if (line.text != "picture") Fail(source, line.number, "expected \"colour C N\" or \"picture\"");
        for (int y = 0; y < height; y++) {
            const SourceLine& row = NextRow(cursor, line, y, height);
            ReadPixelRow(source, row, legend, kPictureWidth, &picture.pixels[y * kPictureWidth]);
            picture.rowLine.push_back(row.number);
        }
        drawn = true;
    }
    // No line is to blame for something never given, so the end of the file is named.
    if (!drawn) Fail(source, LastLine(source), "no \"picture\" in the file");
    for (uint8_t colour : picture.pixels) picture.used[colour] = true;
    return picture;
}

// The message counts from 1 within the group: were `first` 40, a missing entry 42 would be told as
// number 3. An absent colour has no line of its own, so the picture's first row is named.
static void CheckAllPresent(const Source& source, const Picture& panel, int first, int count, const char* what) {
    for (int colour = first; colour < first + count; colour++) {
        if (!panel.used[colour]) {
            Fail(source, panel.rowLine[0],
                 std::string(what) + " " + std::to_string(colour - first + 1) + " (entry " + std::to_string(colour) +
                     ") is not drawn");
        }
    }
}

// The game lights the panel by changing these entries: each must be there.
static void CheckPanel(const Source& source, const Picture& panel) {
    CheckAllPresent(source, panel, kPlayer1GaugeFirst, kGaugeCells, "player 1's fuel cell");
    CheckAllPresent(source, panel, kPlayer2GaugeFirst, kGaugeCells, "player 2's fuel cell");
    CheckAllPresent(source, panel, kPlayer1LampFirst, kScoreLamps, "player 1's score lamp");
    CheckAllPresent(source, panel, kPlayer2LampFirst, kScoreLamps, "player 2's score lamp");
}

// The title shows in steady colours: none of those the duel changes.
static void CheckTitle(const Source& source, const Picture& title) {
    for (int y = 0; y < kTitleHeight; y++) {
        for (int x = 0; x < kPictureWidth; x++) {
            int colour = title.pixels[y * kPictureWidth + x];
            if (IsReserved(colour) || colour == kPadLight) {
                Fail(source, title.rowLine[y],
                     "column " + std::to_string(x) + ": entry " + std::to_string(colour) +
                         " changes during the duel (32..127, 132)");
            }
        }
    }
}

// Both files are read before either is parsed, so a missing title is told before a mistake in the
// panel. Every fault throws, so bytes come back only when both pictures pass.
std::vector<uint8_t> CompilePictures(const std::filesystem::path& panelPath, const std::filesystem::path& titlePath) {
    Source panelSource = ReadSource(panelPath);
    Source titleSource = ReadSource(titlePath);
    Picture panel = ReadPicture(panelSource, kPanelHeight);
    Picture title = ReadPicture(titleSource, kTitleHeight);
    CheckPanel(panelSource, panel);
    CheckTitle(titleSource, title);
    // The panel takes 320 * 8 = 2560 bytes, so the title starts at byte 2560 and the whole is 320
    // * 37 = 11840 bytes.
    std::vector<uint8_t> bytes = panel.pixels;
    bytes.insert(bytes.end(), title.pixels.begin(), title.pixels.end());
    return bytes;
}

}  // namespace mkdata
