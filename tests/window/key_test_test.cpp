// The key test window names each key whole: a long name ("Right Shift") is drawn
// small in its box, never cut to its first letters.
#include <algorithm>

#include "host/common/host_text.h"
#include "window/real_window.h"

namespace {

using namespace std::chrono_literals;
using test::RealWindow;

constexpr int kBright = 200;  // a channel above it is the window's text, below its boxes and black

// Whether `text`, drawn in small letters, shows somewhere in the grab: its lit dots bright
// and the rest of its cells not.
bool ShowsSmallText(const test::Grab& grab, const std::string& text) {
    const int width = static_cast<int>(text.size()) * host::kGlyphSide, height = host::kGlyphSide;
    std::vector<uint8_t> drawn(static_cast<size_t>(width) * height * 4, 0);
    host::DrawText(drawn, width, 0, 0, 1, text, {255, 255, 255});
    auto bright = [&](int x, int y) { return grab.at(x, y)[1] > kBright; };
    for (int top = 0; top + height <= grab.height; top++) {
        for (int left = 0; left + width <= grab.width; left++) {
            bool all = true;
            for (int y = 0; y < height && all; y++) {
                for (int x = 0; x < width && all; x++) {
                    all = bright(left + x, top + y) == (drawn[(static_cast<size_t>(y) * width + x) * 4] != 0);
                }
            }
            if (all) return true;
        }
    }
    return false;
}

TEST_F(RealWindow, TheKeyTestNamesLongKeysWhole) {
    Spawn({"--no-config", "--key-test"});
    std::string found = Xdotool({"search", "--sync", "--onlyvisible", "--name", "key test"});
    ASSERT_FALSE(found.empty()) << "no key test window";
    unsigned long id = std::stoul(found);
    std::this_thread::sleep_for(300ms);
    test::Grab grab = test::GrabWindow(display, id);
    ASSERT_GT(grab.width, 0);
    EXPECT_TRUE(ShowsSmallText(grab, "Right Shift")) << "player 1's fire";
    EXPECT_TRUE(ShowsSmallText(grab, "Left Shift")) << "player 2's fire";
    Key(id, "key", "Escape");
    EXPECT_EQ(WaitForExit(10s), 0);
}

}  // namespace
