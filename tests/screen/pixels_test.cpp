// Single pixels as the duel reads and writes them, off the screen included.
#include <gtest/gtest.h>

#include <cstring>

#include "screen/pixels.h"
#include "screen/vga_services.h"
#include "support/machine_fixture.h"

namespace {

using Pixels = test::MachineTest;

// Writes pixels at and beyond the edges of mode 13h and checks them both through ReadPixel and
// straight in video memory, since only the latter shows a write that landed somewhere else.
TEST_F(Pixels, OnScreenTheyAreVideoMemory) {
    SetVideoMode(0x13);
    WritePixel(319, 199, 42);
    WritePixel(0, 0, 7);
    EXPECT_EQ(Screen()[199 * 320 + 319], 42);
    EXPECT_EQ(ReadPixel(0, 0), 7);
    EXPECT_EQ(ReadPixel(1, 0), 0);
}

TEST_F(Pixels, OffScreenTheyAreSolidAndWritesAreDropped) {
    SetVideoMode(0x13);
    const int places[][2] = {{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {319, 200}, {-5000, 5000}};
    for (const auto& place : places) {
        WritePixel(place[0], place[1], 42);
        EXPECT_EQ(ReadPixel(place[0], place[1]), kOffScreenPixel) << place[0] << ", " << place[1];
    }
    // An unchecked (320, 0) would land on offset 320, the first pixel of row 1, so the whole
    // window must still be 0.
    for (int offset = 0; offset < 65536; offset++) ASSERT_EQ(Screen()[offset], 0) << "offset " << offset;
}

}  // namespace
