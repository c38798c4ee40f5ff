// The font compiler: glyph bits as the machine reads them, and every fault.
#include <gtest/gtest.h>

#include <set>

#include "font.h"
#include "romfont.h"
#include "test_files.h"

namespace {

// Builds font sources as text and compares the compiled bytes, or the reported fault, with values
// worked out by hand. FontSource fills in the blank glyphs a complete font needs, so each case
// spells out just the part it is about. A glyph is 9 lines, its heading and 8 rows, and the
// expected line numbers are counted from that. The last test goes the other way and reads the
// generated C array back into bytes.
const char* const kBlankRows = "........\n........\n........\n........\n........\n........\n........\n........\n";

// Every required glyph blank, except those given in `first` (written at the
// top of the file, so its line numbers are the file's).
std::string FontSource(const std::string& first, const std::set<int>& given) {
    std::string text = first;
    for (int code = 32; code <= 254; code++) {
        // A code listed in given is left out here; it is then drawn by first or, for the
        // missing-glyph case, not at all.
        if (!given.count(code)) text += "glyph " + std::to_string(code) + "\n" + kBlankRows;
    }
    return text;
}

TEST(Font, GlyphRowsAreBytesWithTheLeftmostPixelInTheTopBit) {
    std::string a =
        "# the letter A\n"
        "glyph 0x41\n"
        "..XX....\n.XXXX...\nXX..XX..\nXX..XX..\nXXXXXX..\nXX..XX..\nXX..XX..\n.......X\n";
    auto path = testfiles::Write(testfiles::Folder() / "font.txt", FontSource(a, {0x41}));
    std::vector<uint8_t> font = mkdata::CompileFont(path);
    ASSERT_EQ(font.size(), 2048u);
    // Read from the left, "..XX...." is 00110000, or 0x30, and ".......X" is 0x01.
    const uint8_t expected[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x01};
    for (int row = 0; row < 8; row++) EXPECT_EQ(font[0x41 * 8 + row], expected[row]) << "row " << row;
    // The rest must be zero, including codes 0..31, which the source does not mention.
    for (size_t i = 0; i < font.size(); i++) {
        if (i / 8 != 0x41) {
            ASSERT_EQ(font[i], 0) << "byte " << i;
        }
    }
}

TEST(Font, FaultsNameTheirLine) {
    struct Case {
        const char* what;
        std::string first;
        std::set<int> given;
        int line;
        const char* reason;
    };
    const std::string glyphA = std::string("glyph 65\n") + kBlankRows;
    const Case cases[] = {
        {"short row", "glyph 65\n........\n.......\n", {65}, 3, "this one is 7"},
        {"long row", "glyph 65\n.........\n", {65}, 2, "this one is 9"},
        {"bad character", "glyph 65\n........\n...O....\n", {65}, 3, "'O'"},
        {"drawn twice", glyphA + "\n# again\n" + glyphA, {65}, 12, "glyph 0x41 is drawn twice (first at line 1)"},
        {"code too big", "glyph 256\n", {}, 1, "not a number 0..255"},
        {"code not a number", "glyph A\n", {}, 1, "not a number"},
        {"not a glyph", "glph 65\n", {}, 1, "expected \"glyph N\""},
        {"missing glyph", "", {200}, 222 * 9, "glyph 0xC8 is missing"},
        {"glyph 255 not blank",
         "glyph 0xff\nX.......\n" + std::string(kBlankRows).substr(9),
         {},
         1,
         "glyph 0xFF must be blank"},
    };
    std::filesystem::path folder = testfiles::Folder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = testfiles::Write(folder / ("font" + std::to_string(n++) + ".txt"), FontSource(c.first, c.given));
        testfiles::ExpectFault([&] { mkdata::CompileFont(path); }, path, c.line, c.reason);
    }
}

TEST(Font, FileEndingWithinAGlyphIsAFault) {
    std::string source = FontSource("", {}) + "glyph 0\n........\n";
    auto path = testfiles::Write(testfiles::Folder() / "font.txt", source);
    testfiles::ExpectFault([&] { mkdata::CompileFont(path); }, path, 223 * 9 + 1, "ends after 1 of 8 rows");
}

TEST(Font, MissingFileIsAFault) {
    std::filesystem::path path = testfiles::Folder() / "font.txt";
    testfiles::ExpectFault([&] { mkdata::CompileFont(path); }, path, 1, "cannot read");
}

TEST(RomFont, FragmentHoldsTheFontBytes) {
    std::vector<uint8_t> font(2048);
    // Since 7 is odd, each run of 256 bytes holds every byte value once, and neighbours differ, so
    // swapped or dropped bytes show.
    for (size_t i = 0; i < font.size(); i++) font[i] = static_cast<uint8_t>(i * 7 + 3);
    std::string text = mkdata::RomFontFragment(font);
    const std::string head = "static const unsigned char kRomFont8x8[2048] = {";
    ASSERT_EQ(text.rfind(head, 0), 0u);
    ASSERT_NE(text.find("};"), std::string::npos);
    std::vector<uint8_t> read;
    size_t at = head.size();
    while ((at = text.find("0x", at)) != std::string::npos) {
        read.push_back(static_cast<uint8_t>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
        at += 4;
    }
    EXPECT_EQ(read, font);
    EXPECT_EQ(text.substr(text.size() - 3), "};\n");
}

}  // namespace
