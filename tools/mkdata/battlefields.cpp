// "battlefield N NAME" (N 1..50, each once) then 12 rows of 20 tile letters.
// Each battlefield is drawn as the game draws it and checked where a
// chopper starts, lands and could fall out of the world, and flown pixel by
// pixel from player 1's start: both starts and a pad must be in one open sky.
#include "battlefields.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "colours.h"
#include "source.h"

namespace mkdata {

constexpr int kPadProbeColumn = 8;  // a chopper refuels over the pixel under this column

struct TileLetter {
    char letter;
    int image;
};

// The numbers are positions in the image sheet and have gaps, so each is written out. Letters
// differ by case: 'W' is 33 and 'w' is 34.
constexpr TileLetter kTileLetters[] = {
    {'.', 0},  {'D', 13}, {'#', 26}, {'R', 27}, {'g', 28}, {'B', 29}, {'C', 30}, {'H', 31},
    {'I', 32}, {'W', 33}, {'w', 34}, {'L', 35}, {'T', 36}, {'U', 37}, {'P', 38}, {'S', 39},
};

// Returns -1 for an unknown letter, since 0 is a real image, that of '.'.
static int TileImage(char letter) {
    for (const TileLetter& tile : kTileLetters) {
        if (tile.letter == letter) return tile.image;
    }
    return -1;
}

// One parsed battlefield. The source line numbers stay with it so that checks made on the drawn
// picture can still point at the header or row to mend.
struct Field {
    int number;
    int headerLine;
    std::array<int, kFieldRows> rowLine;
    std::array<uint8_t, kFieldBytes> tiles;
};

// Takes a header already read and moves the cursor past its rows. The code after each Fail counts
// on it not returning: a number out of range would otherwise index past the caller's tables.
static Field ReadField(Cursor& cursor, const SourceLine& header) {
    const Source& source = *cursor.source;
    std::vector<std::string> words = SplitWords(header.text);
    Field field;
    // The size is tested first so that words[0] and words[1] exist. The name must be there but is
    // not kept, and further words are accepted as part of it.
    if (words.size() < 3 || words[0] != "battlefield") Fail(source, header.number, "expected \"battlefield N NAME\"");
    if (!ParseNumber(words[1], field.number) || field.number < 1 || field.number > kBattlefieldCount) {
        Fail(source, header.number, "'" + words[1] + "' is not a battlefield number 1..50");
    }
    field.headerLine = header.number;
    for (int r = 0; r < kFieldRows; r++) {
        const SourceLine& row = NextRow(cursor, header, r, kFieldRows);
        // Must come before the loop below, which reads kFieldColumns letters without looking at
        // the row's length.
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

// Paints over the whole screen, so one Screen serves battlefield after battlefield. Tile numbers
// are not checked here: the sheet must hold kImageBytes for each image up to the highest one used.
void DrawField(const uint8_t* tiles, const std::vector<uint8_t>& sheet, Screen& screen) {
    screen.fill(kSky);
    for (int r = 0; r < kFieldRows; r++) {
        for (int c = 0; c < kFieldColumns; c++) {
            const uint8_t* tile = &sheet[tiles[r * kFieldColumns + c] * kImageBytes];
            for (int y = 0; y < kImageSize; y++) {
                for (int x = 0; x < kImageSize; x++) {
                    screen[(kFieldTop + r * kImageSize + y) * kScreenWidth + c * kImageSize + x] =
                        tile[y * kImageSize + x];
                }
            }
        }
    }
}

// Does no bounds check: the caller keeps the box on the screen. The box covers left to left +
// kBoxWidth - 1, and rows likewise.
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
        // The length of the stretch of sky ending at x; any solid pixel sets it back to 0. With a
        // box 16 wide, sky from column 40 on makes the run 16 at x = 55, and the message names 55
        // - 16 + 1 = 40.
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
    // probeY is the row just under the box, so the first value puts the box's top at kFieldTop.
    // This finds a pad with room above it anywhere; whether one can be flown to is left to
    // CheckFlight.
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

// Every place a chopper's box can fly to from player 1's start, a step of one pixel at a time.
class Flight {
public:
    // A flood fill with its own stack, as recursion could go as deep as there are places. The
    // solid pixels must be counted before the first Visit, which reads the sums.
    explicit Flight(const Screen& screen) : screen_(screen), reached_(kPlaces, false) {
        CountSolidPixels();
        Visit(kSpawnLeft[0], kSpawnTop);
        while (!todo_.empty()) {
            // A copy, not a reference, because pop_back destroys the element.
            auto [left, top] = todo_.back();
            todo_.pop_back();
            Visit(left - 1, top);
            Visit(left + 1, top);
            Visit(left, top - 1);
            Visit(left, top + 1);
        }
    }
    bool Reached(int left, int top) const { return reached_[Place(left, top)]; }
    bool ReachedAPad() const {
        // Strictly less, unlike the bound in Visit: a box resting on the screen's last row has no
        // row below it to probe. Openness needs no test here, since only open places are ever
        // reached.
        for (int top = kFieldTop; top + kBoxHeight < kScreenHeight; top++) {
            for (int left = 0; left + kBoxWidth <= kScreenWidth; left++) {
                if (Reached(left, top) &&
                    IsPadColour(screen_[(top + kBoxHeight) * kScreenWidth + left + kPadProbeColumn])) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    static constexpr int kPlaces = kScreenWidth * kScreenHeight;
    // One column, and below one row, more than the screen: they stay zero, so a box at the left or
    // top edge needs no special case.
    static constexpr int kSumsWidth = kScreenWidth + 1;
    static int Place(int left, int top) { return top * kScreenWidth + left; }
    // solidAbove_[y][x]: the solid pixels above row y and left of column x, so that a box costs four reads.
    void CountSolidPixels() {
        solidAbove_.assign(kSumsWidth * (kScreenHeight + 1), 0);
        for (int y = 0; y < kScreenHeight; y++) {
            int run = 0;
            for (int x = 0; x < kScreenWidth; x++) {
                run += screen_[y * kScreenWidth + x] != kSky;
                // The sum for the row above plus this row's solid pixels up to and including x.
                solidAbove_[(y + 1) * kSumsWidth + x + 1] = solidAbove_[y * kSumsWidth + x + 1] + run;
            }
        }
    }
    bool Open(int left, int top) const {
        int right = left + kBoxWidth, bottom = top + kBoxHeight;
        // The part above and the part to the left both take away the top left corner, so it is
        // added back. Sums of 9, 4, 6 and 1 give 9 - 4 - 6 + 1 = 0, an open box.
        return solidAbove_[bottom * kSumsWidth + right] - solidAbove_[top * kSumsWidth + right] -
                   solidAbove_[bottom * kSumsWidth + left] + solidAbove_[top * kSumsWidth + left] ==
               0;
    }
    void Visit(int left, int top) {
        // Comes first because Place and Open index unchecked: left = -1 would otherwise mean the
        // last column of the row above.
        if (left < 0 || top < kFieldTop || left + kBoxWidth > kScreenWidth || top + kBoxHeight > kScreenHeight) return;
        if (reached_[Place(left, top)] || !Open(left, top)) return;
        // Marked when pushed, not when popped, so a place enters the stack once at most and the
        // fill ends.
        reached_[Place(left, top)] = true;
        todo_.push_back({left, top});
    }

    // Held by reference: the screen must outlive the Flight and not be redrawn while it is in use.
    const Screen& screen_;
    std::vector<int> solidAbove_;
    std::vector<bool> reached_;
    std::vector<std::pair<int, int>> todo_;
};

// One fill from player 1's start answers for both players: every step can be flown back, so once
// player 2's start is reached, both share the same places and pads.
static void CheckFlight(const Source& source, const Field& field, const Screen& screen) {
    Flight flight(screen);
    std::string name = "battlefield " + std::to_string(field.number);
    if (!flight.Reached(kSpawnLeft[1], kSpawnTop)) {
        Fail(source, field.headerLine, name + ": no way through the open sky from player 1's start to player 2's");
    }
    if (!flight.ReachedAPad()) {
        Fail(source, field.headerLine, name + ": no pad to land on can be reached from the starting places");
    }
}

// Battlefields may come in any order in the source; the result holds them by number, one tile
// image number per byte.
std::vector<uint8_t> CompileBattlefields(const std::filesystem::path& path, const std::vector<uint8_t>& sheet) {
    Source source = ReadSource(path);
    std::vector<uint8_t> bytes(kBattlefieldsBytes, 0);
    // The header line of each battlefield by its number, 0 while not given; slot 0 is unused.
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
        // The checks read the drawn screen, so drawing comes first. CheckFlight follows
        // CheckSpawnBoxes because from a blocked start nothing is reached, and the error would
        // then blame the way between the starts.
        DrawField(field.tiles.data(), sheet, screen);
        CheckSpawnBoxes(source, field, screen);
        CheckFloor(source, field, screen);
        CheckLandingPlace(source, field, screen);
        CheckFlight(source, field, screen);
        // Numbers count from 1, so battlefield 3 goes after the first two fields, at 2 *
        // kFieldBytes.
        std::copy(field.tiles.begin(), field.tiles.end(), bytes.begin() + (field.number - 1) * kFieldBytes);
    }
    // Only after the whole source is read can a number be called missing; the lowest one is
    // reported, at the last line.
    for (int number = 1; number <= kBattlefieldCount; number++) {
        if (!givenAt[number]) Fail(source, LastLine(source), "battlefield " + std::to_string(number) + " is missing");
    }
    return bytes;
}

}  // namespace mkdata
