// The window's run clock as a state machine: which keys and focus changes
// leave it running, fast forwarding or paused, and what each frame then waits
// for on a wall clock the test holds.
#include <gtest/gtest.h>

#include <string>

#include "host/sdl/run_clock.h"

namespace {

using namespace std::chrono_literals;
using host::RunClock;
using State = RunClock::State;

// Any wall time will do, so long as it is not the clock's own zero.
const RunClock::Time kStart = RunClock::Time{} + 1h;

// One letter an event: P the pause key, F and f fast forward down and up, L focus lost, G gained,
// C and c a watched duel far behind its live edge and near it again.
void Play(RunClock& clock, const std::string& events) {
    for (char event : events) {
        if (event == 'P') clock.TogglePause();
        if (event == 'F') clock.SetFastForward(true);
        if (event == 'f') clock.SetFastForward(false);
        if (event == 'L') clock.LoseFocus();
        if (event == 'G') clock.GainFocus();
        if (event == 'C') clock.SetCatchingUp(true);
        if (event == 'c') clock.SetCatchingUp(false);
    }
}

TEST(RunClock, KeysAndFocusLeaveItRunningFastForwardingOrPaused) {
    struct Case {
        const char* events;
        bool pauseOnFocusLoss;
        State state;
    } cases[] = {
        {"", false, State::Running},        {"P", false, State::Paused},
        {"PP", false, State::Running},      {"F", false, State::FastForward},
        {"Ff", false, State::Running},      {"FP", false, State::Paused},
        {"PF", false, State::Paused},                                       // the key held under the pause ...
        {"PFP", false, State::FastForward},                                 // ... counts once it ends
        {"PFfP", false, State::Running},    {"FL", false, State::Running},  // no key stays held without the focus
        {"L", false, State::Running},       {"L", true, State::Paused},
        {"FL", true, State::Paused},        {"LP", true, State::Running},
        {"FLP", true, State::Running},      {"LG", true, State::Running},  // the focus's pause ends with the focus ...
        {"PLG", true, State::Paused},                                      // ... the player's does not
        {"LPPG", true, State::Paused},      {"LPPLG", true, State::Paused},
        {"LGL", true, State::Paused},       {"LG", false, State::Running},
        {"PLG", false, State::Paused},      {"C", false, State::FastForward},
        {"Cc", false, State::Running},                                           // catching up passes frames as fast
        {"CP", false, State::Paused},       {"CFf", false, State::FastForward},  // the key's end is not the edge's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.events) + (c.pauseOnFocusLoss ? " pausing on focus loss" : ""));
        RunClock clock(c.pauseOnFocusLoss);
        Play(clock, c.events);
        EXPECT_EQ(clock.state(), c.state);
        EXPECT_EQ(clock.paused(), c.state == State::Paused);
        EXPECT_EQ(clock.musicHeld(), c.state != State::Running) << "the music plays only at the machine's pace";
    }
}

TEST(RunClock, RunningItSleepsUntilTheInstantAndCatchesUpWhenBehind) {
    RunClock clock(false);
    EXPECT_FALSE(clock.WaitBefore(1s, kStart)) << "the first instant is now";
    EXPECT_EQ(clock.WaitBefore(1s + 14ms, kStart + 2ms), 12ms);
    EXPECT_FALSE(clock.WaitBefore(1s + 28ms, kStart + 40ms)) << "behind: no sleep";
    EXPECT_FALSE(clock.WaitBefore(1s + 40ms + 500us, kStart + 40ms)) << "under a millisecond is not worth a wake-up";
    EXPECT_EQ(clock.WaitBefore(1s + 56ms, kStart + 40ms), 16ms) << "the clock did not move for being behind";
}

TEST(RunClock, APauseFastForwardOrWaitOnlineIsNotCaughtUpAfter) {
    for (const char* events : {"PP", "Ff", "Cc"}) {
        SCOPED_TRACE(events);
        RunClock clock(false);
        EXPECT_FALSE(clock.WaitBefore(0ms, kStart));
        Play(clock, events);
        // Five seconds later the clock goes on from there, a frame at a time.
        EXPECT_FALSE(clock.WaitBefore(14ms, kStart + 5s));
        EXPECT_EQ(clock.WaitBefore(28ms, kStart + 5s), 14ms);
    }
    RunClock online(false);
    EXPECT_FALSE(online.WaitBefore(0ms, kStart));
    online.Waited(3s);
    EXPECT_EQ(online.WaitBefore(14ms, kStart + 3s + 1ms), 13ms);
}

// A replay's step moves the machine's time 10 s: back is not raced through, forward not slept for.
TEST(RunClock, AStepOfAReplayGoesOnAtThePaceFromWhereItLanded) {
    for (auto landing : {10s, 30s}) {
        RunClock clock(false);
        EXPECT_FALSE(clock.WaitBefore(20s, kStart));
        clock.Stepped();
        EXPECT_FALSE(clock.WaitBefore(landing, kStart + 14ms));
        EXPECT_EQ(clock.WaitBefore(landing + 14ms, kStart + 14ms), 14ms);
    }
}

// A zero sleep lets a page run; a desktop's costs nothing.
TEST(RunClock, FastForwardNeverSleepsAndShowsAPictureAWallFrameAtMost) {
    RunClock clock(false);
    clock.SetFastForward(true);
    EXPECT_EQ(clock.WaitBefore(5s, kStart), 0ms);
    EXPECT_FALSE(clock.WaitBefore(6s, kStart + 5ms));
    EXPECT_EQ(clock.WaitBefore(7s, kStart + 15ms), 0ms);

    EXPECT_TRUE(clock.PictureDue(kStart));
    clock.PictureShown(kStart);
    EXPECT_FALSE(clock.PictureDue(kStart + 5ms));
    EXPECT_TRUE(clock.PictureDue(kStart + 15ms));
    clock.SetFastForward(false);
    EXPECT_TRUE(clock.PictureDue(kStart + 5ms)) << "at the machine's pace every changed picture shows";
}

}  // namespace
