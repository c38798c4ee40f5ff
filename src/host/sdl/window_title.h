#pragma once
// The window's title: the game's name (or how an online link stands), which
// players bots fly, "PAUSED" while paused, and a short note (the volume, a
// screenshot saved) for a moment.
#include <SDL.h>

#include <chrono>
#include <string>

namespace host {

constexpr auto kNoteShown = std::chrono::seconds(2);  // how long a note stays, unless said

class WindowTitle {
public:
    void Attach(SDL_Window* window);
    void SetBase(const std::string& text);
    // Which players bots fly, after the base; empty: none.
    void SetBots(const std::string& text);
    void Note(const std::string& text, std::chrono::seconds shown = kNoteShown);
    void SetPaused(bool paused);
    // Drops a note whose moment has passed.
    void Tick();

private:
    void Show();
    SDL_Window* window_ = nullptr;
    std::string base_ = "Airbrawl";
    std::string bots_;
    bool paused_ = false;
    std::string note_;
    std::chrono::steady_clock::time_point noteEnds_;
    std::string shown_;
};

}  // namespace host
