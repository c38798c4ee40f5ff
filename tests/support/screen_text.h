#pragma once
// The tests' one "is this text on the screen" matcher: what a line of the
// game's text must look like on a 320-pixel-wide screen, worked out from the
// bits of a font: glyph pixels in colour 255 and, for opaque text, the rest 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

constexpr int kExpectedScreenWidth = 320;
constexpr uint8_t kExpectedTextColour = 255;

enum class Backdrop { Opaque, GlyphsOnly };  // GlyphsOnly: text drawn over a picture, only its set pixels known

// Whether `text` lies on `screen` with its top-left pixel at (x, y).
inline ::testing::AssertionResult ShowsText(const uint8_t* screen, int x, int y, const uint8_t* font,
                                            std::string_view text, Backdrop backdrop = Backdrop::Opaque) {
    for (size_t i = 0; i < text.size(); i++) {
        const uint8_t* glyph = &font[static_cast<uint8_t>(text[i]) * 8];
        for (int r = 0; r < 8; r++) {
            for (int j = 0; j < 8; j++) {
                int column = x + 8 * static_cast<int>(i) + j;
                bool set = (glyph[r] >> (7 - j)) & 1;
                if (!set && backdrop == Backdrop::GlyphsOnly) continue;
                uint8_t want = set ? kExpectedTextColour : 0;
                uint8_t got = screen[(y + r) * kExpectedScreenWidth + column];
                if (got != want) {
                    return ::testing::AssertionFailure()
                           << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << column << ", " << y + r
                           << ") of character " << i << " is " << int(got) << ", not " << int(want);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether `text` is centred on the screen's width at `row`, as the duel's messages are.
inline ::testing::AssertionResult ShowsCentredText(const uint8_t* screen, int row, const uint8_t* font,
                                                   std::string_view text, Backdrop backdrop) {
    int left = kExpectedScreenWidth / 2 - 4 * static_cast<int>(text.size());
    return ShowsText(screen, left, row, font, text, backdrop);
}

// Whether 40-character `lines` fill the rows from `top` down, one line each 8 rows.
inline ::testing::AssertionResult ShowsLines(const uint8_t* screen, int top, const uint8_t* font,
                                             const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].size() != 40) return ::testing::AssertionFailure() << "line " << i << " is not 40 characters";
        ::testing::AssertionResult shown = ShowsText(screen, 0, top + 8 * static_cast<int>(i), font, lines[i]);
        if (!shown) return shown << " (line " << i << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
