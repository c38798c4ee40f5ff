// The panel and title compiler: counting colours, the panel's cells and
// lamps, the title's steady colours, and every fault.
#include <gtest/gtest.h>

#include "pictures.h"
#include "test_files.h"

namespace {

// Draws panel and title sources as rows of characters and checks the palette entries they compile
// to, or the fault reported. A legend maps a character to one entry or to a range; with a range,
// each separate run in a row takes the next entry. CellRow builds a row from counts of cells and
// lamps, PanelSource and TitleSource wrap rows into complete files, and the fault cases change one
// count or character at a time.
const char* const kPanelLegend =
    "colour - 189\n"
    "colour o 0\n"
    "colour f 32..63\n"
    "colour F 64..95\n"
    "colour l 96..105\n"
    "colour L 112..121\n"
    "picture\n";
constexpr int kFirstPanelRow = 8;  // the line of the panel's row 0

std::string Repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += unit;
    return text;
}

// Row after row of cells 2 wide and lamps 1 wide, with how many of each.
std::string CellRow(int cells1 = 32, int lamps1 = 10, int cells2 = 32, int lamps2 = 10) {
    std::string row = "o" + Repeat("ffo", cells1) + Repeat("lo", lamps1) + Repeat("FFo", cells2) + Repeat("Lo", lamps2);
    return row + std::string(320 - row.size(), '-');
}

std::string PanelSource(const std::string& cellRow = CellRow(), int rows = 8) {
    std::string text = kPanelLegend;
    // Rows 0 and 7 are plain border; a ninth row, when asked for, is a cell row.
    for (int y = 0; y < rows; y++) text += (y == 0 || y == 7 ? std::string(320, '-') : cellRow) + "\n";
    return text;
}

std::string TitleSource(const std::string& row3 = std::string(320, '.')) {
    std::string text = "colour . 0\ncolour W 255\ncolour m 171\ncolour r 40\ncolour * 132\npicture\n";
    for (int y = 0; y < 29; y++) text += (y == 3 ? row3 : std::string(320, '.')) + "\n";
    return text;
}

TEST(Pictures, EachRunOfACountingColourIsTheNextEntry) {
    std::filesystem::path folder = testfiles::Folder();
    auto panel = testfiles::Write(folder / "panel.txt", PanelSource());
    std::string titleRow = std::string(10, '.') + "WWmm" + std::string(306, '.');
    auto title = testfiles::Write(folder / "title.txt", TitleSource(titleRow));
    std::vector<uint8_t> bytes = mkdata::CompilePictures(panel, title);
    ASSERT_EQ(bytes.size(), 11840u);
    // The counting starts again in each row: rows 1..6 are drawn alike, and six rows of 32 cells
    // would otherwise run out of entries.
    const uint8_t* row1 = &bytes[320];
    EXPECT_EQ(row1[0], 0);
    // Both pixels of a cell share its entry.
    EXPECT_EQ(row1[1], 32);
    EXPECT_EQ(row1[2], 32);
    EXPECT_EQ(row1[3], 0);
    EXPECT_EQ(row1[4], 33);
    // A cell and its separator are 3 wide, so cell 32 starts at column 1 + 93 = 94.
    EXPECT_EQ(row1[1 + 3 * 31], 63);
    EXPECT_EQ(row1[97], 96) << "player 1's first lamp";
    // A lamp and its separator are 2 wide, so lamp 10 is at column 97 + 18 = 115.
    EXPECT_EQ(row1[97 + 2 * 9], 105) << "player 1's tenth lamp";
    EXPECT_EQ(row1[117], 64) << "player 2's first cell";
    EXPECT_EQ(row1[117 + 3 * 31 + 1], 95);
    EXPECT_EQ(row1[213], 112);
    EXPECT_EQ(row1[213 + 18], 121);
    EXPECT_EQ(bytes[0], 189) << "the panel's row 0";
    // The title follows the panel's 2560 bytes, and this is its row 3.
    const uint8_t* title3 = &bytes[2560 + 3 * 320];
    EXPECT_EQ(title3[10], 255);
    EXPECT_EQ(title3[12], 171);
    EXPECT_EQ(bytes[2560 + 28 * 320 + 319], 0);
}

TEST(Pictures, FaultsNameTheirLine) {
    struct Case {
        const char* what;
        std::string panel;
        std::string title;
        bool inTitle;
        int line;
        const char* reason;
    };
    const std::string title = TitleSource();
    const std::string panel = PanelSource();
    std::string shortRow = CellRow();
    shortRow.pop_back();
    std::string strangeRow = CellRow();
    strangeRow[300] = '?';
    const Case cases[] = {
        {"short row", PanelSource(shortRow), title, false, kFirstPanelRow + 1, "this one is 319"},
        {"unknown character", PanelSource(strangeRow), title, false, kFirstPanelRow + 1, "'?' (column 300)"},
        {"more cells than entries", PanelSource(CellRow(33, 10, 31, 10)), title, false, kFirstPanelRow + 1,
         "more runs of 'f' than entries 32..63"},
        {"player 1's last cell missing", PanelSource(CellRow(31)), title, false, kFirstPanelRow,
         "player 1's fuel cell 32 (entry 63) is not drawn"},
        {"player 1's lamps short", PanelSource(CellRow(32, 4)), title, false, kFirstPanelRow,
         "player 1's score lamp 5 (entry 100) is not drawn"},
        {"player 2's gauge missing", PanelSource(CellRow(32, 10, 0)), title, false, kFirstPanelRow,
         "player 2's fuel cell 1 (entry 64) is not drawn"},
        {"player 2's last lamp missing", PanelSource(CellRow(32, 10, 32, 9)), title, false, kFirstPanelRow,
         "player 2's score lamp 10 (entry 121) is not drawn"},
        {"too few rows", PanelSource(CellRow(), 5), title, false, kFirstPanelRow - 1, "ends after 5 of 8 rows"},
        {"too many rows", PanelSource(CellRow(), 9), title, false, kFirstPanelRow + 8, "more than 8 rows"},
        {"no picture", "colour - 189\n", title, false, 1, "no \"picture\""},
        {"not a picture line", "colour - 189\nimage 3\n", title, false, 2, "expected \"colour C N\" or \"picture\""},
        {"title row too long", panel, TitleSource(std::string(321, '.')), true, 10, "this one is 321"},
        {"gauge entry in the title", panel, TitleSource(std::string(7, '.') + "r" + std::string(312, '.')), true, 10,
         "column 7: entry 40 changes during the duel"},
        {"pad light in the title", panel, TitleSource("*" + std::string(319, '.')), true, 10,
         "column 0: entry 132 changes during the duel"},
    };
    std::filesystem::path folder = testfiles::Folder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case has its own folder, so the two files can keep the same names throughout.
        std::filesystem::path dir = folder / std::to_string(n++);
        auto panelPath = testfiles::Write(dir / "panel.txt", c.panel);
        auto titlePath = testfiles::Write(dir / "title.txt", c.title);
        // Both files are compiled together, so the path in the fault shows which of the two was
        // blamed.
        testfiles::ExpectFault([&] { mkdata::CompilePictures(panelPath, titlePath); },
                               c.inTitle ? titlePath : panelPath, c.line, c.reason);
    }
}

}  // namespace
