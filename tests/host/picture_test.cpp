// The picture as the monitor shows it: scan lines, the cell height and the border.
#include <gtest/gtest.h>

#include "host/common/capture.h"
#include "host/common/picture.h"
#include "pc/vga.h"

#include <algorithm>

namespace {

// The DAC entry whose colour the canvas shows at (dot, scan line) of the 640 x 400 picture.
uint8_t RedAt(const std::vector<uint8_t>& rgba, int dot, int line) {
    return rgba[((line + host::kBorderLines) * host::kCanvasWidth + dot + host::kBorderDots) * 4];
}

pc::Vga StripedVga() {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    // Pixel row r in a grey whose red component is r & 63.
    for (int r = 0; r < 64; r++) {
        vga.Out(0x3C8, static_cast<uint8_t>(r));
        for (int c = 0; c < 3; c++) vga.Out(0x3C9, static_cast<uint8_t>(r));
    }
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) vga.memory()[y * 320 + x] = static_cast<uint8_t>(y & 63);
    }
    return vga;
}

TEST(Picture, ScanLineSShowsPixelRowSOverTheCellHeight) {
    for (uint8_t reg : {1, 7, 12, 25}) {
        pc::Vga vga = StripedVga();
        vga.Out(0x3D4, 9);
        vga.Out(0x3D5, reg);
        std::vector<uint8_t> rgba;
        host::RenderCanvas(vga, rgba);
        for (int line : {0, 1, 13, 200, 399}) {
            int row = line / (reg + 1);
            EXPECT_EQ(RedAt(rgba, 0, line), host::DacTo8(row & 63)) << "register " << int(reg) << " line " << line;
        }
    }
}

TEST(Picture, TheBorderShowsTheOverscanColourAndABlankedPictureShowsNothingElse) {
    pc::Vga vga = StripedVga();
    vga.Out(0x3C0, 0x31);
    vga.Out(0x3C0, 40);
    std::vector<uint8_t> rgba;
    host::RenderCanvas(vga, rgba);
    EXPECT_EQ(rgba[0], host::DacTo8(40));
    EXPECT_EQ(RedAt(rgba, 0, 100), host::DacTo8(50 & 63));
    vga.In(0x3DA, false);
    vga.Out(0x3C0, 0x11);  // bit 5 clear
    host::RenderCanvas(vga, rgba);
    EXPECT_EQ(RedAt(rgba, 0, 100), host::DacTo8(40));
}

TEST(Picture, TextScreenCutsTrailingBlanksAndTranslatesCodePage437) {
    pc::Vga vga;
    vga.SetMode(pc::kModeColourText80);
    const char row[] = "\x99\x94y!   ";
    for (int i = 0; row[i]; i++) vga.textMemory()[i * 2] = static_cast<uint8_t>(row[i]);
    std::string text = host::TextScreen(vga);
    EXPECT_EQ(text.substr(0, text.find('\n')), "\xc3\x96\xc3\xb6y!");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

}  // namespace
