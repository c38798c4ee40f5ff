// The real window under Xvfb: keys typed into it reach the game, and closing
// it ends the program with exit code 0.
#include <cstring>
#include <fstream>

#include "window/real_window.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::RealWindow;

TEST_F(RealWindow, KeysTypedIntoTheWindowReachTheGameAndClosingItEndsWithCodeZero) {
    // Frame 400 comes 5.7 s in: in mode 13h (a PNG) only if the dialog took the key.
    std::ofstream(directory / "watch.txt") << "1 capture dialog\n400 capture answered\n";
    Spawn({"--no-config", "--script", "watch.txt", "--scale", "2"});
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

    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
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
        int status = test::Shell(command);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.environment;
        std::ifstream in(directory / "err.txt");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.exitCode == 4) {
            EXPECT_NE(err.find("airbrawl: cannot open a window (no display"), std::string::npos) << err;
        }
    }
    fs::remove_all(directory);
}

}  // namespace
