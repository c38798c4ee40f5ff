// Online, the window opens before the other player is there and says on the
// picture itself what it waits for: the room's code large with its link, the
// port, or the host it connects to. Closing it, Escape or a stop signal ends
// the wait at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>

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

constexpr auto kPromptly = 2s;  // a frame or two, and a process's end
constexpr int kCodeScale = 5;   // a room's code: six letters across most of the picture

// The window whose title holds `title`, waited for; 0 when none came.
unsigned long WindowNamed(const std::string& display, const std::string& title) {
    for (int i = 0; i < 200; i++) {
        std::string id = test::Xdotool(display, {"search", "--onlyvisible", "--name", title});
        if (!id.empty()) return std::stoul(id);
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// The window's photograph once it shows every one of `texts` (text, scale), or the last one taken.
test::Grab PhotoShowing(const std::string& display, unsigned long window,
                        const std::vector<std::pair<std::string, int>>& texts) {
    test::Grab grab;
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        grab = test::GrabWindow(display, window);
        if (std::all_of(texts.begin(), texts.end(), [&](const auto& t) { return ShowsText(grab, t.first, t.second); }))
            break;
        std::this_thread::sleep_for(100ms);
    }
    return grab;
}

struct Waiting {
    Side* side;
    unsigned long window;
};

TEST(WaitingWindow, ShowsWhatItWaitsForAndEndsAtOnceOnCloseEscapeOrASignal) {
    if (!test::Xvfb::Installed() || std::system("command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    test::Xvfb xvfb;
    const std::string& display = xvfb.display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                            "ASAN_OPTIONS=detect_leaks=0"};
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    std::string at = "127.0.0.1:" + std::to_string(server.port());
    // A host that never answers: the joiner's wait to connect.
    server_test::UdpSocket silent;
    std::string silentAt = "127.0.0.1:" + std::to_string(silent.address().port);

    auto windowArguments = [](std::vector<std::string> online) {
        online.insert(online.end(), {"--scale", "2"});
        for (const std::string& arg : test::RendererArguments()) online.push_back(arg);
        return Arguments(online);
    };
    auto close = [&](Waiting w) { EXPECT_TRUE(test::SendClose(display, w.window)); };
    auto escape = [&](Waiting w) {
        test::Xdotool(display, {"windowfocus", "--sync", std::to_string(w.window)});
        test::Xdotool(display, {"key", "--window", std::to_string(w.window), "Escape"});
    };
    auto signal = [](int number) { return [number](Waiting w) { w.side->Signal(number); }; };
    struct Case {
        const char* name;
        std::vector<std::string> online;
        std::function<void(Waiting)> end;
        int code;
    } cases[] = {
        {"room-closed", {"--host", "--server", at}, close, 0},
        {"room-escape", {"--host", "--server", at}, escape, 0},
        {"port-sigint", {"--host", "0"}, signal(SIGINT), 128 + SIGINT},
        {"join-sigterm", {"--join", silentAt}, signal(SIGTERM), 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side side(c.name, {}, windowArguments(c.online), environment);
        bool room = c.online.size() == 3, hosting = c.online[0] == "--host";
        std::vector<std::pair<std::string, int>> texts;
        std::string title;
        if (room) {
            std::string out;
            for (int i = 0; i < 400 && out.find('\n', out.find("http")) == std::string::npos; i++) {
                std::this_thread::sleep_for(20ms);
                out = side.Out();
            }
            ASSERT_EQ(out.rfind("room ", 0), 0u) << out << side.Err();
            std::string code = out.substr(5, 6), link = "http://" + at + "/?room=" + code;
            texts = {{"Waiting for the other player", 1}, {code, kCodeScale}, {link, 1}};
            title = "Waiting for the other player - room " + code;
        } else if (hosting) {
            std::string port = "port " + std::to_string(side.HostPort());
            texts = {{"Waiting for the other player", 1}, {port, 4}};
            title = "Waiting for the other player - " + port;
        } else {
            texts = {{"Connecting to the host", 1}, {silentAt, 2}};
            title = "Connecting to the host - " + silentAt;
        }
        unsigned long window = WindowNamed(display, title);
        ASSERT_NE(window, 0u) << side.Err();
        test::Grab grab = PhotoShowing(display, window, texts);
        std::filesystem::create_directories(AIRBRAWL_TEST_OUTPUT_DIR);
        SavePpm(grab, std::filesystem::path(AIRBRAWL_TEST_OUTPUT_DIR) / (std::string("waiting-") + c.name + ".ppm"));
        for (const auto& [text, scale] : texts) EXPECT_TRUE(ShowsText(grab, text, scale)) << text;
        std::string other = texts[1].first;
        std::rotate(other.begin(), other.begin() + 1, other.end());
        EXPECT_FALSE(other != texts[1].first && ShowsText(grab, other, texts[1].second)) << "the matcher sees anything";

        auto sent = std::chrono::steady_clock::now();
        c.end({&side, window});
        EXPECT_EQ(side.Wait(30s), c.code) << side.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, kPromptly);
    }
}

}  // namespace
