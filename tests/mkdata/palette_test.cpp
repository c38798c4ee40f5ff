// The palette compiler: ranges, ramps and copies, and every fault.
#include <gtest/gtest.h>

#include "palette.h"
#include "test_files.h"

namespace {

// Compiles small palette texts and checks single entries of the result, or the line and reason of
// a fault. Entry cuts one colour out of the packed bytes as an Rgb, whose comparison lets a whole
// colour be checked at once. Most sources begin with kGauges, because the compiler wants entries
// 64..95 to equal 32..63 and would otherwise refuse them for that reason.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb Entry(const std::vector<uint8_t>& palette, int index) {
    return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

const char* const kGauges = "32..63 ramp 63,0,0 -> 0,63,0\n64..95 copy 32..63\n";

TEST(Palette, RangesRampsAndCopies) {
    std::string source = std::string("# a comment\n") + kGauges +
                         "0 = 12,20,40   # sky\n"
                         "200..202 = 1,2,3\n"
                         "0x0a..14 ramp 0,10,63 -> 6,0,60\n";
    auto path = testfiles::Write(testfiles::Folder() / "palette.txt", source);
    std::vector<uint8_t> palette = mkdata::CompilePalette(path);
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_EQ(Entry(palette, 0), (Rgb{12, 20, 40}));
    EXPECT_EQ(Entry(palette, 1), (Rgb{0, 0, 0})) << "entries not given are black";
    for (int i = 200; i <= 202; i++) EXPECT_EQ(Entry(palette, i), (Rgb{1, 2, 3}));
    // 0,10,63 -> 6,0,60 in four steps, each rounded to nearest, halves away from zero
    const Rgb ramp[5] = {{0, 10, 63}, {2, 7, 62}, {3, 5, 61}, {5, 2, 61}, {6, 0, 60}};
    for (int i = 0; i < 5; i++) EXPECT_EQ(Entry(palette, 10 + i), ramp[i]) << "entry " << 10 + i;
    EXPECT_EQ(Entry(palette, 32), (Rgb{63, 0, 0}));
    EXPECT_EQ(Entry(palette, 63), (Rgb{0, 63, 0}));
    for (int k = 0; k < 32; k++) EXPECT_EQ(Entry(palette, 64 + k), Entry(palette, 32 + k));
}

TEST(Palette, FaultsNameTheirLine) {
    struct Case {
        const char* what;
        std::string source;
        int line;
        const char* reason;
    };
    const std::string g = kGauges;
    const Case cases[] = {
        {"component above 63", g + "5 = 10,64,0\n", 3, "each of red, green, blue is 0..63"},
        {"not a colour", g + "5 = 10,20\n", 3, "not a colour"},
        {"colour with a letter", g + "5 = 10,2x,3\n", 3, "not a colour"},
        {"entry past 255", g + "250..256 = 1,1,1\n", 3, "within 0..255"},
        {"range backwards", g + "20..10 = 1,1,1\n", 3, "within 0..255"},
        {"given twice", g + "\n7 = 1,1,1\n5..9 = 2,2,2\n", 5, "entry 7 is already given at line 4"},
        {"unknown form", g + "7 is 1,1,1\n", 3, "expected"},
        {"ramp without arrow", g + "1..4 ramp 1,1,1 2,2,2\n", 3, "expected"},
        {"copy of another length", g + "100..103 copy 1..3\n", 3, "not a range of 4 entries"},
        {"copy of entries not given", g + "100..101 copy 1..2\n", 3, "entry 1 is copied before it is given"},
        {"player 2's gauge differs", "32..63 = 10,10,10\n64..94 copy 32..62\n95 = 10,10,11\n", 3,
         "entry 95 differs from entry 63"},
        {"player 2's gauge not given", "0 = 1,1,1\n32..63 = 10,10,10\n", 2, "entry 64 differs from entry 32"},
    };
    std::filesystem::path folder = testfiles::Folder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so the path in the fault also has to be the right one.
        auto path = testfiles::Write(folder / ("palette" + std::to_string(n++) + ".txt"), c.source);
        testfiles::ExpectFault([&] { mkdata::CompilePalette(path); }, path, c.line, c.reason);
    }
}

}  // namespace
