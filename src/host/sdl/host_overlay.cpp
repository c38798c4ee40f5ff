#include "host/sdl/host_overlay.h"

#include <algorithm>

#include "host/common/picture.h"
#include "pc/rom_font.h"

namespace host {

namespace {
constexpr int kGlyphSize = 8;
constexpr int kDotsPerPixel = 2;
constexpr int kFootMargin = 2;    // mode 13h pixels between a caption at the foot and the picture's edges
constexpr int kLargestScale = 5;  // a room's code, 240 x 40 mode 13h pixels

// The length of `text` that fits across the picture at `scale`.
int FittingLength(const std::string& text, int scale) {
    return std::min(static_cast<int>(text.size()), pc::kScreenWidth / (kGlyphSize * scale));
}

// One line's lit dots, its first glyph's top left corner at (`left`, `top`) in mode 13h pixels.
void AddLine(const std::string& text, int scale, int left, int top, std::vector<OutputRect>& pixels) {
    int glyph = kGlyphSize * scale, dot = kDotsPerPixel * scale;
    for (int i = 0; i < FittingLength(text, scale); i++) {
        const uint8_t* rows = pc::RomFont8x8() + static_cast<uint8_t>(text[i]) * kGlyphSize;
        for (int row = 0; row < kGlyphSize; row++) {
            for (int column = 0; column < kGlyphSize; column++) {
                if (!(rows[row] & (0x80 >> column))) continue;
                int x = left + i * glyph + column * scale, y = top + row * scale;
                pixels.push_back({kBorderDots + x * kDotsPerPixel, kBorderLines + y * kDotsPerPixel, dot, dot});
            }
        }
    }
}

void AddCentredLine(const std::string& text, int scale, int top, std::vector<OutputRect>& pixels) {
    AddLine(text, scale, (pc::kScreenWidth - FittingLength(text, scale) * kGlyphSize * scale) / 2, top, pixels);
}

// The height of a group of lines at scale 1 with the blank line that parts it from the caption.
int GroupHeight(const std::vector<std::string>& lines) {
    return lines.empty() ? 0 : static_cast<int>(lines.size() + 1) * kGlyphSize;
}

}  // namespace

HostOverlay ConnectingOverlay(const ConnectingScreen& screen) {
    HostOverlay overlay;
    overlay.over = {screen.doing};
    overlay.caption = screen.code.empty() ? screen.where : screen.code;
    int length = std::max(1, static_cast<int>(overlay.caption.size()));
    overlay.captionScale = std::clamp(pc::kScreenWidth / (kGlyphSize * length), 1, kLargestScale);
    if (screen.code.empty()) return overlay;
    // A link too long for one line goes on over as many as it needs.
    for (size_t at = 0; at < screen.where.size(); at += kCaptionColumns) {
        overlay.under.push_back(screen.where.substr(at, kCaptionColumns));
    }
    return overlay;
}

std::vector<OutputRect> CaptionPixels(const HostOverlay& overlay) {
    std::vector<OutputRect> pixels;
    int scale = std::max(1, overlay.captionScale), glyph = kGlyphSize * scale;
    if (overlay.atFoot) {
        int length = FittingLength(overlay.caption, scale);
        AddLine(overlay.caption, scale, pc::kScreenWidth - length * glyph - kFootMargin,
                pc::kScreenHeight - glyph - kFootMargin, pixels);
        return pixels;
    }
    int height = GroupHeight(overlay.over) + glyph + GroupHeight(overlay.under);
    int top = (pc::kScreenHeight - height) / 2;
    for (const std::string& line : overlay.over) {
        AddCentredLine(line, 1, top, pixels);
        top += kGlyphSize;
    }
    if (!overlay.over.empty()) top += kGlyphSize;
    AddCentredLine(overlay.caption, scale, top, pixels);
    top += glyph + kGlyphSize;
    for (const std::string& line : overlay.under) {
        AddCentredLine(line, 1, top, pixels);
        top += kGlyphSize;
    }
    return pixels;
}

}  // namespace host
