// Two windows on one X display play a duel driven by xdotool: both show the
// same frames, so their F12 screenshots of the same frame are the same file;
// and each says over its picture what the other side does.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>

#include "e2e/duel_script.h"
#include "net/online_run.h"
#include "server/server_process.h"
#include "support/run_airbrawl.h"
#include "support/xdotool.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include "net/window_text.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;
using test::Xdotool;

// The first window whose title holds `title`, waited for; empty when none came.
std::string WindowNamed(const std::string& display, const std::string& title) {
    for (int i = 0; i < 200; i++) {
        std::string id = Xdotool(display, {"search", "--onlyvisible", "--name", title});
        if (!id.empty()) return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

void Key(const std::string& display, const std::string& window, const std::string& action, const std::string& key) {
    Xdotool(display, {"windowfocus", "--sync", window});
    Xdotool(display, {action, "--window", window, key});
}

// A press long enough for the game's frames to see it down.
void Tap(const std::string& display, const std::string& window, const std::string& key) {
    Key(display, window, "keydown", key);
    std::this_thread::sleep_for(200ms);
    Key(display, window, "keyup", key);
}

// Real windows on an X server of the test's own; skipped where Xvfb or xdotool is missing.
class OnlineWindows : public testing::Test {
protected:
    void SetUp() override {
        if (!test::Xvfb::Installed() || std::system("command -v xdotool >/dev/null") != 0) {
            GTEST_SKIP() << "no Xvfb or xdotool";
        }
        xvfb_.emplace();
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        display = xvfb_->display();
        environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    }

    std::optional<test::Xvfb> xvfb_;
    std::string display;
    std::vector<std::string> environment;
};

TEST_F(OnlineWindows, TwoWindowsShowTheSameDuelFrameForFrame) {
    // Each side also takes a picture at fixed frames: of the menu, to know when it takes keys, and of
    // the duel, for a check that needs no timing.
    std::vector<std::string> script = {"720 screenshot menu", "1100 screenshot duel"};
    Side host("window-host", script, Arguments({"--host", "0", "--input-delay", "4", "--scale", "1", "--sound", "L"}),
              environment);
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("window-joiner", script, Arguments({"--join", "127.0.0.1:" + std::to_string(port), "--scale", "1"}),
                environment);
    std::string one = WindowNamed(display, "player 1"), two = WindowNamed(display, "player 2");
    ASSERT_FALSE(one.empty()) << host.Err();
    ASSERT_FALSE(two.empty()) << joiner.Err();
    EXPECT_NE(one, two);

    auto waitFor = [&](const char* name) {
        for (int i = 0; i < 600 && !std::filesystem::exists(host.directory() / name); i++) {
            std::this_thread::sleep_for(100ms);
        }
        return std::filesystem::exists(host.directory() / name);
    };
    ASSERT_TRUE(waitFor("menu.png")) << host.Err();  // the host answered the sound dialog: --sound L
    Tap(display, two, "F1");                         // a menu key from the joining side starts the duel
    std::this_thread::sleep_for(2s);
    Key(display, one, "keydown", "Up");
    Key(display, two, "keydown", "Up");
    std::this_thread::sleep_for(1s);
    Key(display, one, "keyup", "Up");
    Key(display, two, "keyup", "Up");
    ASSERT_TRUE(waitFor("duel.png")) << host.Err();
    Key(display, one, "keydown", "Escape");  // back to the menu, which stands still
    std::this_thread::sleep_for(4s);
    Key(display, one, "keyup", "Escape");
    std::this_thread::sleep_for(1s);
    Key(display, one, "key", "F12");
    Key(display, two, "key", "F12");
    std::this_thread::sleep_for(1s);
    Tap(display, two, "F10");  // quits the joiner's game alone
    EXPECT_EQ(joiner.Wait(30s), 0) << joiner.Err();
    ASSERT_TRUE(host.WaitForText("The other player has left", 5s)) << host.Err();
    EXPECT_FALSE(WindowNamed(display, "The other player has left").empty()) << "the host's title did not say so";
    host.Signal(SIGTERM);  // the host plays on alone, until stopped
    EXPECT_EQ(host.Wait(30s), 128 + SIGTERM) << host.Err();

    EXPECT_NE(test::ReadBytes(host.directory() / "duel.png"), test::ReadBytes(host.directory() / "airbrawl-1.png"))
        << "the joining side's F1 started no duel";
    for (const char* name : {"menu.png", "duel.png", "airbrawl-1.png"}) {
        std::vector<uint8_t> a = test::ReadBytes(host.directory() / name),
                             b = test::ReadBytes(joiner.directory() / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, b) << name;
    }
}

// The window's photograph once it shows `text` at scale 1, or the last one taken.
test::Grab PhotoShowing(const std::string& display, const std::string& window, const std::string& text) {
    test::Grab grab;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        grab = test::GrabWindow(display, std::stoul(window));
        if (ShowsText(grab, text, 1)) break;
        std::this_thread::sleep_for(100ms);
    }
    return grab;
}

// The joiner's window says over the sound dialog that the host answers it; the host's says that
// it waits while the joiner is silent; once the joiner's F10 has ended its game, the host's
// window says over its picture that the other player has left.
TEST_F(OnlineWindows, EachWindowSaysOnItsPictureWhatTheOtherSideDoes) {
    // Nobody answers the sound dialog: the joiner's notice stays while it asks.
    Side host("notice-host", {}, Arguments({"--host", "0", "--scale", "2"}), environment);
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("notice-joiner", {}, Arguments({"--join", "127.0.0.1:" + std::to_string(port), "--scale", "2"}),
                environment);
    std::string one = WindowNamed(display, "player 1"), two = WindowNamed(display, "player 2");
    ASSERT_FALSE(one.empty()) << host.Err();
    ASSERT_FALSE(two.empty()) << joiner.Err();
    // One over the other, neither hides the other's pixels from the photographs.
    test::Xdotool(display, {"windowmove", "--sync", one, "0", "0"});
    test::Xdotool(display, {"windowmove", "--sync", two, "0", "512"});

    test::Grab dialog = PhotoShowing(display, two, "The host answers the sound dialog");
    SavePpm(dialog, std::filesystem::path(host.directory()) / "joiner-dialog.ppm");
    EXPECT_TRUE(ShowsText(dialog, "The host answers the sound dialog", 1)) << "in " << joiner.directory();
    EXPECT_FALSE(ShowsText(test::GrabWindow(display, std::stoul(one)), "The host answers the sound dialog", 1))
        << "the host answers it";

    // The joiner stopped, as a dead path silences it: the host's frame waits, saying so over the
    // picture, and goes on without the notice once the joiner is heard again.
    joiner.Signal(SIGSTOP);
    test::Grab waiting = PhotoShowing(display, one, "Waiting for the other player");
    SavePpm(waiting, std::filesystem::path(host.directory()) / "host-waiting.ppm");
    EXPECT_TRUE(ShowsText(waiting, "Waiting for the other player", 1)) << "in " << host.directory();
    joiner.Signal(SIGCONT);
    test::Grab resumed;
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        resumed = test::GrabWindow(display, std::stoul(one));
        if (!ShowsText(resumed, "Waiting for the other player", 1)) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(ShowsText(resumed, "Waiting for the other player", 1)) << "the notice stayed after the wait";

    Tap(display, two, "F10");
    EXPECT_EQ(joiner.Wait(30s), 0) << joiner.Err();
    ASSERT_FALSE(WindowNamed(display, "The other player has left").empty()) << host.Err();
    test::Grab left = PhotoShowing(display, one, "The other player has left");
    SavePpm(left, std::filesystem::path(host.directory()) / "host-left.ppm");
    EXPECT_TRUE(ShowsText(left, "The other player has left", 1)) << "in " << host.directory();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(30s), 128 + SIGTERM) << host.Err();
}

// A window hosting a room says in its title how many watch; a window that watches late catches up
// to the live edge and shows the host's frames at the frames its script captures.
TEST_F(OnlineWindows, TheHostsWindowCountsItsWatchersAndALateWindowCatchesUpToItsFrames) {
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    std::string at = "127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::string> captures = {"690 capture menu", "1000 capture later", "1350 capture back"};
    std::vector<std::string> hostScript = {"1 tap l",       "701 tap f1",  "800 down up", "830 up up",
                                           "1100 down esc", "1300 up esc", "1400 tap f10"};
    hostScript.insert(hostScript.end(), captures.begin(), captures.end());
    Side host("window-room-host", duel_e2e::InFrameOrder(hostScript),
              Arguments({"--host", "--server", at, "--scale", "1"}), environment);
    std::string code = RoomCode(host);
    ASSERT_EQ(code.size(), 6u) << host.Err();
    Side early("window-room-watcher", captures, Arguments({"--watch", code, "--server", at}));
    auto started = std::chrono::steady_clock::now();
    Side joiner("window-room-joiner", {"1 tap a"}, Arguments({"--realtime", "--join", code, "--server", at}));
    EXPECT_FALSE(WindowNamed(display, "1 watching").empty()) << "the host's title did not count its watcher";
    std::this_thread::sleep_until(started + 14s);
    Side late("window-room-late", captures, Arguments({"--watch", code, "--server", at, "--scale", "1"}), environment);
    EXPECT_EQ(host.Wait(60s), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(30s), 0) << joiner.Err();
    for (Side* watcher : {&early, &late}) {
        EXPECT_EQ(watcher->Wait(60s), 0) << watcher->Err();
        EXPECT_NE(watcher->Err().find("played whole"), std::string::npos) << watcher->Err();
        for (const char* name : {"menu.png", "later.png", "back.png"}) {
            std::vector<uint8_t> shown = test::ReadBytes(watcher->directory() / name);
            EXPECT_FALSE(shown.empty()) << name << ": " << watcher->directory();
            EXPECT_EQ(shown, test::ReadBytes(host.directory() / name)) << name << ": " << watcher->directory();
        }
    }
    EXPECT_NE(host.Err().find("airbrawl: 2 watching"), std::string::npos) << host.Err();
}

}  // namespace
