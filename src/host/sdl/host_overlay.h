#pragma once
// What the host draws over the machine's picture in the window (a paused game,
// say): never part of the machine, its captures or its screenshots.
#include <string>
#include <vector>

#include "host/common/input_exchange.h"
#include "host/sdl/canvas_scaler.h"

namespace host {

struct HostOverlay {
    bool darken = false;   // the picture at a third of its brightness
    std::string caption;   // one line in the ROM font, centred on the picture; empty for none
    int captionScale = 1;  // mode 13h pixels across a dot of the font
    bool atFoot = false;   // the caption in the picture's bottom right corner instead of its middle
    // Lines at scale 1 centred over and under the caption, a blank line between (not at the foot).
    std::vector<std::string> over = {}, under = {};
    bool operator==(const HostOverlay&) const = default;
};

// The characters of a line at scale 1 across the picture; the rest of a longer one is cut.
constexpr int kCaptionColumns = 40;

// A darkened picture's colour components are divided by this.
constexpr int kDarkening = 3;

// Online, before the first frame: what it waits for, the room's code (or the port, or the
// host's address) as large as fits, and the link under it.
HostOverlay ConnectingOverlay(const ConnectingScreen& screen);

// The caption's lit dots as canvas rectangles (a mode 13h pixel is two dots by two scan lines).
std::vector<OutputRect> CaptionPixels(const HostOverlay& overlay);

}  // namespace host
