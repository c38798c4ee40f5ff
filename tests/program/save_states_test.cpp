// Save states of the whole program in-process: a restored state is the one saved, and the
// sync test catches state that a save state does not keep, whether the list leaves a
// struct out or something outside the input changes the game behind the driver's back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duel/state.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "shell/saved_state.h"
#include "support/watched_script_host.h"

namespace {

// No sound; the menu at 700, a duel from 701 with both players flying and shooting; Escape
// back to the menu and F10.
constexpr const char* kDuelAndOut =
    "1 tap l\n701 tap f1\n800 down up\n800 down r\n830 up up\n830 up r\n840 tap rshift\n"
    "850 tap lshift\n860 down left\n900 up left\n1000 tap esc\n1150 tap f10\n";
constexpr uint64_t kFrameGuard = 3000;

struct SyncRun {
    int code = -1;
    std::string err;
};

// The program on the script host with the test's hook, under a sync test of `frames`.
SyncRun RunSyncTest(const std::vector<pc::StateRegion>& saved, int frames,
                    const test::WatchedScriptHost::RetraceWatch& watch = {}) {
    std::string error;
    auto script = host::ParseScript(kDuelAndOut, error);
    EXPECT_TRUE(script) << error;
    host::Session session(host::SessionOptions{*script, ".", kFrameGuard, std::nullopt});
    test::WatchedScriptHost headless(session);
    headless.quiet = true;
    headless.onRetrace = watch;
    pc::Machine machine(headless, AIRBRAWL_DATA_DIR);
    SyncRun run;
    testing::internal::CaptureStderr();
    try {
        pc::Driver driver(machine, &RunProgram, saved);
        driver.SetSyncTest(frames);
        driver.Run();
    } catch (const pc::ProgramExit& exit) {
        run.code = exit.code;
    } catch (const pc::DriverStop& stop) {
        run.code = stop.code;
    }
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

std::vector<pc::StateRegion> SavedWithout(const char* name) {
    std::vector<pc::StateRegion> regions;
    for (const pc::StateRegion& region : SavedProgramState()) {
        if (std::string(region.name) != name) regions.push_back(region);
    }
    EXPECT_EQ(regions.size() + 1, SavedProgramState().size()) << name << " is in the list";
    return regions;
}

TEST(SaveStates, EverythingListedHoldsASyncTestOfTenFramesToF10) {
    std::vector<pc::StateRegion> all(SavedProgramState().begin(), SavedProgramState().end());
    SyncRun run = RunSyncTest(all, pc::kMaxSyncTestFrames);
    EXPECT_EQ(run.code, pc::kExitDone) << run.err;
}

class LeftOut : public ::testing::TestWithParam<const char*> {};

TEST_P(LeftOut, AStructTheSaveStateDoesNotKeepEndsTheSyncTestWithSevenNamingTheFrame) {
    SyncRun run = RunSyncTest(SavedWithout(GetParam()), 8);
    EXPECT_EQ(run.code, pc::kExitMachinesDiffer);
    EXPECT_NE(run.err.find("sync test: frame "), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Structs, LeftOut, ::testing::Values("Duel", "Input"));

// A host that moves a chopper on its own at each live retrace start: frames simulated again
// see no host, so they come out otherwise.
TEST(SaveStates, StateChangedOutsideTheInputEndsTheSyncTest) {
    std::vector<pc::StateRegion> all(SavedProgramState().begin(), SavedProgramState().end());
    SyncRun run = RunSyncTest(all, 1, [](uint64_t frame, const pc::Vga&, pc::HostInput&) {
        if (frame > 800) Duel.Choppers[0].Y++;
    });
    EXPECT_EQ(run.code, pc::kExitMachinesDiffer);
    EXPECT_NE(run.err.find("sync test: frame 802 "), std::string::npos) << run.err;
}

}  // namespace
