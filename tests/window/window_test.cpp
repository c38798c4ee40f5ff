// The real window under Xvfb: keys typed into it reach the game, and closing
// it ends the program with exit code 0.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with it.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& args, const std::string& display, const fs::path& directory) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The display libraries SDL loads (D-Bus, GL) keep a few blocks to exit; the
        // game's own leaks are caught by every headless test.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (chdir(directory.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Waits up to `limit` for the child to end; its exit code, or -1.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// What a window manager's close button sends: WM_DELETE_WINDOW.
bool SendClose(const std::string& display, unsigned long window) {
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

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "no Xvfb or xdotool";
        directory = fs::temp_directory_path() / ("airbrawl-window-" + std::to_string(getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        xvfb = std::make_unique<test::Xvfb>();
        display = xvfb->display();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        xvfb.reset();
        fs::remove_all(directory);
    }
    std::string Xdotool(const std::string& arguments) {
        std::string command = "DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    std::string display;
    fs::path directory;
    std::unique_ptr<test::Xvfb> xvfb;
};

TEST_F(RealWindow, KeysTypedIntoTheWindowReachTheGameAndClosingItEndsWithCodeZero) {
    // Frame 400 comes 5.7 s in: in mode 13h (a PNG) only if the dialog took the key.
    std::ofstream(directory / "watch.txt") << "1 capture dialog\n400 capture answered\n";
    pid_t game = Spawn({AIRBRAWL_BINARY, "--data", AIRBRAWL_DATA_DIR, "--script", "watch.txt", "--scale", "2"}, display,
                       directory);
    std::string window = Xdotool("search --sync --onlyvisible --name Airbrawl");
    ASSERT_FALSE(window.empty()) << "no window appeared";
    unsigned long id = std::stoul(window);
    for (int i = 0; i < 100 && !fs::exists(directory / "dialog.txt"); i++) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(directory / "dialog.txt")) << "the dialog never showed";

    Xdotool("windowfocus --sync " + std::to_string(id));
    Xdotool("key --window " + std::to_string(id) + " l");
    for (int i = 0; i < 300 && !fs::exists(directory / "answered.png") && !fs::exists(directory / "answered.txt"); i++)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(directory / "answered.png")) << "the dialog did not take the key typed into the window";
    Xdotool("key --window " + std::to_string(id) + " F12");
    for (int i = 0; i < 100 && !fs::exists(directory / "airbrawl-1.png"); i++) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(directory / "airbrawl-1.png")) << "F12 wrote no screenshot";

    ASSERT_TRUE(SendClose(display, id));
    EXPECT_EQ(WaitFor(game, 20s), 0);
}

// SDL falls back to drivers that show nothing; without a display the program must say so and end.
TEST(NoDisplay, WithoutADisplayTheWindowHostEndsWithCodeFourAndSaysWhy) {
    struct Case {
        const char* environment;
        int exitCode;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 4},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=", 4},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 3},  // asked for by name: it runs
    };
    fs::path directory = fs::temp_directory_path() / ("airbrawl-nodisplay-" + std::to_string(getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "s.txt") << "1 tap l\n";
    for (const Case& c : cases) {
        std::string command = "cd '" + directory.string() + "' && ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " +
                              c.environment + " timeout 60 '" + AIRBRAWL_BINARY + "' --data '" + AIRBRAWL_DATA_DIR +
                              "' --script s.txt --max-frames 20 2>err.txt >/dev/null";
        int status = Shell(command);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.environment;
        std::ifstream in(directory / "err.txt");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.exitCode == 4)
            EXPECT_NE(err.find("airbrawl: cannot open a window (no display"), std::string::npos) << err;
    }
    fs::remove_all(directory);
}

}  // namespace
