#pragma once
// Text the window host draws over the picture, found in a photograph of the
// window: white letters of the ROM font, at a given scale, anywhere.
#include <string>

#include "window/real_window.h"

namespace online_test {

// Whether `text` at `scale` mode 13h pixels a font dot is drawn in `grab`, a window showing the
// whole canvas: every lit dot of its glyphs white, and nearly every other dot not.
bool ShowsText(const test::Grab& grab, const std::string& text, int scale);

// The grab as a PNG-less picture a person can look at: a binary PPM.
void SavePpm(const test::Grab& grab, const std::filesystem::path& path);

}  // namespace online_test
