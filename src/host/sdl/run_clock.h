#pragma once
// How the window's frames keep time, decided apart from the window: at the
// machine's own pace, held to the wall clock; as fast as the host runs them
// while the fast-forward key is held; or not at all while paused. The host
// tells it what happened (keys, focus, a wait online) and asks it what a
// frame waits for; it sees no SDL and reads no clock of its own.
#include <chrono>
#include <cstdint>
#include <optional>

namespace host {

class RunClock {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    enum class State { Running, FastForward, Paused };

    explicit RunClock(bool pauseOnFocusLoss) : pauseOnFocusLoss_(pauseOnFocusLoss) {}

    void TogglePause();
    // The fast-forward key went down (true) or up; it counts again once a pause ends.
    void SetFastForward(bool held);
    // The window lost the keyboard: no key stays held, and the game pauses if the player asked for that.
    void LoseFocus();
    // The keyboard came back: a pause the lost focus made ends; one the player made stays.
    void GainFocus();
    // Watching a duel far behind its live edge: frames pass as in fast forward until it is near.
    void SetCatchingUp(bool behind);
    bool catchingUp() const { return catchingUp_; }
    // Online, the machine stood still this long for the other side: the clock resumes from there.
    void Waited(Duration pause);
    // A replay's step moved the machine's time: the clock starts afresh from the frame it landed on.
    void Stepped() { start_.reset(); }

    State state() const;
    bool paused() const { return paused_; }
    bool fastForward() const { return fastForward_; }
    // The music stands still whenever frames do not pass at the machine's pace.
    bool musicHeld() const { return paused_ || fastForward_ || catchingUp_; }

    // What the machine waits at wall time `now` before its instant `machineTime`: nothing
    // (behind, or under a millisecond ahead), or a sleep of that long. In fast forward a
    // sleep of zero once a wall-clock frame, so that a page's events and drawing run.
    std::optional<Duration> WaitBefore(std::chrono::nanoseconds machineTime, Time now);
    // Whether a picture is worth presenting at `now`: in fast forward the screen shows no more than one a wall frame.
    bool PictureDue(Time now) const;
    void PictureShown(Time now) { lastPicture_ = now; }

private:
    bool pauseOnFocusLoss_;
    bool paused_ = false;
    bool pausedByFocus_ = false;  // the pause is the lost focus's, not the player's
    bool fastForward_ = false;
    bool catchingUp_ = false;
    std::optional<Time> start_;  // the wall time of the machine's time 0, set at the first wait
    Time lastTurn_{};            // the last zero sleep of fast forward
    Time lastPicture_{};
};

}  // namespace host
