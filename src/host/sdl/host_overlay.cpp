#include "host/sdl/host_overlay.h"

#include <algorithm>

#include "host/common/picture.h"
#include "pc/rom_font.h"

namespace host {

namespace {
constexpr int kGlyphSize = 8;
constexpr int kDotsPerPixel = 2;
constexpr int kFootMargin = 2;  // mode 13h pixels between a caption at the foot and the picture's edges
}  // namespace

std::vector<OutputRect> CaptionPixels(const HostOverlay& overlay) {
    std::vector<OutputRect> pixels;
    int scale = std::max(1, overlay.captionScale), glyph = kGlyphSize * scale, dot = kDotsPerPixel * scale;
    int length = std::min(static_cast<int>(overlay.caption.size()), pc::kScreenWidth / glyph);
    int left = (pc::kScreenWidth - length * glyph) / 2, top = (pc::kScreenHeight - glyph) / 2;
    if (overlay.atFoot) {
        left = pc::kScreenWidth - length * glyph - kFootMargin;
        top = pc::kScreenHeight - glyph - kFootMargin;
    }
    for (int i = 0; i < length; i++) {
        const uint8_t* rows = pc::RomFont8x8() + static_cast<uint8_t>(overlay.caption[i]) * kGlyphSize;
        for (int row = 0; row < kGlyphSize; row++) {
            for (int column = 0; column < kGlyphSize; column++) {
                if (!(rows[row] & (0x80 >> column))) continue;
                int x = left + i * glyph + column * scale, y = top + row * scale;
                pixels.push_back({kBorderDots + x * kDotsPerPixel, kBorderLines + y * kDotsPerPixel, dot, dot});
            }
        }
    }
    return pixels;
}

}  // namespace host
