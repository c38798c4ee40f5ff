// Where the window puts the canvas: 4:3 as large as fits, or whole screen
// pixels for each mode 13h pixel, the picture centred and the border cut.
#include <gtest/gtest.h>

#include "host/common/picture.h"
#include "host/sdl/canvas_fit.h"

namespace {

TEST(CanvasFit, WholeMultiplesAreTheLargestNearFourByThreeThatFit) {
    struct Case {
        int windowWidth, windowHeight;
        int across, down;  // screen pixels per mode 13h pixel
        int pictureLeft, pictureTop;
    } cases[] = {
        {1600, 1200, 5, 6, 0, 0},    {3200, 2400, 10, 12, 0, 0}, {1280, 1024, 4, 5, 0, 12},
        {1008, 748, 2, 2, 184, 174}, {640, 480, 2, 2, 0, 40},    {300, 150, 1, 1, -10, -25},
    };
    for (const Case& c : cases) {
        SDL_Rect rect = host::FitCanvas(c.windowWidth, c.windowHeight, true);
        SCOPED_TRACE(std::to_string(c.windowWidth) + " x " + std::to_string(c.windowHeight));
        EXPECT_EQ(rect.w, host::kCanvasWidth * c.across / 2);
        EXPECT_EQ(rect.h, host::kCanvasHeight * c.down / 2);
        EXPECT_EQ(rect.x + host::kBorderDots * c.across / 2, c.pictureLeft);
        EXPECT_EQ(rect.y + host::kBorderLines * c.down / 2, c.pictureTop);
    }
}

TEST(CanvasFit, OtherwiseTheCanvasFillsAtFourByThree) {
    SDL_Rect wide = host::FitCanvas(2000, 1000, false);
    EXPECT_EQ(wide.h, 1000);
    EXPECT_NEAR(wide.w, 1000 * host::kCanvasWidth / (host::kCanvasHeight * host::kLineAspect), 1);
    EXPECT_EQ(wide.x, (2000 - wide.w) / 2);
    SDL_Rect tall = host::FitCanvas(1000, 2000, false);
    EXPECT_EQ(tall.w, 1000);
    EXPECT_EQ(tall.y, (2000 - tall.h) / 2);
}

}  // namespace
