/*
 * Turns canvas geometry into output pixels and paints them. Place builds two lookup tables per
 * axis, and the other methods read them, so it has to run before shown, OutputOf or Draw.
 * ChangedOutput converts picture changes to canvas rectangles and then, through OutputOf, to
 * output rectangles. Draw fills such a rectangle from the VGA's lines. Because both directions
 * come from one mapping, a partial redraw covers exactly the pixels that a full one would give
 * those dots.
 */
#include "host/sdl/canvas_scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/common/picture.h"
#include "host/sdl/picture_lines.h"

namespace host {

namespace {

// A mode 13h pixel is two dots wide and two scan lines tall on the canvas.
constexpr int kDotsPerPixel = 2;

// For each output position, the source position nearest-neighbour scaling shows there,
// and for each source position the first output position that shows it.
void MapAxis(int sourceSize, int outputSize, std::vector<int>& sourceOf, std::vector<int>& firstOutput) {
    sourceOf.resize(outputSize);
    firstOutput.assign(sourceSize + 1, outputSize);
    // Running downwards makes the last write for a source position its lowest output position.
    for (int at = outputSize - 1; at >= 0; at--) {
        // The product is taken in 64 bits so that a large output cannot overflow an int.
        sourceOf[at] = static_cast<int>(static_cast<int64_t>(at) * sourceSize / outputSize);
        firstOutput[sourceOf[at]] = at;
    }
    // When shrinking, some source positions are never shown; each takes the start of the next
    // shown one, which leaves it an empty range. With 4 dots on 2 columns, sourceOf is 0, 2 and
    // firstOutput becomes 0, 1, 1, 2, 2, so dots 1 and 3 cover nothing.
    for (int source = sourceSize - 1; source >= 0; source--) {
        firstOutput[source] = std::min(firstOutput[source], firstOutput[source + 1]);
    }
}

// The border's four strips, top, bottom, left and right, in canvas dots and lines.
constexpr OutputRect kBorderStrips[] = {
    {0, 0, kCanvasWidth, kBorderLines},
    {0, kCanvasHeight - kBorderLines, kCanvasWidth, kBorderLines},
    {0, kBorderLines, kBorderDots, pc::kScanLines},
    {kCanvasWidth - kBorderDots, kBorderLines, kBorderDots, pc::kScanLines},
};

}  // namespace

// An empty rectangle is not skipped: its corner still stretches the result.
OutputRect Union(const OutputRect& a, const OutputRect& b) {
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

OutputRect CanvasRectOf(const pc::Vga& vga, const PictureRect& rect) {
    int dotsPer = vga.graphics() ? kDotsPerPixel : 1, linesPer = ScanLinesPerPictureLine(vga);
    int top = kBorderLines + rect.top * linesPer;
    // Rows below the last scan line are cut here. A rectangle wholly below it gets a negative
    // height, which OutputOf turns into zero.
    int bottom = std::min(kBorderLines + pc::kScanLines, kBorderLines + rect.bottom * linesPer);
    return {kBorderDots + rect.left * dotsPer, top, (rect.right - rect.left) * dotsPer, bottom - top};
}

void CanvasScaler::Place(int outputWidth, int outputHeight, OutputRect area) {
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    // A negative size becomes zero, which leaves the per-output tables empty and every first
    // position 0.
    area.w = std::max(area.w, 0);
    area.h = std::max(area.h, 0);
    area_ = area;
    MapAxis(kCanvasWidth, area.w, dotOf_, firstColumn_);
    MapAxis(kCanvasHeight, area.h, lineOf_, firstRow_);
}

OutputRect CanvasScaler::shown() const { return OutputOf({0, 0, kCanvasWidth, kCanvasHeight}); }

OutputRect CanvasScaler::OutputOf(const OutputRect& canvas) const {
    auto clampTo = [](int v, int low, int high) { return std::clamp(v, low, high); };
    // Edges are half open, so the right one is the first column of the dot after the rectangle;
    // the tables' extra entry serves the canvas's own far edge.
    int left = area_.x + firstColumn_[clampTo(canvas.x, 0, kCanvasWidth)];
    int right = area_.x + firstColumn_[clampTo(canvas.x + canvas.w, 0, kCanvasWidth)];
    int top = area_.y + firstRow_[clampTo(canvas.y, 0, kCanvasHeight)];
    int bottom = area_.y + firstRow_[clampTo(canvas.y + canvas.h, 0, kCanvasHeight)];
    left = clampTo(left, 0, outputWidth_);
    // Clamping to left rather than 0 keeps the width from going negative.
    right = clampTo(right, left, outputWidth_);
    top = clampTo(top, 0, outputHeight_);
    bottom = clampTo(bottom, top, outputHeight_);
    return {left, top, right - left, bottom - top};
}

void CanvasScaler::Draw(const pc::Vga& vga, const uint32_t* table, const OutputRect& out, uint32_t* pixels,
                        int pitch) const {
    uint8_t dots[kCanvasWidth];
    int shownLine = -1;
    const uint32_t* previous = nullptr;
    for (int y = out.y; y < out.y + out.h; y++) {
        // The pitch counts pixels here, not bytes.
        uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch + out.x;
        int line = lineOf_[y - area_.y];
        // When enlarging, neighbouring rows often show the same line, so the finished row is
        // copied instead of being decoded and converted again.
        if (line == shownLine) {
            std::memcpy(row, previous, static_cast<size_t>(out.w) * sizeof(uint32_t));
        } else {
            CanvasLine(vga, line, dots);
            const int* dotOf = &dotOf_[out.x - area_.x];
            for (int x = 0; x < out.w; x++) row[x] = table[dots[dotOf[x]]];
            shownLine = line;
        }
        previous = row;
    }
}

std::vector<OutputRect> ChangedOutput(const pc::Vga& vga, const PictureChanges& changes, const CanvasScaler& scaler) {
    if (changes.everything) return {scaler.shown()};
    std::vector<OutputRect> rects;
    if (changes.border) {
        for (const OutputRect& strip : kBorderStrips) rects.push_back(scaler.OutputOf(strip));
    }
    for (const PictureRect& rect : changes.rects) {
        // A small change can fall between the shown dots when shrinking and comes out empty.
        OutputRect out = scaler.OutputOf(CanvasRectOf(vga, rect));
        if (out.w > 0 && out.h > 0) rects.push_back(out);
    }
    return rects;
}

}  // namespace host
