// The battlefield compiler: tile numbers by place, and the checks made on
// the pixels of the tiles as the game draws them.
#include <gtest/gtest.h>

#include <map>

#include "battlefields.h"
#include "test_files.h"

namespace {

// Feeds battlefield texts to mkdata::CompileBattlefields and checks the bytes or the fault that
// comes back. The texts start from one open field that compiles, changed in a few places, so a
// failure points at the change. The compiler also gets a made-up tile sheet, since its checks
// depend on pixels. In a text built by Battlefields, row r of the first battlefield stands on line
// r + 2 and each battlefield takes 13 lines, which is where the expected line numbers come from.
constexpr uint8_t kSolid = 1;

// Tiles shaped like the game's: sky, a pad open above its deck, a tree open
// at its sides, a girder open below its beam; everything else solid.
std::vector<uint8_t> TestSheet() {
    // Every tile not reshaped below stays solid in all its 256 pixels.
    std::vector<uint8_t> sheet(52 * 256, kSolid);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            sheet[0 * 256 + y * 16 + x] = 0;
            sheet[38 * 256 + y * 16 + x] = y < 10 ? 0 : (y == 10 && (x == 0 || x == 15)) ? 132 : 130;
            // Columns 4..11 are solid, so two trees side by side leave 4 + 4 = 8 open pixels
            // between their trunks.
            sheet[36 * 256 + y * 16 + x] = (x >= 4 && x <= 11) ? kSolid : 0;
            sheet[31 * 256 + y * 16 + x] = y < 6 ? kSolid : 0;
        }
    }
    return sheet;
}

using Rows = std::vector<std::string>;

// A field that passes the checks as it stands, with one pad under open sky and a full floor, so
// each faulty case can break a rule of its own.
Rows OpenField() {
    Rows rows(12, std::string(20, '.'));
    rows[10][9] = 'P';
    rows[11] = std::string(20, '#');
    return rows;
}

std::string Field(int number, const Rows& rows) {
    std::string text = "battlefield " + std::to_string(number) + " Field " + std::to_string(number) + "\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Battlefield 1 first (its header on line 1, its rows on lines 2..13), then 2..50.
std::string Battlefields(const Rows& first, const std::string& firstHeader = "") {
    std::string text = Field(1, first);
    // Just the text up to the first newline is replaced, so the lines after it keep their numbers.
    if (!firstHeader.empty()) text.replace(0, text.find('\n'), firstHeader);
    for (int n = 2; n <= 50; n++) text += Field(n, OpenField());
    return text;
}

// rows comes by value, so calls can nest and the field passed in stays as it was.
Rows With(Rows rows, int r, int c, char letter) {
    rows[r][c] = letter;
    return rows;
}

TEST(Battlefields, TileNumbersGoByBattlefieldNumberRowAndColumn) {
    std::string text = "# written last to first\n";
    // The g moves one column with each number, so a field stored in its neighbour's place shows:
    // battlefield 21 has it in column 20 % 20 = 0, battlefield 22 in column 1.
    for (int n = 50; n >= 1; n--) text += Field(n, With(OpenField(), 11, (n - 1) % 20, 'g'));
    auto path = testfiles::Write(testfiles::Folder() / "battlefields.txt", text);
    std::vector<uint8_t> bytes = mkdata::CompileBattlefields(path, TestSheet());
    ASSERT_EQ(bytes.size(), 12000u);
    for (int n = 1; n <= 50; n++) {
        // A field is 12 rows of 20 bytes, 240 in all, so battlefield 50 starts at 240 * 49 =
        // 11760.
        const uint8_t* field = &bytes[240 * (n - 1)];
        EXPECT_EQ(field[20 * 11 + (n - 1) % 20], 28) << "battlefield " << n;
        // The next number's g would stand in this column, and here it must still be plain floor.
        EXPECT_EQ(field[20 * 11 + n % 20], 26) << "battlefield " << n;
        EXPECT_EQ(field[20 * 10 + 9], 38) << "battlefield " << n;
        EXPECT_EQ(field[0], 0) << "battlefield " << n;
    }
}

TEST(Battlefields, ChecksLookAtPixelsNotLetters) {
    Rows rows = OpenField();
    rows[1] = "#...................";  // below the spawn box, which ends in tile row 0
    rows[0][2] = '#';                  // right of player 1's box (columns 4..19)
    rows[0][17] = '#';
    rows[11] = "#TT####TT#########TT";  // the trees' open sides meet in 8-pixel gaps
    rows[10] = "..........#P#.......";  // a pad in a pit just wide enough
    auto path = testfiles::Write(testfiles::Folder() / "battlefields.txt", Battlefields(rows));
    EXPECT_NO_THROW(mkdata::CompileBattlefields(path, TestSheet()));
}

TEST(Battlefields, FaultsNameTheirLine) {
    struct Case {
        const char* what;
        std::string source;
        int line;
        const char* reason;
    };
    Rows shortRow = OpenField();
    shortRow[4].pop_back();
    Rows coveredPad = With(OpenField(), 9, 9, '#');
    Rows wall = OpenField();  // down the middle: each side keeps its pad
    for (int r = 0; r < 11; r++) wall[r][10] = '#';
    wall[10][11] = 'P';
    Rows shutPad = OpenField();  // the pad's room is walled in and roofed over
    shutPad[8].replace(8, 3, "###");
    shutPad[9].replace(8, 3, "#.#");
    shutPad[10].replace(8, 3, "#P#");
    std::string withoutLastRow = Battlefields(OpenField());
    // Twenty letters and a newline make the last row's 21 characters, so battlefield 50 is left
    // with 11 rows.
    withoutLastRow.erase(withoutLastRow.size() - 21);
    std::string without37 = Battlefields(OpenField());
    // Taking out a whole battlefield leaves 49 * 13 = 637 lines, and the fault is expected on the
    // last of them.
    without37.erase(without37.find("battlefield 37 "), Field(37, OpenField()).size());
    const Case cases[] = {
        {"unknown letter", Battlefields(With(OpenField(), 3, 4, 'Z')), 5, "'Z' (column 4) is not a tile letter"},
        {"short row", Battlefields(shortRow), 6, "this one is 19"},
        {"number 0", Battlefields(OpenField(), "battlefield 0 Zero"), 1, "not a battlefield number 1..50"},
        {"number 51", Battlefields(OpenField(), "battlefield 51 Over"), 1, "not a battlefield number 1..50"},
        {"no name", Battlefields(OpenField(), "battlefield 1"), 1, "expected \"battlefield N NAME\""},
        {"not a header", Battlefields(OpenField(), "field 1 Open"), 1, "expected \"battlefield N NAME\""},
        {"given twice", Battlefields(OpenField()) + Field(1, OpenField()), 50 * 13 + 1,
         "battlefield 1 is already given at line 1"},
        {"missing", without37, 49 * 13, "battlefield 37 is missing"},
        {"file ends in a battlefield", withoutLastRow, 49 * 13 + 1, "ends after 11 of 12 rows"},
        {"player 1's start blocked", Battlefields(With(OpenField(), 0, 1, '#')), 2, "player 1's starting place"},
        {"player 2's start blocked", Battlefields(With(OpenField(), 0, 18, 'R')), 2, "player 2's starting place"},
        {"start blocked by a pad's deck", Battlefields(With(OpenField(), 0, 0, 'P')), 2, "player 1's starting place"},
        {"start blocked by a girder", Battlefields(With(OpenField(), 0, 19, 'H')), 2, "player 2's starting place"},
        {"gap in the floor", Battlefields(With(OpenField(), 11, 5, '.')), 13,
         "can fall out of the bottom at screen column 80"},
        {"floor of girders, open below", Battlefields(With(With(OpenField(), 11, 3, 'H'), 11, 4, 'H')), 13,
         "at screen column 48"},
        {"no pad", Battlefields(With(OpenField(), 10, 9, '.')), 1, "battlefield 1 has no landing pad to land on"},
        {"pad with no room above", Battlefields(coveredPad), 1, "has no landing pad to land on"},
        {"a wall between the starts", Battlefields(wall), 1, "no way through the open sky from player 1's start"},
        {"a pad shut in", Battlefields(shutPad), 1, "no pad to land on can be reached"},
    };
    std::filesystem::path folder = testfiles::Folder();
    std::vector<uint8_t> sheet = TestSheet();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so the path in its fault can be told from the others.
        auto path = testfiles::Write(folder / ("battlefields" + std::to_string(n++) + ".txt"), c.source);
        testfiles::ExpectFault([&] { mkdata::CompileBattlefields(path, sheet); }, path, c.line, c.reason);
    }
}

}  // namespace
