#pragma once
// The canvas (host/common/picture.h) scaled into an output of 32-bit pixels
// by nearest neighbour, converted through a 256-entry colour table, one
// output rectangle at a time.
#include <cstdint>
#include <vector>

#include "host/sdl/shown_picture.h"
#include "pc/vga.h"

namespace host {

struct OutputRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const OutputRect&) const = default;
};

OutputRect Union(const OutputRect& a, const OutputRect& b);

// The canvas dots and lines of part of the picture (border offsets and cell height applied).
OutputRect CanvasRectOf(const pc::Vga& vga, const PictureRect& rect);

class CanvasScaler {
public:
    // The output's size and the canvas's place in it (host/sdl/canvas_fit.h), which
    // may reach past the output's edges: what lies beyond is cut.
    void Place(int outputWidth, int outputHeight, OutputRect area);
    // The part of the output the canvas covers.
    OutputRect shown() const;
    // The output pixels that show canvas rectangle `canvas`, cut to the output.
    OutputRect OutputOf(const OutputRect& canvas) const;
    // Draws output rectangle `out` (inside the area) from the VGA as it is now.
    void Draw(const pc::Vga& vga, const uint32_t* table, const OutputRect& out, uint32_t* pixels, int pitch) const;

private:
    OutputRect area_;
    int outputWidth_ = 0, outputHeight_ = 0;
    std::vector<int> dotOf_;        // per output column of the area: canvas dot
    std::vector<int> lineOf_;       // per output row of the area: canvas line
    std::vector<int> firstColumn_;  // per canvas dot (and one past): first output column showing it
    std::vector<int> firstRow_;     // per canvas line (and one past): first output row showing it
};

// The output rectangles that show `changes` (the whole area for everything).
std::vector<OutputRect> ChangedOutput(const pc::Vga& vga, const PictureChanges& changes, const CanvasScaler& scaler);

}  // namespace host
