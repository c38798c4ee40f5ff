#include "host/sdl/window_overlay.h"

#include "host/common/replay.h"

namespace host {

namespace {
// The paused picture: darkened, with the word in the middle.
const HostOverlay kPausedOverlay = {true, "PAUSED", 3};
}  // namespace

void WindowOverlay::SetNotice(const std::string& notice) {
    notice_ = notice;
    if (presenter_ && !clock_.paused()) presenter_->SetOverlay(NoticeOverlay());
}

void WindowOverlay::SetWatching(int watching) {
    watching_ = watching;
    if (presenter_ && !clock_.paused()) presenter_->SetOverlay(NoticeOverlay());
}

// The room's code large, what it waits for over it and the link or the port under it, until
// the game's first frame.
void WindowOverlay::ShowConnecting(const ConnectingScreen& screen) {
    if (!presenter_) return;
    presenter_->SetOverlay(screen.doing.empty() ? NoticeOverlay() : ConnectingOverlay(screen));
}

void WindowOverlay::ShowPause() {
    if (presenter_) presenter_->SetOverlay(clock_.paused() ? kPausedOverlay : NoticeOverlay());
}

// A replay played back: its step keys, the time played and its length at the picture's foot, under the paused caption.
void WindowOverlay::ShowPlaybackTime(uint64_t frame, uint64_t length, bool watched) {
    if (clock_.paused() || !presenter_) return;
    if (watched) {
        // A watched duel's length is not known before its end.
        std::string edge = clock_.catchingUp() ? "catching up" : "live";
        presenter_->SetOverlay({false, PlayingTime(frame) + ", " + edge, 1, true});
        return;
    }
    presenter_->SetOverlay({false, "PgUp PgDn 10 s  " + PlayingTime(frame) + " / " + PlayingTime(length), 1, true});
}

// Online, what the other side does, over the picture; else how many watch, at its foot; else nothing.
HostOverlay WindowOverlay::NoticeOverlay() const {
    if (!notice_.empty()) return HostOverlay{false, notice_, 1};
    if (watching_ > 0) return HostOverlay{false, std::to_string(watching_) + " watching", 1, true};
    return HostOverlay{};
}

}  // namespace host
