#pragma once
// Where the window host runs: a desktop's window (desktop_side.cpp), or a page's
// canvas in a browser (host/web/page_side.cpp); CMake builds one of the two.
// Everything a page does otherwise than a desktop is behind these calls.
#include <SDL.h>

#include <chrono>
#include <filesystem>

namespace host::side {

// The frames the audio device asks for at a time.
int AudioDeviceFrames();
// The window, not yet shown: on a desktop `scale` times the smallest size (as large as
// the display holds) and full screen if asked; in a page its canvas, dot for dot.
// Null, with SDL's error set, when none opens.
SDL_Window* OpenWindow(int scale, bool fullscreen);
// Shows the window OpenWindow made, in full screen if it was asked for.
void ShowWindow(SDL_Window* window);
// The window holds the canvas dot for dot and whoever shows it scales it (a page, by CSS).
bool ShowsCanvasDotForDot();
// The machine waits this long; zero only lets the page run (its events, audio and drawing).
void Sleep(std::chrono::steady_clock::duration duration);
void ToggleFullscreen(SDL_Window* window);
bool Fullscreen(SDL_Window* window);
// A file the program wrote for the player (a screenshot): a page hands it to the browser to save.
void Offer(const std::filesystem::path& file);

}  // namespace host::side
