#pragma once
// The real window under a private Xvfb: the game started in a fresh directory,
// xdotool to type into it, its title and its pixels read back through Xlib.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/xdotool.h"
#include "support/xvfb.h"

namespace test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// What a window manager's close button sends: WM_DELETE_WINDOW.
inline bool SendClose(const std::string& display, unsigned long window) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

// The window's pixels as the X server holds them, RGB.
struct Grab {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline Grab GrabWindow(const std::string& display, unsigned long window) {
    Grab grab;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return grab;
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    XImage* image = XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
        grab.width = image->width;
        grab.height = image->height;
        for (int py = 0; py < grab.height; py++) {
            for (int px = 0; px < grab.width; px++) {
                unsigned long pixel = XGetPixel(image, px, py);
                grab.rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
                grab.rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
                grab.rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return grab;
}

constexpr int kServerAttempts = 3;

// How many 32-bit values the window's _NET_WM_ICON holds: width, height, then the pixels.
inline unsigned long IconValues(const std::string& display, unsigned long window) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return 0;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_ICON", False), 0, 1 << 20, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    if (data) XFree(data);
    XCloseDisplay(x);
    return count;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "no Xvfb or xdotool";
        directory = fs::temp_directory_path() / ("airbrawl-window-" + std::to_string(getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        // With many servers starting at once on the machine, one now and then is gone at
        // once; a server that xdotool cannot reach is started again.
        for (int attempt = 0; attempt < kServerAttempts; attempt++) {
            xvfb = std::make_unique<Xvfb>();
            display = xvfb->display();
            if (!display.empty() && Shell("DISPLAY=" + display + " xdotool getmouselocation >/dev/null 2>&1") == 0)
                break;
            display.clear();
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        game.Kill();
        xvfb.reset();
        fs::remove_all(directory);
    }

    // Starts the game in `directory` with the built data; `environment` as NAME=VALUE.
    void Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
        // The display libraries SDL loads (D-Bus, GL) keep a few blocks to exit; the
        // game's own leaks are caught by every headless test.
        std::vector<std::string> variables = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                              "ASAN_OPTIONS=detect_leaks=0"};
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<std::string> all = {AIRBRAWL_BINARY, "--data", AIRBRAWL_DATA_DIR};
        all.insert(all.end(), args.begin(), args.end());
        for (const std::string& arg : RendererArguments()) all.push_back(arg);
        game = ChildProcess(all, {.environment = variables, .directory = directory, .err = "stderr.txt"});
        ASSERT_TRUE(game.started()) << game.startError();
    }

    // Waits up to `limit` for the game to end; its exit code, or -1.
    int WaitForExit(std::chrono::seconds limit) {
        std::optional<ExitStatus> status = game.Wait(limit);
        return status ? status->code : -1;
    }

    bool WaitForFile(const std::string& name, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(directory / name)) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::string Xdotool(const std::vector<std::string>& arguments) { return test::Xdotool(display, arguments); }

    // The game's window, focused; 0 when none appeared. Asked again while none is: xdotool
    // gives up at an X error, as when SDL makes the window again for a renderer while it looks.
    unsigned long FindWindow() {
        std::string found;
        for (int i = 0; i < 200 && found.empty(); i++) {
            found = Xdotool({"search", "--onlyvisible", "--name", "Airbrawl"});
            if (found.empty()) std::this_thread::sleep_for(50ms);
        }
        if (found.empty()) return 0;
        unsigned long id = std::stoul(found);
        Xdotool({"windowfocus", "--sync", std::to_string(id)});
        return id;
    }
    std::string Title(unsigned long id) {
        std::string name = Xdotool({"getwindowname", std::to_string(id)});
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    // The title once it holds `part` (or when `limit` has passed: the test then says what it was).
    std::string TitleWith(unsigned long id, const std::string& part, std::chrono::milliseconds limit = 5s) {
        auto end = std::chrono::steady_clock::now() + limit;
        std::string title = Title(id);
        while (title.find(part) == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            title = Title(id);
        }
        return title;
    }
    // keydown or keyup, by X's key names ("w", "Pause", "F9").
    void Key(unsigned long id, const std::string& action, const std::string& key) {
        Xdotool({action, "--window", std::to_string(id), key});
    }

    std::string display;
    fs::path directory;
    std::unique_ptr<Xvfb> xvfb;
    ChildProcess game;
};

}  // namespace test
