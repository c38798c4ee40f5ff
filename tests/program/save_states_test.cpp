// Save states of the whole program in-process: a restored state is the one saved, the
// sync test catches state that a save state does not keep, whether the list leaves a
// struct out or something outside the input changes the game behind the driver's back,
// and input guessed wrong and put right later leaves the run that the true input makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "duel/state.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/hardware.h"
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

// Input guessed as online play guesses the other side's: no key changes, the keys held as
// before; except a false F10 tapped in the menu, which ends the program if taken for true.
// The truth of each frame is told `lag` frames later, as the other side's input comes, at
// every `every`th frame.
struct GuessedRun {
    int code = -1;
    std::vector<std::pair<uint64_t, uint64_t>> pictures;  // each confirmed picture's frame and hash
    std::vector<std::pair<uint64_t, std::string>> sound;  // the host's sound calls, as each live frame sees them
    pc::RollbackFigures rollbacks;
};

struct Guessed {
    const char* script;
    uint64_t falseF10;  // in the menu
};
// The duel with no sound; the title's and the duel's music on a device, ended with F10 held.
const Guessed kSilentDuel = {kDuelAndOut, 1100};
const Guessed kMusic = {"1 tap b\n3 tap a\n900 tap f1\n1500 tap esc\n2200 down f10\n", 2100};

uint64_t PictureHash(const pc::Vga& vga) {
    uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    };
    add(vga.memory(), pc::kScreenBytes);
    add(vga.textMemory(), pc::kTextBytes);
    add(vga.dac().data(), vga.dac().size());
    return hash;
}

void Guess(uint64_t frame, uint64_t falseF10, const pc::HostInput& truth, pc::HostInput& guess) {
    guess.keyboardBytes.clear();
    if (frame == falseF10) guess.keyboardBytes.push_back(pc::scan::kF10);
    if (frame == falseF10 + 1) guess.keyboardBytes.push_back(pc::scan::kF10 | pc::kBreakBit);
    guess.joystick = truth.joystick;
    guess.exitCode = truth.exitCode;
}

struct Telling {
    uint64_t lag;
    uint64_t every;
};

GuessedRun RunGuessing(const Guessed& guessed, Telling telling) {
    uint64_t lag = telling.lag;
    std::string error;
    auto script = host::ParseScript(guessed.script, error);
    EXPECT_TRUE(script) << error;
    host::Session session(host::SessionOptions{*script, ".", kFrameGuard, std::nullopt});
    test::WatchedScriptHost headless(session);
    headless.quiet = true;
    headless.sound = test::TestSound::Held;
    GuessedRun run;
    auto noteSound = [&run, &headless](uint64_t frame) {
        if (run.sound.empty() || run.sound.back().second != headless.soundCalls.opensAndCloses) {
            run.sound.emplace_back(frame, headless.soundCalls.opensAndCloses);
        }
    };
    headless.onConfirmed = [&run](uint64_t frame, const pc::Vga& vga) {
        run.pictures.emplace_back(frame, PictureHash(vga));
    };
    std::map<uint64_t, pc::HostInput> truths;
    uint64_t toldBefore = 0;  // the truth of the frames before it has been told
    headless.onRetrace = [&](uint64_t frame, const pc::Vga&, pc::HostInput& input) {
        noteSound(frame);
        if (lag == 0) return;
        truths[frame] = input;
        Guess(frame, guessed.falseF10, truths[frame], input);
    };
    if (lag > 0) {
        headless.guessing.wrongSince = [&](uint64_t present) -> std::optional<uint64_t> {
            std::optional<uint64_t> wrong;
            if (present % telling.every != 0) return wrong;
            for (; toldBefore + lag <= present && truths.count(toldBefore); toldBefore++) {
                pc::HostInput guess;
                Guess(toldBefore, guessed.falseF10, truths[toldBefore], guess);
                if (!wrong && guess.keyboardBytes != truths[toldBefore].keyboardBytes) wrong = toldBefore;
            }
            return wrong;
        };
        headless.guessing.replayInput = [&](uint64_t frame, pc::HostInput& input) {
            if (frame < toldBefore) return void(input = truths[frame]);
            Guess(frame, guessed.falseF10, truths[frame], input);
        };
        headless.guessing.confirmedBefore = [&](uint64_t) { return toldBefore; };
        headless.guessing.awaitConfirmation = [&](uint64_t) {
            lag = lag > 1 ? lag - 1 : 0;
            telling.every = 1;
        };
    }
    pc::Machine machine(headless, AIRBRAWL_DATA_DIR);
    try {
        pc::Driver driver(machine, &RunProgram, SavedProgramState());
        try {
            driver.Run();
        } catch (...) {
            run.rollbacks = driver.rollbacks();
            throw;
        }
    } catch (const pc::ProgramExit& exit) {
        run.code = exit.code;
    }
    return run;
}

// Guessed wrong by as many frames as the ring holds, and by less, told a frame at a time or
// in batches: the same exit, and the same pictures, each handed over once and in order, as the
// run on the true input; the music the same calls, each heard once its frame stands.
TEST(SaveStates, InputGuessedWrongAndPutRightLeavesTheRunOfTheTrueInput) {
    for (const Guessed& guessed : {kSilentDuel, kMusic}) {
        GuessedRun straight = RunGuessing(guessed, {0, 1});
        ASSERT_EQ(straight.code, pc::kExitDone);
        ASSERT_FALSE(straight.pictures.empty());
        EXPECT_EQ(straight.rollbacks.rollbacks, 0u);
        for (Telling telling : {Telling{1, 1}, Telling{7, 1}, Telling{pc::kSaveStateSlots, 1}, Telling{8, 8}}) {
            SCOPED_TRACE("told " + std::to_string(telling.lag) + " frames late every " + std::to_string(telling.every) +
                         ", the false F10 at " + std::to_string(guessed.falseF10));
            GuessedRun run = RunGuessing(guessed, telling);
            EXPECT_EQ(run.code, straight.code);
            auto differ = std::mismatch(run.pictures.begin(), run.pictures.end(), straight.pictures.begin(),
                                        straight.pictures.end());
            EXPECT_TRUE(differ.first == run.pictures.end() && differ.second == straight.pictures.end())
                << "the confirmed pictures part at the " << differ.first - run.pictures.begin() << "th of "
                << run.pictures.size() << " (" << straight.pictures.size() << " on the true input)";
            EXPECT_GT(run.rollbacks.rollbacks, 0u);
            EXPECT_LE(run.rollbacks.longest, telling.lag + telling.every - 1);
            // A call made in frame f stands once f's truth is told: seen at the live frame
            // f + lag at the soonest, the straight run's f + 1.
            ASSERT_EQ(run.sound.size(), straight.sound.size());
            for (size_t i = 1; i < run.sound.size(); i++) {
                EXPECT_EQ(run.sound[i].second, straight.sound[i].second);
                EXPECT_GE(run.sound[i].first, straight.sound[i].first + telling.lag - 1) << run.sound[i].second;
                EXPECT_LT(run.sound[i].first, straight.sound[i].first + telling.lag - 1 + telling.every)
                    << run.sound[i].second;
            }
        }
    }
}

}  // namespace
