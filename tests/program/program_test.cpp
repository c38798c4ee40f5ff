// The whole program in-process on a scripted machine: what it leaves behind.
#include <gtest/gtest.h>

#include "host/common/script.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"

namespace {

// Runs the program straight through, without a driver, until the scripted F10 makes it leave by
// throwing ProgramExit. The machine is declared outside the try block, so its video mode, vectors
// and frame count can still be read after the unwinding.
TEST(Program, F10LeavesTheEightyByTwentyFiveTextModeAndTheBiosKeyboardVector) {
    std::string error;
    auto script = host::ParseScript("1 tap l\n800 tap f10\n", error);
    ASSERT_TRUE(script) << error;
    host::Session session(host::SessionOptions{*script, ".", 3000, std::nullopt});
    host::ScriptHost headless(session, nullptr);
    pc::Machine machine(headless, AIRBRAWL_DATA_DIR);
    // Stays -1 if RunProgram returns without throwing, which fails the check for 0.
    int code = -1;
    try {
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(machine.vga.mode(), pc::kModeColourText80);
    EXPECT_EQ(machine.vga.textRows(), 25);
    EXPECT_EQ(pc::dos::GetVector(9), pc::bios::KeyboardInterrupt) << "the keyboard vector is given back";
    EXPECT_LT(machine.frame(), 1100u) << "zoom-out and wipe take 92 frames";
    // The first zoom step shares frame 800 with the tap, so twelve steps add 11 and the lower
    // bound is 891.
    EXPECT_GE(machine.frame(), 800u + 11 + 80) << "twelve zoom steps from F10's own frame, then the wipe";
}

}  // namespace
