/*
 * Cuts one chopper out of the sprite sheet, enlarges it by a whole number and centres it on a
 * transparent square of RGBA bytes. DrawIcon works on bytes already in memory and explains a
 * failure in `why`; WindowIcon reads the two files itself and turns a failure into an empty
 * vector.
 */
#include "app/icon.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "data/files.h"
#include "host/common/picture.h"
#include "screen/draw.h"

namespace icon {

namespace {

// Sets why it failed and says so.
bool Fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

constexpr int kIconImage = 14;  // player 1's chopper facing right, rotor image 0
constexpr int kSpriteSide = 16;
constexpr uint8_t kSky = 0;  // the only colour that is not solid: transparent in the icon
constexpr const char* kSpriteFile = "airbrawl.000";
constexpr const char* kPaletteFile = "airbrawl.002";

// The edges are inclusive and start inside out, so the first solid pixel sets all four. In an
// image without one, `right` stays -1, which DrawIcon tests for.
struct Box {
    int left = kSpriteSide, top = kChopperRows, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The smallest box around the chopper's solid pixels.
Box SolidBox(const uint8_t* image) {
    Box box;
    for (int y = 0; y < kChopperRows; y++) {
        for (int x = 0; x < kSpriteSide; x++) {
            if (image[y * kSpriteSide + x] != kSky) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

}  // namespace

bool DrawIcon(const std::vector<uint8_t>& sprites, const std::vector<uint8_t>& palette, int size,
              std::vector<uint8_t>& rgba, std::string& why) {
    if (sprites.size() < static_cast<size_t>(kSpriteSheetBytes) ||
        palette.size() < static_cast<size_t>(kPaletteBytes)) {
        return Fail(why, "the sprites or the palette are short");
    }
    const uint8_t* image = &sprites[kIconImage * kSpriteBytes];
    Box box = SolidBox(image);
    if (box.right < 0 || size < box.width()) {
        return Fail(why, "the chopper does not fit " + std::to_string(size) + " pixels");
    }
    // The tighter direction decides the scale. A box of 14 by 8 in 64 pixels gets min(4, 8) = 4,
    // is drawn 56 by 32, and starts at left 4, top 16.
    int scale = std::min(size / box.width(), size / box.height());
    int left = (size - box.width() * scale) / 2, top = (size - box.height() * scale) / 2;
    // Zero alpha everywhere first: the margins and the skipped sky pixels stay transparent without
    // being written.
    rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < box.height() * scale; y++) {
        for (int x = 0; x < box.width() * scale; x++) {
            // Dividing by the scale maps each block of scale by scale icon pixels back to one
            // sprite pixel, which keeps the edges sharp.
            uint8_t colour = image[(box.top + y / scale) * kSpriteSide + box.left + x / scale];
            if (colour == kSky) continue;
            uint8_t* pixel = &rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
            for (int c = 0; c < 3; c++) pixel[c] = host::DacTo8(palette[colour * 3 + c]);
            pixel[3] = 255;
        }
    }
    return true;
}

// A file that cannot be opened reads as empty and fails DrawIcon's length check, so the caller
// sees an empty icon and the reason is dropped.
std::vector<uint8_t> WindowIcon(const std::filesystem::path& dataDirectory, int size) {
    auto read = [&](const char* name) {
        std::ifstream in(dataDirectory / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::vector<uint8_t> rgba;
    std::string why;
    if (!DrawIcon(read(kSpriteFile), read(kPaletteFile), size, rgba, why)) rgba.clear();
    return rgba;
}

}  // namespace icon
