#include "host/sdl/run_clock.h"

namespace host {

namespace {

constexpr auto kShortestSleep = std::chrono::milliseconds(1);  // a wake-up costs more than this gains
constexpr auto kWallFrame = std::chrono::microseconds(14268);  // a frame of a 70 Hz screen

}  // namespace

// The clock goes on from where the pause ends, not from before it.
void RunClock::TogglePause() {
    paused_ = !paused_;
    pausedByFocus_ = false;
    if (!paused_) start_.reset();
}

// Every frame still passes, as fast as the host runs them; the clock starts afresh at the end.
void RunClock::SetFastForward(bool held) {
    if (held == fastForward_) return;
    fastForward_ = held;
    start_.reset();
}

void RunClock::SetCatchingUp(bool behind) {
    if (behind == catchingUp_) return;
    catchingUp_ = behind;
    start_.reset();
}

void RunClock::LoseFocus() {
    SetFastForward(false);
    if (!pauseOnFocusLoss_ || paused_) return;
    paused_ = true;
    pausedByFocus_ = true;
}

void RunClock::GainFocus() {
    if (!pausedByFocus_) return;
    TogglePause();
}

void RunClock::Waited(Duration pause) {
    if (start_) *start_ += pause;
}

RunClock::State RunClock::state() const {
    if (paused_) return State::Paused;
    return fastForward_ || catchingUp_ ? State::FastForward : State::Running;
}

// Behind the wall clock the machine catches up instant by instant, without sleeping.
// Events wait for the next retrace start, at most a frame away. The retrace end,
// 64 us after its start, is not worth a wake-up: the machine may run that far ahead.
std::optional<RunClock::Duration> RunClock::WaitBefore(std::chrono::nanoseconds machineTime, Time now) {
    if (fastForward_ || catchingUp_) {
        if (now - lastTurn_ < kWallFrame) return std::nullopt;
        lastTurn_ = now;
        return Duration::zero();
    }
    if (!start_) start_ = now - machineTime;
    Duration ahead = *start_ + machineTime - now;
    if (ahead > kShortestSleep) return ahead;
    return std::nullopt;
}

bool RunClock::PictureDue(Time now) const { return !(fastForward_ || catchingUp_) || now - lastPicture_ >= kWallFrame; }

}  // namespace host
