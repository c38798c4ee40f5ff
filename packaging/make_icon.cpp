// airbrawl-icon: the desktop icon, drawn from the game's own data files.
// Player 1's chopper facing right, as a duel shows it (its top rows only), in
// the palette's colours, the sky made transparent, scaled up with square
// pixels and centred in a square RGBA PNG.
//
//   airbrawl-icon SPRITES PALETTE SIZE OUT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/files.h"
#include "host/common/picture.h"
#include "host/common/png.h"
#include "screen/draw.h"
#include "screen/vga_services.h"

namespace {

constexpr int kIconImage = 14;  // player 1's chopper facing right, rotor image 0
constexpr int kSpriteSide = 16;
constexpr uint8_t kSky = 0;  // the only colour that is not solid: transparent in the icon

std::vector<uint8_t> ReadWhole(const char* path, size_t wanted) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < wanted) {
        std::fprintf(stderr, "airbrawl-icon: %s: needs at least %zu bytes\n", path, wanted);
        std::exit(1);
    }
    return bytes;
}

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

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: airbrawl-icon SPRITES PALETTE SIZE OUT.png\n", stderr);
        return 2;
    }
    std::vector<uint8_t> sprites = ReadWhole(argv[1], kSpriteSheetBytes);
    std::vector<uint8_t> palette = ReadWhole(argv[2], kPaletteBytes);
    int size = std::atoi(argv[3]);
    const uint8_t* image = &sprites[kIconImage * kSpriteBytes];
    Box box = SolidBox(image);
    if (box.right < 0 || size < box.width()) {
        std::fprintf(stderr, "airbrawl-icon: the chopper does not fit %s pixels\n", argv[3]);
        return 1;
    }
    int scale = std::min(size / box.width(), size / box.height());
    int left = (size - box.width() * scale) / 2, top = (size - box.height() * scale) / 2;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < box.height() * scale; y++) {
        for (int x = 0; x < box.width() * scale; x++) {
            uint8_t colour = image[(box.top + y / scale) * kSpriteSide + box.left + x / scale];
            if (colour == kSky) continue;
            uint8_t* pixel = &rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
            for (int c = 0; c < 3; c++) pixel[c] = host::DacTo8(palette[colour * 3 + c]);
            pixel[3] = 255;
        }
    }
    std::string error;
    if (!host::WriteRgbaPng(argv[4], rgba.data(), size, size, host::OutputFile::Replace::RegularFile, error)) {
        std::fprintf(stderr, "airbrawl-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
