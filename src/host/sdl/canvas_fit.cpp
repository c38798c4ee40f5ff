#include "host/sdl/canvas_fit.h"

#include <cmath>

#include "host/common/picture.h"

namespace host {

namespace {

constexpr int kPictureWidth = 320, kPictureHeight = 200;  // mode 13h pixels inside the border

SDL_Rect FitFourByThree(int windowWidth, int windowHeight) {
    double wanted = kCanvasWidth / (kCanvasHeight * kLineAspect);
    int width = windowWidth, height = static_cast<int>(windowWidth / wanted);
    if (height > windowHeight) {
        height = windowHeight;
        width = static_cast<int>(windowHeight * wanted);
    }
    return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

// The largest whole width per pixel whose height, the nearest whole number to 1.2 times it, still fits.
SDL_Rect FitWholeMultiples(int windowWidth, int windowHeight) {
    int across = 1, down = 1;
    for (int a = windowWidth / kPictureWidth; a >= 1; a--) {
        int b = static_cast<int>(std::lround(a * kLineAspect));
        if (kPictureHeight * b <= windowHeight) {
            across = a;
            down = b;
            break;
        }
    }
    // A canvas dot is half a pixel wide, a scan line half a pixel tall.
    int width = kCanvasWidth * across / 2, height = kCanvasHeight * down / 2;
    int pictureLeft = (windowWidth - kPictureWidth * across) / 2;
    int pictureTop = (windowHeight - kPictureHeight * down) / 2;
    return {pictureLeft - kBorderDots * across / 2, pictureTop - kBorderLines * down / 2, width, height};
}

}  // namespace

SDL_Rect FitCanvas(int windowWidth, int windowHeight, bool wholeMultiples) {
    return wholeMultiples ? FitWholeMultiples(windowWidth, windowHeight) : FitFourByThree(windowWidth, windowHeight);
}

}  // namespace host
