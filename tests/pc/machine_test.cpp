// The machine's clock, interrupts and keyboard path.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "support/machine_fixture.h"

namespace {

using MachineClock = test::MachineTest;

// Steps through the machine's instants, which alternate between the start and the end of a
// retrace. The frame number goes up at a start, so a frame opens with its retrace and spends the
// rest of its time with the bit clear.
TEST_F(MachineClock, TheRetraceBitIsSetFromRetraceStartToRetraceEnd) {
    std::vector<std::pair<uint64_t, bool>> seen;
    for (int i = 0; i < 6; i++) {
        machine().AdvanceToNextInstant();
        seen.push_back({machine().frame(), (pc::In(0x3DA) & 0x08) != 0});
    }
    std::vector<std::pair<uint64_t, bool>> want = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
    EXPECT_EQ(seen, want);
}

TEST_F(MachineClock, PollingTheStatusPortMovesTimeOnAndOtherReadsDoNot) {
    uint64_t start = machine().frame();
    for (int i = 0; i < 1000; i++) pc::In(0x201);
    for (int i = 0; i < 1000; i++) pc::In(0x60);
    EXPECT_EQ(machine().frame(), start);
    // Only the status reads move the clock here, and without that these loops would never end.
    // Waiting for set, clear and set again crosses exactly one frame boundary, even if the first
    // wait ends in the middle of a retrace.
    while (!(pc::In(0x3DA) & 0x08)) {
    }
    while (pc::In(0x3DA) & 0x08) {
    }
    while (!(pc::In(0x3DA) & 0x08)) {
    }
    EXPECT_EQ(machine().frame(), start + 1);
}

TEST(MachineTime, FramesRunAtSeventyPointZeroEightSixHertz) {
    EXPECT_EQ(pc::FrameStartNanoseconds(0), 0u);
    // 125875 frames come to exactly 1796 seconds, so a rounding error carried from frame to frame
    // would show up here.
    EXPECT_EQ(pc::FrameStartNanoseconds(125875), 1796000000000u);  // 800 x 449 dots at 25.175 MHz
    EXPECT_EQ(pc::FrameStartNanoseconds(70), 998768619u);          // 70 frames: just under a second
    // Two scan lines of 800 dots: 1600 / 25.175 MHz is about 63555 ns.
    EXPECT_NEAR(static_cast<double>(pc::kRetraceNanoseconds), 63555.0, 1.0);
}

// A vector holds a plain function with no argument, so the handlers record into a global, and each
// test that uses it clears it first.
std::vector<uint8_t> handled;
void RecordingHandler() {
    handled.push_back(pc::In(0x60));
    // The end of interrupt, command 0x20 to the controller's port 0x20, lets the next keyboard
    // byte in.
    pc::Out(0x20, 0x20);
}
// Leaves out the end of interrupt on purpose, to show the controller holding back what follows.
void ForgetfulHandler() { handled.push_back(pc::In(0x60)); }

TEST_F(MachineClock, KeyboardBytesReachTheVectorNineHandlerInOrderAtRetraceStart) {
    handled.clear();
    pc::dos::SetVector(9, RecordingHandler);
    SendKeyboardBytes({0xE0, 0x48, 0xE0, 0xC8});
    EXPECT_TRUE(handled.empty());
    RunToFrame(1);
    EXPECT_EQ(handled, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
}

TEST_F(MachineClock, BytesWaitWhileInterruptsAreOffOrTheLastHadNoEndOfInterrupt) {
    handled.clear();
    pc::dos::SetVector(9, RecordingHandler);
    pc::DisableInterrupts();
    SendKeyboardBytes({0x1E, 0x9E});
    RunToFrame(1);
    EXPECT_TRUE(handled.empty());
    // The waiting bytes are delivered inside this call; no time passes before the check.
    pc::EnableInterrupts();
    EXPECT_EQ(handled, (std::vector<uint8_t>{0x1E, 0x9E}));

    handled.clear();
    pc::dos::SetVector(9, ForgetfulHandler);
    SendKeyboardBytes({0x30, 0xB0});
    RunToFrame(2);
    EXPECT_EQ(handled, (std::vector<uint8_t>{0x30})) << "no EOI: the controller holds the next byte";
}

TEST_F(MachineClock, VectorsAreSetAndReadBack) {
    pc::InterruptHandler bios = pc::dos::GetVector(9);
    EXPECT_EQ(bios, pc::bios::KeyboardInterrupt);
    pc::dos::SetVector(9, RecordingHandler);
    EXPECT_EQ(pc::dos::GetVector(9), RecordingHandler);
    pc::dos::SetVector(9, bios);
    EXPECT_EQ(pc::dos::GetVector(9), bios);
}

TEST_F(MachineClock, TheExitServiceEndsTheProcessWithItsCode) {
    try {
        // Exit leaves by throwing, so the program's stack unwinds up to whoever catches the
        // ProgramExit.
        pc::dos::Exit(14);
        FAIL() << "Exit returned";
    } catch (const pc::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 14);
    }
}

TEST_F(MachineClock, OutWordSendsTheLowByteFirstToThePortAndTheHighToTheNext) {
    pc::bios::SetVideoMode(0x13);
    // A status read puts the attribute flip-flop at address, so the next byte to 0x3C0 selects a
    // register.
    pc::In(0x3DA);
    // 0x31 goes to 0x3C0 and selects register 11h with the picture on; the 0x00 goes to 0x3C1,
    // which ignores writes. The flip-flop is left at data, so 254 becomes the overscan colour.
    pc::OutWord(0x3C0, 0x0031);
    pc::Out(0x3C0, 254);
    EXPECT_EQ(machine().vga.overscan(), 254);
    EXPECT_TRUE(machine().vga.pictureEnabled());
}

// These checks hold in every build, NDEBUG or not: a fault names itself instead of running on.
TEST(MachineGuard, ThePcWithNoMachineRunningEndsTheProcessWithAMessage) {
    // A plain TEST, since the fixture would have a machine running.
    EXPECT_DEATH(pc::In(0x60), "no machine running");
}

TEST_F(MachineClock, ASecondMachineWhileOneRunsEndsTheProcessWithAMessage) {
    // The death happens in a child process, so the fixture's own machine is untouched.
    EXPECT_DEATH({ pc::Machine second(machine().host(), "."); }, "a second machine");
}

}  // namespace
