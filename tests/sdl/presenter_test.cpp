// The window's presenter draws from what changed alone: after any sequence of
// changes its output is the picture drawn whole, and it converts no more than
// the changed pixels and those of a recoloured DAC entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/common/picture.h"
#include "host/sdl/canvas_scaler.h"
#include "host/sdl/shown_picture.h"
#include "pc/vga.h"

namespace {

using host::OutputRect;
using host::PictureRect;

// Applies a running sequence of changes to an emulated VGA and checks that repainting just the
// reported parts matches a full drawing. ShownPicture's Update reports what differs from its
// previous call, ChangedOutput maps that to output rectangles, and CanvasScaler draws those over
// pixels kept from earlier presents. A change that goes unreported therefore stays behind as a
// stale pixel, which Wrong counts. The second test looks at Update's reports alone, to show that
// they are no larger than needed.
constexpr uint16_t kDacWriteIndex = 0x3C8, kDacData = 0x3C9, kAttribute = 0x3C0, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;

void SetDac(pc::Vga& vga, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    vga.Out(kDacWriteIndex, entry);
    for (uint8_t c : {r, g, b}) vga.Out(kDacData, c);
}

// Attribute register 11h with the picture on (bit 5 of the address).
void SetBorder(pc::Vga& vga, uint8_t colour) {
    // Reading 3DAh makes the next write to the attribute port an address; without it that write
    // could be taken as data. The 0x31 that follows is register 11h plus the picture bit 20h.
    vga.In(0x3DA, false);
    vga.Out(kAttribute, 0x31);
    vga.Out(kAttribute, colour);
}

void SetCell(pc::Vga& vga, uint8_t value) {
    vga.Out(kCrtcIndex, pc::kCrtcMaximumScanLine);
    vga.Out(kCrtcData, value);
}

// The output as the presenter keeps it: RGBA bytes in each 32-bit pixel, as the screenshot's canvas.
struct Output {
    int width, height;
    std::vector<uint32_t> pixels;
    host::CanvasScaler scaler;
    host::ShownPicture shown;
    Output(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) { scaler.Place(w, h, {0, 0, w, h}); }
    std::vector<OutputRect> Present(const pc::Vga& vga) {
        host::PictureChanges changes = shown.Update(vga);
        uint32_t table[pc::kDacEntries];
        for (int i = 0; i < pc::kDacEntries; i++) {
            const uint8_t* rgb = &vga.dac()[i * 3];
            // Filled byte by byte and then copied, so the pixel is R, G, B, A in memory whatever
            // the machine's byte order, matching the canvas that Wrong compares with.
            uint8_t bytes[4] = {host::DacTo8(rgb[0]), host::DacTo8(rgb[1]), host::DacTo8(rgb[2]), 255};
            std::memcpy(&table[i], bytes, 4);
        }
        std::vector<OutputRect> rects = host::ChangedOutput(vga, changes, scaler);
        for (const OutputRect& rect : rects) scaler.Draw(vga, table, rect, pixels.data(), width);
        return rects;
    }
    // Pixels that differ from the picture drawn whole, as the screenshot draws it.
    int Wrong(const pc::Vga& vga) const {
        std::vector<uint8_t> canvas, whole;
        host::RenderCanvas(vga, canvas);
        host::ScaleNearest(canvas, host::kCanvasWidth, host::kCanvasHeight, whole, width, height);
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i++) wrong += std::memcmp(&pixels[i], &whole[i * 4], 4) != 0;
        return wrong;
    }
};

void Scribble(pc::Vga& vga, uint8_t seed) {
    // Colours stay within 0 to 36, so entries 5, 9 and 30, which later steps recolour, are in use
    // on the screen.
    for (int i = 0; i < pc::kScreenBytes; i++) vga.memory()[i] = static_cast<uint8_t>((i / 7 + i / 320 + seed) % 37);
}

struct Step {
    const char* what;
    std::function<void(pc::Vga&)> change;
};

// The steps build on one another and their order counts: the border takes colour 200 before entry
// 200 is recoloured, and the blanked picture is switched on again before the text mode.
const Step kSteps[] = {
    {"a picture in mode 13h",
     [](pc::Vga& v) {
         v.SetMode(pc::kModeGraphics13h);
         Scribble(v, 0);
     }},
    {"one pixel", [](pc::Vga& v) { v.memory()[123 * 320 + 45] = 200; }},
    {"a sprite's block",
     [](pc::Vga& v) {
         for (int r = 0; r < 11; r++) std::memset(&v.memory()[(60 + r) * 320 + 90], 9, 16);
     }},
    {"a colour in use recoloured", [](pc::Vga& v) { SetDac(v, 5, 63, 0, 0); }},
    {"a pixel changed and two colours recoloured at once",
     [](pc::Vga& v) {
         v.memory()[7 * 320 + 300] = 30;
         SetDac(v, 9, 0, 63, 0);
         SetDac(v, 30, 0, 0, 63);
     }},
    {"every colour recoloured, as a fade does",
     [](pc::Vga& v) {
         for (int i = 0; i < pc::kDacEntries; i++) SetDac(v, static_cast<uint8_t>(i), i % 64, 63 - i % 64, 32);
     }},
    {"the border colour", [](pc::Vga& v) { SetBorder(v, 200); }},
    {"the border's DAC entry", [](pc::Vga& v) { SetDac(v, 200, 10, 20, 30); }},
    {"a taller cell", [](pc::Vga& v) { SetCell(v, 7); }},
    {"rows beyond the 64 KiB window",
     [](pc::Vga& v) {
         // Cell value 0 makes a row one scan line high, so twice the usual rows are in view and
         // row 204 already runs past the end of the window. Byte 65535 is column 255 of that row,
         // the last one inside.
         SetCell(v, 0);
         v.memory()[65535] = 77;
     }},
    {"the picture blanked",
     [](pc::Vga& v) {
         // Address 0x11 lacks the picture bit, which blanks the picture. No data follows it, so
         // the next step has to read 3DAh again before writing its own address.
         v.In(0x3DA, false);
         v.Out(kAttribute, 0x11);
     }},
    {"the picture back",
     [](pc::Vga& v) {
         v.In(0x3DA, false);
         v.Out(kAttribute, 0x20);
     }},
    {"the text mode", [](pc::Vga& v) { v.SetMode(pc::kModeColourText80); }},
    {"text written",
     [](pc::Vga& v) {
         const uint8_t cells[] = {'A', 0x1F, 'B', 0x4E};
         // A row is 160 bytes, two per cell, so this is row 3, column 10, and each character is
         // followed by its attribute.
         std::memcpy(v.textMemory() + 160 * 3 + 20, cells, sizeof cells);
     }},
    {"a text colour recoloured", [](pc::Vga& v) { SetDac(v, 14, 0, 63, 0); }},
    {"fifty rows",
     [](pc::Vga& v) {
         v.SetTextRows(50);
         v.textMemory()[160 * 49] = 'Z';
     }},
};

TEST(Presenter, DrawingOnlyTheChangesGivesThePictureDrawnWhole) {
    for (auto [width, height] : {std::pair{1008, 748}, std::pair{672, 499}, std::pair{500, 311}}) {
        pc::Vga vga;
        Output output(width, height);
        for (const Step& step : kSteps) {
            step.change(vga);
            output.Present(vga);
            EXPECT_EQ(output.Wrong(vga), 0) << "after " << step.what << " at " << width << " x " << height;
        }
    }
}

TEST(Presenter, ConvertsOnlyWhatChanged) {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    host::ShownPicture shown;
    EXPECT_TRUE(shown.Update(vga).everything);
    EXPECT_FALSE(shown.Update(vga).any()) << "an unchanged picture";

    vga.memory()[100 * 320 + 7] = 3;
    // A rectangle is left, top, right, bottom, the last two just outside it: the single pixel (7,
    // 100) gives {7, 100, 8, 101}.
    EXPECT_EQ(shown.Update(vga).rects, (std::vector<PictureRect>{{7, 100, 8, 101}}));

    // Colour 132 at two places: the recoloured entry changes exactly those pixels.
    for (int r = 150; r < 152; r++) std::memset(&vga.memory()[r * 320 + 40], 132, 16);
    vga.memory()[20 * 320 + 300] = 132;
    // Takes in the new pixels, so that the next report holds the recolouring alone.
    shown.Update(vga);
    SetDac(vga, 132, 40, 22, 22);
    host::PictureChanges changes = shown.Update(vga);
    EXPECT_FALSE(changes.everything);
    EXPECT_FALSE(changes.border);
    // The comparison includes the order: the upper place comes first, and the two equal rows below
    // join into one rectangle.
    EXPECT_EQ(changes.rects, (std::vector<PictureRect>{{300, 20, 301, 21}, {40, 150, 56, 152}}));

    SetDac(vga, 0, 1, 2, 3);  // the border's colour, 0 after a mode set
    changes = shown.Update(vga);
    EXPECT_TRUE(changes.border);
}

}  // namespace
