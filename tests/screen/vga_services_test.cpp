// The palette, the retrace waits, the border and the cell height on the emulated VGA.
#include <gtest/gtest.h>

#include <functional>

#include "pc/machine.h"
#include "screen/vga_services.h"
#include "support/machine_fixture.h"

namespace {

// Drives the palette, retrace, border and cell height services and reads the results back from the
// emulated machine. Three copies of the palette take part: WorkingPalette, SavedPalette and the
// DAC. SetUp makes all three equal, so a later difference shows which of them a call touched. The
// retrace cases first put the machine at a known instant, then count the frames a wait lets pass.
class VgaServices : public test::MachineTest {
protected:
    void SetUp() override {
        SetVideoMode(0x13);
        for (int i = 0; i < kPaletteBytes; i++) WorkingPalette[i] = static_cast<uint8_t>((i * 5) % 64);
        SavePalette();
        LoadPaletteToDac();
    }
    uint8_t Dac(int index, int component) { return machine().vga.dac()[index * 3 + component]; }
};

TEST_F(VgaServices, AnEntrySetReachesTheDacAtOnceAndARestoreOnlyAfterTheLoad) {
    const int entries[] = {0, 32, 132, 254, 255};
    for (int index : entries) SetPaletteEntry(static_cast<uint8_t>(index), 1, 2, 63);
    for (int index : entries) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(WorkingPalette[index * 3 + c], c == 2 ? 63 : c + 1) << "entry " << index;
            EXPECT_EQ(Dac(index, c), c == 2 ? 63 : c + 1) << "entry " << index;
            // The saved copy still holds SetUp's formula: entry 32 begins at byte 96, and 96 * 5 %
            // 64 is 32.
            EXPECT_EQ(SavedPalette[index * 3 + c], (index * 3 + c) * 5 % 64) << "entry " << index;
        }
    }
    EXPECT_EQ(Dac(1, 0), 15) << "the neighbours keep their colours";

    RestorePalette();
    for (int index : entries) {
        EXPECT_EQ(WorkingPalette[index * 3], (index * 3) * 5 % 64) << "entry " << index;
        EXPECT_EQ(Dac(index, 0), 1) << "the DAC waits for the load, entry " << index;
    }
    LoadPaletteToDac();
    for (int i = 0; i < kPaletteBytes; i++) ASSERT_EQ(machine().vga.dac()[i], SavedPalette[i]) << "byte " << i;
}

TEST_F(VgaServices, SavingCopiesTheWorkingPaletteAndLeavesTheDac) {
    // Byte 30 is the first component of entry 10, whose DAC value stays at 30 * 5 % 64 = 22
    // because only the array is written.
    WorkingPalette[30] = 9;
    SavePalette();
    EXPECT_EQ(SavedPalette[30], 9);
    EXPECT_EQ(Dac(10, 0), (30 * 5) % 64);
}

struct WaitCase {
    const char* name;
    bool startInRetrace;
    std::function<void()> wait;
    // How many retrace starts pass during the wait; 0 when it ends within the current frame.
    uint64_t framesLater;
    bool endInRetrace;
};

TEST_F(VgaServices, RetraceWaitsReturnAtTheInstantTheyWaitFor) {
    const WaitCase cases[] = {
        {"start, called in a retrace", true, WaitRetraceStart, 0, true},
        {"start, called outside one", false, WaitRetraceStart, 1, true},
        {"end, called outside a retrace", false, WaitRetraceEnd, 0, false},
        {"end, called in one", true, WaitRetraceEnd, 0, false},
        {"whole, called in a retrace", true, WaitRetrace, 0, false},
        {"whole, called outside one", false, WaitRetrace, 1, false},
    };
    for (const WaitCase& c : cases) {
        RunToFrame(machine().frame() + 2);
        // RunToFrame leaves the machine in a retrace and one more instant takes it out. The frame
        // is read only afterwards, so the count starts from there.
        if (!c.startInRetrace) machine().AdvanceToNextInstant();
        uint64_t before = machine().frame();
        c.wait();
        EXPECT_EQ(machine().frame(), before + c.framesLater) << c.name;
        EXPECT_EQ(machine().inRetrace(), c.endInRetrace) << c.name;
    }
}

TEST_F(VgaServices, TheBorderColourGoesToTheOverscanRegisterWithThePictureOn) {
    for (uint8_t colour : {77, 0, 254}) {
        WaitRetrace();
        SetBorderColour(colour);
        EXPECT_EQ(machine().vga.overscan(), colour);
        EXPECT_TRUE(machine().vga.pictureEnabled()) << "colour " << int(colour);
    }
}

TEST_F(VgaServices, TheCellHeightStretchesPixelRowsAndOneIsTheNormalPicture) {
    // The register holds the lines of a cell less one, so 25 gives 26 lines. The value 1 comes
    // last because the check after the loop relies on the two-line cell it leaves.
    for (uint8_t value : {25, 12, 8, 1}) {
        SetCellHeight(value);
        EXPECT_EQ(machine().vga.crtc(9), value);
        EXPECT_EQ(machine().vga.cellLines(), value + 1);
    }
    EXPECT_EQ(pc::kScanLines / machine().vga.cellLines(), 200) << "all 200 rows in view";
}

}  // namespace
