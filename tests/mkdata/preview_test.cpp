// airbrawl-mkdata --preview: every battlefield on one sheet, pixel for pixel
// as the build's own data draws it, the starting places outlined; and no
// sheet from assets with a fault.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>

#include "test_files.h"

namespace {

// Runs the mkdata program as a child process and judges it by its exit code and the PNG it leaves.
// The good case reads that PNG back and compares four battlefields with pixels worked out here
// from the built tile, palette and field files, so sheet and data have to agree on the same
// assets. The bad case damages a copy of the assets and expects exit code 1 and no file.
constexpr int kAcross = 5, kGap = 8, kFieldWidth = 320, kFieldHeight = 192;
constexpr int kWidth = kAcross * (kFieldWidth + kGap) + kGap;
// Ten rows of five hold 50 battlefields, with a gap before each and one after the last: 5 * 328 +
// 8 = 1648 wide, 10 * 200 + 8 = 2008 high.
constexpr int kHeight = 10 * (kFieldHeight + kGap) + kGap;
const std::filesystem::path kAssets = std::filesystem::path(AIRBRAWL_SOURCE_DIR) / "assets";

int RunPreview(const std::filesystem::path& assets, const std::filesystem::path& sheet) {
    std::string command = std::string("'") + AIRBRAWL_MKDATA + "' --assets '" + assets.string() + "' --preview '" +
                          sheet.string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code; a child ended by a signal gives -1, which
    // matches neither expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rgb {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    std::array<uint8_t, 3> at(int x, int y) const {
        const uint8_t* p = &bytes[(y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Rgb ReadRgb(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.bytes.data(), 0, nullptr)) return rgb;
    // Set only after a full read, so a missing or broken PNG stays 0 x 0 and the size checks stop
    // the test before at() is used.
    rgb.width = static_cast<int>(image.width);
    rgb.height = static_cast<int>(image.height);
    return rgb;
}

// Pixel (x, y) of battlefield n (0-based) in the build's tiles and palette, y from the field's top.
std::array<uint8_t, 3> BuiltPixel(int n, int x, int y) {
    static const std::vector<uint8_t> sheet = testfiles::Built(0), palette = testfiles::Built(2),
                                      fields = testfiles::Built(4);
    // A field is 20 x 12 tile numbers of one byte, 240 in all: n = 7 at x 300, y 14 reads byte 7 *
    // 240 + 0 * 20 + 18 = 1698.
    uint8_t tile = fields[n * 240 + (y / 16) * 20 + x / 16];
    uint8_t colour = sheet[tile * 256 + (y % 16) * 16 + x % 16];
    std::array<uint8_t, 3> rgb;
    // Palette levels run 0..63 and are widened to 0..255, rounding down: 32 gives 8160 / 63 = 129.
    for (int c = 0; c < 3; c++) rgb[c] = static_cast<uint8_t>(palette[colour * 3 + c] * 255 / 63);
    return rgb;
}

TEST(Preview, EveryBattlefieldAsTheDataDrawsItWithTheStartsOutlined) {
    std::filesystem::path path = testfiles::Folder() / "battlefields.png";
    ASSERT_EQ(RunPreview(kAssets, path), 0);
    Rgb rgb = ReadRgb(path);
    ASSERT_EQ(rgb.width, kWidth);
    ASSERT_EQ(rgb.height, kHeight);
    const std::array<uint8_t, 3> white{255, 255, 255}, black{0, 0, 0};
    for (int n : {0, 7, 31, 49}) {
        int left = kGap + (n % kAcross) * (kFieldWidth + kGap), top = kGap + (n / kAcross) * (kFieldHeight + kGap);
        int mismatches = 0;
        for (int y = 0; y < kFieldHeight; y++) {
            for (int x = 0; x < kFieldWidth; x++) {
                // Only rows 4 and 14 are white, 16 pixels wide near each side; the rows between
                // them must show the battlefield unchanged.
                bool outline = (y == 4 || y == 14) && ((x >= 4 && x < 20) || (x >= 300 && x < 316));
                mismatches += rgb.at(left + x, top + y) != (outline ? white : BuiltPixel(n, x, y));
            }
        }
        EXPECT_EQ(mismatches, 0) << "battlefield " << n + 1;
        EXPECT_EQ(rgb.at(left - 1, top), black) << "the gap left of battlefield " << n + 1;
        EXPECT_EQ(rgb.at(left, top + kFieldHeight), black) << "the gap below battlefield " << n + 1;
    }
}

TEST(Preview, AssetsWithAFaultGiveNoSheet) {
    std::filesystem::path folder = testfiles::Folder();
    std::filesystem::copy(kAssets, folder / "assets", std::filesystem::copy_options::recursive);
    std::filesystem::path battlefields = folder / "assets" / "battlefields.txt";
    std::string text = testfiles::ReadText(battlefields);
    // The space after the 1 keeps battlefield 10 and up from matching.
    text.replace(text.find("battlefield 1 "), 1, "#");  // battlefield 1 is missing
    testfiles::Write(battlefields, text);
    EXPECT_EQ(RunPreview(folder / "assets", folder / "sheet.png"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "sheet.png"));
}

}  // namespace
