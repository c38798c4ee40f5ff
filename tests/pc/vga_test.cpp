// The VGA's registers as the game drives them.
#include <gtest/gtest.h>

#include "pc/vga.h"

namespace {

// Drives the VGA through its ports with no machine around it, and checks the result through its
// accessors. Much of it is about state kept between writes: the DAC index with its count of
// components, and the attribute port's flip-flop between address and data. A test therefore
// depends on the exact order of its port accesses.
TEST(Vga, DacWriteIndexAdvancesAfterEveryThirdComponent) {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    vga.Out(0x3C8, 10);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 70}) vga.Out(0x3C9, v);
    // Register 10 starts at byte 10 * 3 = 30; the seventh value falls in register 12, at byte 36,
    // as 6.
    EXPECT_EQ(vga.dac()[30], 1);
    EXPECT_EQ(vga.dac()[32], 3);
    EXPECT_EQ(vga.dac()[33], 4);
    EXPECT_EQ(vga.dac()[35], 6);
    EXPECT_EQ(vga.dac()[36], 70 & 0x3F) << "components are six bits";
}

TEST(Vga, DacReadsBackThroughItsReadIndex) {
    pc::Vga vga;
    vga.Out(0x3C8, 200);
    vga.Out(0x3C9, 11);
    vga.Out(0x3C9, 22);
    vga.Out(0x3C9, 33);
    vga.Out(0x3C7, 200);
    EXPECT_EQ(vga.In(0x3C9, false), 11);
    EXPECT_EQ(vga.In(0x3C9, false), 22);
    EXPECT_EQ(vga.In(0x3C9, false), 33);
}

TEST(Vga, AttributeFlipFlopAlternatesAndAStatusReadResetsIt) {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    vga.Out(0x3C0, 0x31);  // address 11h, picture on
    vga.Out(0x3C0, 254);   // data
    EXPECT_EQ(vga.overscan(), 254);
    vga.Out(0x3C0, 0x31);  // address again
    // Without this read the next 0x31 would be stored as the overscan colour and the 7 taken as an
    // address.
    vga.In(0x3DA, false);  // back to address
    vga.Out(0x3C0, 0x31);  // so this is an address, not data
    vga.Out(0x3C0, 7);
    EXPECT_EQ(vga.overscan(), 7);
}

TEST(Vga, TheDataReadPortTakesNoWritesAndAClearBitFiveBlanksThePicture) {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    vga.Out(0x3C0, 0x11);  // bit 5 clear
    EXPECT_FALSE(vga.pictureEnabled());
    vga.Out(0x3C1, 99);  // changes nothing, flip-flop stays at data
    // Had the write to 0x3C1 moved the flip-flop on, this 5 would select a register instead of
    // setting the colour.
    vga.Out(0x3C0, 5);
    EXPECT_EQ(vga.overscan(), 5);
    vga.Out(0x3C0, 0x20);
    EXPECT_TRUE(vga.pictureEnabled());
}

TEST(Vga, ModeSetClearsMemoryAndSetsTheCellHeightRegister) {
    pc::Vga vga;
    vga.SetMode(pc::kModeGraphics13h);
    vga.memory()[1234] = 9;
    vga.Out(0x3D4, 9);
    vga.Out(0x3D5, 12);
    // The low five bits hold the height less one: 12 gives 13 lines, and the 0x41 set by the mode
    // gives 1 + 1 = 2.
    EXPECT_EQ(vga.cellLines(), 13);
    vga.SetMode(pc::kModeGraphics13h);
    EXPECT_EQ(vga.memory()[1234], 0);
    EXPECT_EQ(vga.crtc(9), 0x41);
    EXPECT_EQ(vga.cellLines(), 2);
    EXPECT_EQ(vga.overscan(), 0);
    EXPECT_EQ(vga.dac()[15 * 3], 63) << "entry 15 of the default palette is white";
    EXPECT_EQ(vga.dac()[31 * 3], 63) << "the grey ramp ends in white";
}

TEST(Vga, StatusBitThreeFollowsTheRetrace) {
    pc::Vga vga;
    // The caller passes in whether the retrace is on, as the VGA has no clock of its own here.
    EXPECT_EQ(vga.In(0x3DA, true) & 0x08, 0x08);
    EXPECT_EQ(vga.In(0x3DA, false) & 0x08, 0);
}

}  // namespace
