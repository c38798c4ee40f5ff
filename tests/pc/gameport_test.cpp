// The game port's timers, counted in reads.
#include <gtest/gtest.h>

#include "pc/gameport.h"

namespace {

// Measures the game port as a program does, by counting reads until an axis bit falls; the read
// that finds it clear is not counted. A test attaches a stick, starts the timers with Out and then
// counts. Buttons need no Out, being plain levels in the same byte.
int ReadsWhileSet(pc::GamePort& port, uint8_t bit) {
    int reads = 0;
    while (port.In() & bit) reads++;
    return reads;
}

TEST(GamePort, EachAxisBitReadsOneForItsCountOfReads) {
    struct Case {
        int axis;
        // The counts fit 16 + (axis + 32768) * 2000 / 65536 rounded down: 0 gives 16 + 1000, and
        // 32767 gives 16 + 1999.
        int reads;
    } cases[] = {{-32768, 16}, {0, 1016}, {32767, 2015}};
    for (const Case& c : cases) {
        pc::GamePort port;
        port.Attach({true, c.axis, c.axis, false, false});
        port.Out();
        EXPECT_EQ(ReadsWhileSet(port, 0x01), c.reads) << c.axis;
        // A fresh port with the first axis centred shows that bit 1 follows the second axis alone.
        pc::GamePort again;
        again.Attach({true, 0, c.axis, false, false});
        again.Out();
        EXPECT_EQ(ReadsWhileSet(again, 0x02), c.reads) << c.axis;
    }
}

TEST(GamePort, WithoutAStickTheAxesFallAtOnceAndTheButtonsReadReleased) {
    pc::GamePort port;
    port.Out();
    EXPECT_EQ(port.In() & 0x33, 0x30);
}

TEST(GamePort, ButtonsReadZeroWhilePressed) {
    pc::GamePort port;
    port.Attach({true, 0, 0, true, false});
    EXPECT_EQ(port.In() & 0x30, 0x20);
    port.Attach({true, 0, 0, true, true});
    EXPECT_EQ(port.In() & 0x30, 0x00);
}

}  // namespace
