// The sprite compiler: drawn and derived images, and every check of the use
// the game makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "sprites.h"
#include "test_files.h"

namespace {

// Feeds small sprite sources to CompileSprites and checks the sheet it returns or the fault it
// throws. BaseSprites builds a source for a whole sheet minus chosen images, and a test appends
// its own lines to fill the holes or to break a rule, so those few lines decide the outcome.
// Sources go under the test's scratch folder, and the compiler is given the folder, not the file.
// Faults count lines from the top of the file, so the fault table adds the base's length to a line
// within its block.
const char* const kLegend =
    "colour . 0\n"
    "colour x 1     # scenery\n"
    "colour c 152   # chopper\n"
    "colour p 129   # pad deck\n"
    "colour P 130   # pad deck\n"
    "colour * 132   # pad light\n"
    "colour B 32    # a gauge cell's entry\n"
    "colour S 255   # the shot colour\n";

// Each row ends in a newline, so grids can be joined to other lines and CountLines stays exact.
std::string Rows(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; i++) text += row + "\n";
    return text;
}

const std::string kSkyRow(16, '.');
const std::string kChopperRow = ".cccccccccccccc.";

// A 16x16 grid of sky with `c` at (x, y).
std::string SkyWith(int x, int y, char c) {
    std::string text;
    for (int row = 0; row < 16; row++) {
        std::string line = kSkyRow;
        if (row == y) line[x] = c;
        text += line + "\n";
    }
    return text;
}

// Only row 5 is drawn, and its columns 0 and 15 stay clear, because the compiler wants sky there
// in a chopper.
std::string Chopper() { return Rows(5, kSkyRow) + Rows(1, kChopperRow) + Rows(10, kSkyRow); }

// Rows 0..9 are open, row 10 is the deck's top with a light at both ends, rows 11..15 are solid.
// One row can be swapped for a faulty one; -1 keeps the pad valid.
std::string Pad(int rowToChange = -1, const std::string& changed = "") {
    std::string rows[16];
    for (int y = 0; y < 16; y++) rows[y] = y < 10 ? kSkyRow : y == 10 ? "*pppppPPPPppppp*" : std::string(16, 'p');
    if (rowToChange >= 0) rows[rowToChange] = changed;
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// A valid sheet: sky, a chopper, a solid tile and the pad drawn, the rest
// mirrored from them; leaves out the images in `given`.
std::string BaseSprites(const std::set<int>& given) {
    std::string text = kLegend;
    auto drawn = [&](int n, const std::string& grid) {
        // An image in `given` has to be left out, since drawing it again in the appended lines
        // would be a fault of its own.
        if (!given.count(n)) text += "image " + std::to_string(n) + "\n" + grid;
    };
    drawn(0, Rows(16, kSkyRow));
    drawn(1, Chopper());
    drawn(26, Rows(16, std::string(16, 'x')));
    drawn(38, Pad());
    for (int n = 2; n < 52; n++) {
        if (given.count(n) || n == 26 || n == 38) continue;
        // Images 13 and 27..39 copy the solid tile, the others the chopper: 12 mirrors 1, 13
        // mirrors 26. Both sources are drawn above, as a mirror may only name an image that is
        // already drawn.
        int from = (n == 13 || (n >= 27 && n <= 39)) ? 26 : 1;
        text += "image " + std::to_string(n) + " mirror " + std::to_string(from) + "\n";
    }
    return text;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Sprites, ImagesSitAt256nAndDeriveByMirrorAndRecolour) {
    // Image 14 mirrors 7, which is itself made from 1, so a derived image must serve as a source
    // in turn. The recolouring turns 152 into 155 and keeps 0 as it is.
    std::string source = BaseSprites({7, 14}) + "image 7 recolour 1 152:155 0:0\nimage 14 mirror 7\n";
    std::filesystem::path folder = testfiles::Folder();
    testfiles::Write(folder / "sprites" / "all.txt", source);
    std::vector<uint8_t> sheet = mkdata::CompileSprites(folder / "sprites");
    // 52 images of 256 bytes each.
    ASSERT_EQ(sheet.size(), 13312u);
    // Pixel (x, y) of image n is byte 256 * n + 16 * y + x; here 9728 + 160 + 0 = 9888.
    EXPECT_EQ(sheet[256 * 38 + 16 * 10 + 0], 132) << "the pad's light, image 38 row 10";
    EXPECT_EQ(sheet[256 * 38 + 16 * 10 + 6], 130);
    EXPECT_EQ(sheet[256 * 1 + 16 * 5 + 1], 152) << "the chopper's row 5, image 1";
    std::vector<uint8_t> one = testfiles::SpriteImage(sheet, 1), seven = testfiles::SpriteImage(sheet, 7),
                         fourteen = testfiles::SpriteImage(sheet, 14);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(seven[i], one[i] == 152 ? 155 : one[i]) << "pixel " << i;
        // Mirroring swaps columns within a row: pixel 17 (row 1, column 1) comes from 16 + 15 - 1
        // = 30.
        EXPECT_EQ(fourteen[i], seven[(i / 16) * 16 + 15 - i % 16]) << "pixel " << i;
    }
}

TEST(Sprites, LaterFilesDeriveFromEarlierOnesButKeepTheirOwnLegend) {
    std::filesystem::path folder = testfiles::Folder();
    testfiles::Write(folder / "sprites" / "a.txt", BaseSprites({27, 30}));
    // Image 26 comes from a.txt, but x needs a colour line of its own here before a grid may use
    // it.
    testfiles::Write(folder / "sprites" / "b.txt",
                     "image 27 mirror 26\ncolour x 1\nimage 30\n" + Rows(16, std::string(16, 'x')));
    std::vector<uint8_t> sheet = mkdata::CompileSprites(folder / "sprites");
    EXPECT_EQ(testfiles::SpriteImage(sheet, 27), testfiles::SpriteImage(sheet, 26));
    EXPECT_EQ(testfiles::SpriteImage(sheet, 30), testfiles::SpriteImage(sheet, 26));

    auto b = testfiles::Write(folder / "sprites" / "b.txt",
                              "image 27 mirror 26\nimage 30\n" + Rows(16, std::string(16, 'x')));
    testfiles::ExpectFault([&] { mkdata::CompileSprites(folder / "sprites"); }, b, 3,
                           "'x' (column 0) is not in the legend");
}

TEST(Sprites, FaultsNameTheirLine) {
    struct Case {
        const char* what;
        std::set<int> given;  // the images the block stands in for
        std::string block;    // appended to the base
        int line;             // within the block; 0 is the base's last line
        const char* reason;
    };
    const std::string solidRow(16, 'x');
    // A block draws the images its `given` took out of the base; where `given` is empty the base
    // is already whole and the block only adds a line that must be refused. The image that is
    // never drawn is the exception: its block is empty, and the fault is reported on the last line
    // read.
    const Case cases[] = {
        // reading
        {"short row",
         {27},
         "image 27\n" + Rows(14, solidRow) + "xxxxxxxxxxxxxxx\n" + solidRow + "\n",
         16,
         "this one is 15"},
        {"unknown character",
         {27},
         "image 27\n" + Rows(3, solidRow) + "xxxQxxxxxxxxxxxx\n" + Rows(12, solidRow),
         5,
         "'Q' (column 3) is not in the legend"},
        {"file ends in an image", {27}, "image 27\n" + Rows(3, solidRow), 1, "ends after 3 of 16 rows"},
        {"image number too big", {}, "image 52 mirror 1\n", 1, "not an image number 0..51"},
        {"drawn twice", {}, "\nimage 26 mirror 1\n", 2, "image 26 is already drawn"},
        {"used before drawn",
         {27, 28},
         "image 27 mirror 28\nimage 28 mirror 26\n",
         1,
         "image 28 is used before it is drawn"},
        {"bad recolouring", {27}, "image 27 recolour 26 1-2\n", 1, "not a recolouring"},
        {"unknown form", {27}, "image 27 flip 26\n", 1, "expected \"image N\""},
        {"not a sprite line", {}, "picture\n", 1, "expected \"colour C N\" or \"image N\""},
        {"counting colour", {}, "colour z 1..3\n", 1, "belong to the panel and title only"},
        {"legend character twice", {}, "colour x 2\n", 1, "'x' is already in the legend at line 2"},
        {"legend character that starts a comment", {}, "colour # 2\n", 1, "one character other than #"},
        {"legend entry past the palette", {}, "colour z 256\n", 1, "'256' is not a palette entry 0..255"},
        {"image never drawn", {30}, "", 0, "image 30 is never drawn"},
        // colours kept for the game
        {"gauge entry in a tile",
         {27},
         "image 27\n" + Rows(4, solidRow) + "xxxxxxxBxxxxxxxx\n" + Rows(11, solidRow),
         6,
         "image 27 (column 7, row 4): entry 32 is kept for the game"},
        {"shot colour in an explosion", {45}, "image 45\n" + SkyWith(7, 3, 'S'), 5, "entry 255 is kept for the game"},
        {"reserved entry by recolouring", {27}, "image 27 recolour 26 1:100\n", 1, "entry 100 is kept for the game"},
        {"pad colour off the pad",
         {27},
         "image 27\n" + Rows(15, solidRow) + "xxPxxxxxxxxxxxxx\n",
         17,
         "only the landing pad (image 38) may use the pad colours"},
        {"pad colour in a chopper", {3}, "image 3\n" + SkyWith(5, 5, 'p'), 7, "only the landing pad"},
        // choppers and explosions in open space
        {"chopper in column 0", {3}, "image 3\n" + SkyWith(0, 5, 'c'), 7, "image 3 (column 0, row 5): must be sky"},
        {"chopper in column 15",
         {20},
         "image 20\n" + SkyWith(15, 0, 'c'),
         2,
         "image 20 (column 15, row 0): must be sky"},
        {"chopper in row 11", {3}, "image 3\n" + SkyWith(5, 11, 'c'), 13, "(column 5, row 11): must be sky"},
        {"explosion in row 15",
         {51},
         "image 51\n" + SkyWith(8, 15, 'x'),
         17,
         "image 51 (column 8, row 15): must be sky"},
        {"empty chopper", {9}, "image 9\n" + Rows(16, kSkyRow), 1, "image 9 is a chopper but empty"},
        // tiles with a fixed shape
        {"sky tile not sky", {0}, "image 0\n" + SkyWith(2, 9, 'x'), 11, "the open sky tile must be all sky"},
        {"pad open part not open", {38}, "image 38\n" + Pad(5, "......x........."), 7, "rows 0..9 of the landing pad"},
        {"pad deck top not all pad colours",
         {38},
         "image 38\n" + Pad(10, "*pppppxpppppppp*"),
         12,
         "the deck's top row must be all pad colours"},
        {"pad deck top without its light",
         {38},
         "image 38\n" + Pad(10, "*pppppppppppppPp"),
         12,
         "ends in the pad light 132"},
        {"pad deck with a hole", {38}, "image 38\n" + Pad(13, "pppppppp.ppppppp"), 15, "must be solid"},
    };
    std::filesystem::path folder = testfiles::Folder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string base = BaseSprites(c.given);
        // CompileSprites takes a whole folder, so each case gets its own, and no case can read
        // another's source.
        std::filesystem::path dir = folder / ("sprites" + std::to_string(n++));
        auto path = testfiles::Write(dir / "all.txt", base + c.block);
        testfiles::ExpectFault([&] { mkdata::CompileSprites(dir); }, path, CountLines(base) + c.line, c.reason);
    }
}

TEST(Sprites, AFolderWithoutSourcesIsAFault) {
    std::filesystem::path folder = testfiles::Folder();
    testfiles::ExpectFault([&] { mkdata::CompileSprites(folder); }, folder, 1, "no sprite sources");
}

}  // namespace
