// The window and a settings file it cannot read: it says so once, and the file
// keeps every line it held after the volume changed and the window closed.
#include <sys/stat.h>

#include <fstream>

#include "support/run_airbrawl.h"
#include "window/real_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RealWindow;

constexpr const char* kNobody = "65534";  // a user who may not read root's file

// A file of four lines that its player (here root) may write but not read, as when another
// user starts the game: F7 and closing the window leave it as it was, and the one line at
// start says the volume will not be remembered.
TEST_F(RealWindow, AnUnreadableSettingsFileIsLeftAloneAndSaidSoOnce) {
    if (::geteuid() != 0 || test::Shell("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs root and setpriv";
    fs::path folder = directory / "config" / "airbrawl";
    fs::create_directories(folder);
    for (const fs::path& path : {directory, directory / "config", folder}) fs::permissions(path, fs::perms::all);
    fs::path file = folder / "airbrawl.conf";
    const std::string lines = "# mine\nscale = 2\nbind.r = W\nvolume = 40\n";
    std::ofstream(file) << lines;
    fs::permissions(file, fs::perms::owner_write);

    std::vector<std::string> arguments = {"setpriv",
                                          "--reuid=" + std::string(kNobody),
                                          "--regid=" + std::string(kNobody),
                                          "--clear-groups",
                                          AIRBRAWL_BINARY,
                                          "--data",
                                          AIRBRAWL_DATA_DIR,
                                          "--sound",
                                          "L"};
    for (const std::string& arg : test::RendererArguments()) arguments.push_back(arg);
    game = test::ChildProcess(
        arguments, {.environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                                    "XDG_CONFIG_HOME=" + (directory / "config").string(),
                                    // nobody keeps its replays beside the settings it may not read
                                    "XDG_DATA_HOME=" + (directory / "data").string()},
                    .directory = directory,
                    .err = "stderr.txt"});
    ASSERT_TRUE(game.started()) << game.startError();
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << test::ReadText(directory / "stderr.txt");
    Key(id, "key", "F7");
    Key(id, "key", "F7");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0) << test::ReadText(directory / "stderr.txt");

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::ReadText(file), lines);
    EXPECT_EQ(test::ReadText(directory / "stderr.txt"),
              "airbrawl: cannot read the settings file " + file.string() +
                  " (Permission denied); the volume and full screen will not be remembered in it\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing beside it";
}

}  // namespace
