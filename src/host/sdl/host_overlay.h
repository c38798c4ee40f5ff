#pragma once
// What the host draws over the machine's picture in the window (a paused game,
// say): never part of the machine, its captures or its screenshots.
#include <string>
#include <vector>

#include "host/sdl/canvas_scaler.h"

namespace host {

struct HostOverlay {
    bool darken = false;   // the picture at a third of its brightness
    std::string caption;   // one line in the ROM font, centred on the picture; empty for none
    int captionScale = 1;  // mode 13h pixels across a dot of the font
    bool atFoot = false;   // the caption in the picture's bottom right corner instead of its middle
    bool operator==(const HostOverlay&) const = default;
};

// A darkened picture's colour components are divided by this.
constexpr int kDarkening = 3;

// The caption's lit dots as canvas rectangles (a mode 13h pixel is two dots by two scan lines).
std::vector<OutputRect> CaptionPixels(const HostOverlay& overlay);

}  // namespace host
