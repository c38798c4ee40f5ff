/*
 * Joins the title's parts in a fixed order and hands the result to SDL when it differs from the
 * last one. Each setter stores its part and rebuilds the whole; Tick has to be called regularly
 * for a note to go.
 */
#include "host/sdl/window_title.h"

namespace host {

void WindowTitle::Attach(SDL_Window* window) {
    window_ = window;
    Show();
}

void WindowTitle::SetBase(const std::string& text) {
    base_ = text;
    Show();
}

void WindowTitle::SetBots(const std::string& text) {
    bots_ = text;
    Show();
}

void WindowTitle::Note(const std::string& text, std::chrono::seconds shown) {
    note_ = text;
    noteEnds_ = std::chrono::steady_clock::now() + shown;
    Show();
}

void WindowTitle::SetPaused(bool paused) {
    paused_ = paused;
    Show();
}

void WindowTitle::Tick() {
    if (note_.empty() || std::chrono::steady_clock::now() < noteEnds_) return;
    note_.clear();
    Show();
}

void WindowTitle::Show() {
    std::string title = base_;
    if (!bots_.empty()) title += " - " + bots_;
    if (paused_) title += " - PAUSED";
    if (!note_.empty()) title += " - " + note_;
    // Without a window shown_ stays as it was, so Attach still sends what was set before.
    if (!window_ || title == shown_) return;
    shown_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace host
