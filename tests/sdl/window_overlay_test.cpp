// What the window draws over the picture after a run of events: the pause
// covers everything and gives back what it covered, a notice covers the
// watchers' count, and a replay's time sits at the foot unless paused.
#include <gtest/gtest.h>

#include <string>

#include "host/sdl/presenter.h"
#include "host/sdl/run_clock.h"
#include "host/sdl/window_overlay.h"

namespace {

using host::HostOverlay;

// A presenter that shows nothing and keeps the overlay it was last given.
class HeldOverlay : public host::Presenter {
public:
    const char* name() const override { return "held"; }
    bool Show(const pc::Vga&) override { return false; }
    const HostOverlay& overlay() const { return overlay_; }
};

// One letter an event: P the pause key, N and n a notice and none, W two watching and w none,
// R a replay 701 frames into its 7010, V a watched duel 701 frames in, C far behind its live
// edge, K the waiting screen with a room's code and k its end.
void Play(host::RunClock& clock, host::WindowOverlay& overlay, const std::string& events) {
    for (char event : events) {
        if (event == 'P') clock.TogglePause(), overlay.ShowPause();
        if (event == 'N') overlay.SetNotice("THE OTHER SIDE IS AWAY");
        if (event == 'n') overlay.SetNotice("");
        if (event == 'W') overlay.SetWatching(2);
        if (event == 'w') overlay.SetWatching(0);
        if (event == 'R') overlay.ShowPlaybackTime(701, 7010, false);
        if (event == 'V') overlay.ShowPlaybackTime(701, 0, true);
        if (event == 'C') clock.SetCatchingUp(true);
        if (event == 'K') overlay.ShowConnecting({"Waiting for a player", "KX7Q", "http://192.0.2.1/KX7Q"});
        if (event == 'k') overlay.ShowConnecting({});
    }
}

TEST(WindowOverlay, EventsLeaveTheOverlayTheyShould) {
    struct Case {
        const char* events;
        bool darken;
        const char* caption;
        bool atFoot;
    } cases[] = {
        {"", false, "", false},
        {"W", false, "2 watching", true},
        {"WN", false, "THE OTHER SIDE IS AWAY", false},
        {"WNn", false, "2 watching", true},
        {"WNnw", false, "", false},
        {"NP", true, "PAUSED", false},
        {"NPn", true, "PAUSED", false},
        {"NPnP", false, "", false},
        {"PNP", false, "THE OTHER SIDE IS AWAY", false},
        {"PWP", false, "2 watching", true},
        {"R", false, "PgUp PgDn 10 s  0:10 / 1:40", true},
        {"RP", true, "PAUSED", false},
        {"PR", true, "PAUSED", false},
        {"PRPR", false, "PgUp PgDn 10 s  0:10 / 1:40", true},
        {"V", false, "0:10, live", true},
        {"CV", false, "0:10, catching up", true},
        {"K", false, "KX7Q", false},
        {"Kk", false, "", false},
    };
    for (const Case& c : cases) {
        host::RunClock clock(false);
        host::WindowOverlay overlay(clock);
        HeldOverlay presenter;
        overlay.Attach(&presenter);
        Play(clock, overlay, c.events);
        const HostOverlay& shown = presenter.overlay();
        EXPECT_EQ(shown.darken, c.darken) << c.events;
        EXPECT_EQ(shown.caption, c.caption) << c.events;
        EXPECT_EQ(shown.atFoot, c.atFoot) << c.events;
    }
}

// The waiting screen is the one from the room's code and link, not a caption alone.
TEST(WindowOverlay, WaitingScreenShowsWhatItWaitsForAndTheLink) {
    host::RunClock clock(false);
    host::WindowOverlay overlay(clock);
    HeldOverlay presenter;
    overlay.Attach(&presenter);
    Play(clock, overlay, "K");
    EXPECT_EQ(presenter.overlay(), host::ConnectingOverlay({"Waiting for a player", "KX7Q", "http://192.0.2.1/KX7Q"}));
}

}  // namespace
