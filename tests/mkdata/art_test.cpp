// The built artwork keeps the promises the game relies on beyond the
// compiler's checks: colours that read on screen, a rotor that turns, two
// choppers that differ, explosions that burn out.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "test_files.h"

namespace {

// Measures the built sprite sheet and palette, fetched by number through testfiles::Built, 0 for
// the sheet and 2 for the palette. A brightness is the sum of a colour's three components, so the
// limits below read as three times a per-component mean. The tests on the sheet first check its
// size, 52 images of 256 bytes, because they go on to index images by number. They compare palette
// indices, not colours on screen.
int Brightness(const std::vector<uint8_t>& palette, int i) {
    return palette[3 * i] + palette[3 * i + 1] + palette[3 * i + 2];
}

TEST(Art, FixedColoursReadOnScreen) {
    std::vector<uint8_t> palette = testfiles::Built(2);
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_GE(Brightness(palette, 255), 3 * 56) << "shots and text are near-white";
    EXPECT_LE(Brightness(palette, 254), 3 * 16) << "the border is dark";
    // Bytes 762..764 are colour 254, as 3 * 254 = 762.
    EXPECT_LE(
        std::max({palette[762], palette[763], palette[764]}) - std::min({palette[762], palette[763], palette[764]}), 4)
        << "the border is neutral";
    EXPECT_LE(Brightness(palette, 0), 3 * 32) << "the sky is the text background on menus: not too bright";
    EXPECT_GT(Brightness(palette, 255) - Brightness(palette, 0), 3 * 30) << "text stands out on the sky";
}

TEST(Art, RotorImagesAreSixDifferentPositionsOfOneChopper) {
    std::vector<uint8_t> sheet = testfiles::Built(0);
    ASSERT_EQ(sheet.size(), 13312u);
    // Each start opens a run of six, so 1 covers images 1..6 and 20 covers 20..25.
    for (int first : {1, 7, 14, 20}) {
        std::set<std::vector<uint8_t>> frames;
        // A set drops equal images, so six left means no two are alike.
        for (int k = 0; k < 6; k++) frames.insert(testfiles::SpriteImage(sheet, first + k));
        EXPECT_EQ(frames.size(), 6u) << "rotor images from " << first;
        // the body stays put while the rotor turns: most pixels agree frame to frame
        for (int k = 1; k < 6; k++) {
            std::vector<uint8_t> a = testfiles::SpriteImage(sheet, first + k - 1),
                                 b = testfiles::SpriteImage(sheet, first + k);
            int differ = 0;
            for (int i = 0; i < 256; i++) differ += a[i] != b[i];
            EXPECT_LE(differ, 24) << "images " << first + k - 1 << " and " << first + k;
        }
    }
}

TEST(Art, PlayersFlyDifferentColours) {
    std::vector<uint8_t> sheet = testfiles::Built(0);
    ASSERT_EQ(sheet.size(), 13312u);
    auto colours = [&](int n) {
        std::vector<uint8_t> image = testfiles::SpriteImage(sheet, n);
        return std::set<int>(image.begin(), image.end());
    };
    std::set<int> one = colours(1), two = colours(7);
    int onlyOne = 0;
    for (int c : one) onlyOne += !two.count(c);
    EXPECT_GE(onlyOne, 2) << "player 1's chopper needs colours of its own";
    // Equal sets of indices, so a colour used in one direction but not the other fails.
    EXPECT_EQ(colours(14), one) << "facing right, the same chopper";
    EXPECT_EQ(colours(20), two);
}

TEST(Art, ExplosionsBurstThenFade) {
    std::vector<uint8_t> sheet = testfiles::Built(0);
    ASSERT_EQ(sheet.size(), 13312u);
    std::vector<int> lit;
    for (int f = 0; f < 12; f++) {
        // Frames 0..11 are images 40..51, the last of the sheet.
        std::vector<uint8_t> image = testfiles::SpriteImage(sheet, 40 + f);
        lit.push_back(static_cast<int>(256 - std::count(image.begin(), image.end(), 0)));
    }
    // max_element takes the first of equal maxima, so a plateau counts from its first frame, and
    // the fade check below lets frames stay level.
    int widest = static_cast<int>(std::max_element(lit.begin(), lit.end()) - lit.begin());
    EXPECT_GT(lit[0], 0);
    EXPECT_GE(widest, 3) << "the fire grows for a few frames";
    EXPECT_LE(widest, 7);
    EXPECT_LT(lit[0], lit[widest] / 2);
    EXPECT_LE(lit[11], 12) << "the last frame is nearly empty";
    for (int f = widest + 1; f < 12; f++) EXPECT_LE(lit[f], lit[f - 1]) << "frame " << f << " fades";
}

}  // namespace
