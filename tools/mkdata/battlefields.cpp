// "battlefield N NAME" (N 1..50, each once) then 12 rows of 20 tile letters.
// Each battlefield is drawn as the game draws it and checked where a
// chopper starts, lands and could fall out of the world.
#include "battlefields.h"

#include <algorithm>
#include <array>
#include <string>

#include "colours.h"
#include "source.h"

namespace mkdata {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFieldTop = 8;  // the panel is above
constexpr int kBoxWidth = 16;
constexpr int kSpawnTop = 12;            // both spawn boxes: rows 12..22
constexpr int kSpawnLeft[2] = {4, 300};  // player 1's and player 2's columns
constexpr int kPadProbeColumn = 8;       // a chopper refuels over the pixel under this column

struct TileLetter {
    char letter;
    int image;
};

constexpr TileLetter kTileLetters[] = {
    {'.', 0},  {'D', 13}, {'#', 26}, {'R', 27}, {'g', 28}, {'B', 29}, {'C', 30}, {'H', 31},
    {'I', 32}, {'W', 33}, {'w', 34}, {'L', 35}, {'T', 36}, {'U', 37}, {'P', 38}, {'S', 39},
};

static int TileImage(char letter) {
    for (const TileLetter& tile : kTileLetters) {
        if (tile.letter == letter) return tile.image;
    }
    return -1;
}

struct Field {
    int number;
    int headerLine;
    std::array<int, kFieldRows> rowLine;
    std::array<uint8_t, kFieldBytes> tiles;
};

using Screen = std::array<uint8_t, kScreenWidth * kScreenHeight>;

static Field ReadField(Cursor& cursor, const SourceLine& header) {
    const Source& source = *cursor.source;
    std::vector<std::string> words = SplitWords(header.text);
    Field field;
    if (words.size() < 3 || words[0] != "battlefield") Fail(source, header.number, "expected \"battlefield N NAME\"");
    if (!ParseNumber(words[1], field.number) || field.number < 1 || field.number > kBattlefieldCount) {
        Fail(source, header.number, "'" + words[1] + "' is not a battlefield number 1..50");
    }
    field.headerLine = header.number;
    for (int r = 0; r < kFieldRows; r++) {
        const SourceLine& row = NextRow(cursor, header, r, kFieldRows);
        if (static_cast<int>(row.text.size()) != kFieldColumns) {
            Fail(source, row.number, "a row is 20 tiles, this one is " + std::to_string(row.text.size()));
        }
        for (int c = 0; c < kFieldColumns; c++) {
            int image = TileImage(row.text[c]);
            if (image < 0) {
                Fail(source, row.number,
                     std::string("'") + row.text[c] + "' (column " + std::to_string(c) + ") is not a tile letter");
            }
            field.tiles[r * kFieldColumns + c] = static_cast<uint8_t>(image);
        }
        field.rowLine[r] = row.number;
    }
    return field;
}

static void DrawField(const Field& field, const std::vector<uint8_t>& sheet, Screen& screen) {
    screen.fill(kSky);
    for (int r = 0; r < kFieldRows; r++) {
        for (int c = 0; c < kFieldColumns; c++) {
            const uint8_t* tile = &sheet[field.tiles[r * kFieldColumns + c] * kImageBytes];
            for (int y = 0; y < kImageSize; y++) {
                for (int x = 0; x < kImageSize; x++) {
                    screen[(kFieldTop + r * kImageSize + y) * kScreenWidth + c * kImageSize + x] =
                        tile[y * kImageSize + x];
                }
            }
        }
    }
}

static bool BoxIsOpen(const Screen& screen, int left, int top) {
    for (int y = top; y < top + kBoxHeight; y++) {
        for (int x = left; x < left + kBoxWidth; x++) {
            if (screen[y * kScreenWidth + x] != kSky) return false;
        }
    }
    return true;
}

static void CheckSpawnBoxes(const Source& source, const Field& field, const Screen& screen) {
    for (int player = 0; player < 2; player++) {
        if (!BoxIsOpen(screen, kSpawnLeft[player], kSpawnTop)) {
            Fail(source, field.rowLine[0],
                 "battlefield " + std::to_string(field.number) + ": player " + std::to_string(player + 1) +
                     "'s starting place is not open sky");
        }
    }
}

// A chopper 16 pixels wide falls through any such run of sky in the last row.
static void CheckFloor(const Source& source, const Field& field, const Screen& screen) {
    int run = 0;
    for (int x = 0; x < kScreenWidth; x++) {
        run = screen[(kScreenHeight - 1) * kScreenWidth + x] == kSky ? run + 1 : 0;
        if (run >= kBoxWidth) {
            Fail(source, field.rowLine[kFieldRows - 1],
                 "battlefield " + std::to_string(field.number) +
                     ": a chopper can fall out of the bottom at screen column " + std::to_string(x - kBoxWidth + 1));
        }
    }
}

// Somewhere a chopper's open box rests with its probe pixel on a pad.
static void CheckLandingPlace(const Source& source, const Field& field, const Screen& screen) {
    for (int probeY = kFieldTop + kBoxHeight; probeY < kScreenHeight; probeY++) {
        for (int left = 0; left + kBoxWidth <= kScreenWidth; left++) {
            if (IsPadColour(screen[probeY * kScreenWidth + left + kPadProbeColumn]) &&
                BoxIsOpen(screen, left, probeY - kBoxHeight)) {
                return;
            }
        }
    }
    Fail(source, field.headerLine, "battlefield " + std::to_string(field.number) + " has no landing pad to land on");
}

std::vector<uint8_t> CompileBattlefields(const std::filesystem::path& path, const std::vector<uint8_t>& sheet) {
    Source source = ReadSource(path);
    std::vector<uint8_t> bytes(kBattlefieldsBytes, 0);
    std::array<int, kBattlefieldCount + 1> givenAt{};
    Screen screen;
    Cursor cursor{&source};
    SourceLine header;
    while (NextDirective(cursor, header)) {
        Field field = ReadField(cursor, header);
        if (givenAt[field.number]) {
            Fail(source, header.number,
                 "battlefield " + std::to_string(field.number) + " is already given at line " +
                     std::to_string(givenAt[field.number]));
        }
        givenAt[field.number] = header.number;
        DrawField(field, sheet, screen);
        CheckSpawnBoxes(source, field, screen);
        CheckFloor(source, field, screen);
        CheckLandingPlace(source, field, screen);
        std::copy(field.tiles.begin(), field.tiles.end(), bytes.begin() + (field.number - 1) * kFieldBytes);
    }
    for (int number = 1; number <= kBattlefieldCount; number++) {
        if (!givenAt[number]) Fail(source, LastLine(source), "battlefield " + std::to_string(number) + " is missing");
    }
    return bytes;
}

}  // namespace mkdata
