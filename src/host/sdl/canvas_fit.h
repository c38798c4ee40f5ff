#pragma once
// Where the canvas goes in a window or on a screen: as large as fits at the
// monitor's 4:3, or with integer scaling each mode 13h pixel a whole number of
// screen pixels (5 x 6 at 1600 x 1200), centred on black, the border cut where
// it does not fit.
#include <SDL.h>

namespace host {

// The canvas's scan lines are 1.2 dots tall on a 4:3 monitor.
constexpr double kLineAspect = 1.2;

SDL_Rect FitCanvas(int windowWidth, int windowHeight, bool wholeMultiples);

}  // namespace host
