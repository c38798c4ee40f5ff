#pragma once
// What the window draws over the machine's picture, decided apart from the
// window: the paused picture, the waiting screen before an online duel, the
// other side's notice, the watchers' count and a replay's time at the foot.
// The host tells it what happened; it tells the presenter, never the machine.
#include <cstdint>
#include <string>

#include "host/common/input_exchange.h"
#include "host/sdl/host_overlay.h"
#include "host/sdl/presenter.h"
#include "host/sdl/run_clock.h"

namespace host {

class WindowOverlay {
public:
    explicit WindowOverlay(const RunClock& clock) : clock_(clock) {}
    // Once the window has its presenter; until then nothing is drawn.
    void Attach(Presenter* presenter) { presenter_ = presenter; }
    // Online: what the other side does, over the picture; empty: nothing.
    void SetNotice(const std::string& notice);
    // Hosting a room: how many watch, at the picture's foot while no notice is over it.
    void SetWatching(int watching);
    int watching() const { return watching_; }  // the watchers last shown
    // Online, before the first frame: what it waits for; one that waits for nothing ends the screen.
    void ShowConnecting(const ConnectingScreen& screen);
    // The clock was paused or went on: the darkened picture, or what it covered.
    void ShowPause();
    // A replay played back, at each retrace start: the time played and, unless it is `watched`
    // (a duel whose end is not known yet), its `length` and the step keys.
    void ShowPlaybackTime(uint64_t frame, uint64_t length, bool watched);

private:
    HostOverlay NoticeOverlay() const;

    const RunClock& clock_;
    Presenter* presenter_ = nullptr;
    std::string notice_;
    int watching_ = 0;
};

}  // namespace host
