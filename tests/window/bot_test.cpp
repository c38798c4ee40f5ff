// A bot in the real window: the title names it, and a person who presses a flight key of
// its player takes that player over for the rest of the duel.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_airbrawl.h"
#include "window/real_window.h"

namespace {

using namespace std::chrono_literals;
using test::RealWindow;

struct KeyLine {
    uint64_t frame;
    bool down;
    std::string key;
};

// The recording's key lines, in its order.
std::vector<KeyLine> KeyLines(const std::string& recording) {
    std::vector<KeyLine> keys;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        KeyLine key{};
        std::string verb;
        words >> key.frame >> verb >> key.key;
        if (verb == "down" || verb == "up") keys.push_back({key.frame, verb == "down", key.key});
    }
    return keys;
}

bool Player2Key(const std::string& key) {
    return key == "r" || key == "g" || key == "f" || key == "d" || key == "lshift";
}

// The person's press is marked by an x typed just before it (no scheme or window key): the
// bot's keys stop there, but for letting go of what it held in that frame, until the person's
// release and the window's close 1.5 s later.
TEST_F(RealWindow, TheTitleNamesTheBotAndAPersonsFlightKeyTakesItsPlayerOver) {
    // F1 at 701 and the 80-frame wipe: the duel flies from frame 782.
    std::ofstream(directory / "duel.txt") << "1 tap l\n701 tap f1\n800 capture duel\n";
    Spawn({"--no-config", "--script", "duel.txt", "--bot", "2:hard", "--record", "rec.txt", "--scale", "1"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    EXPECT_EQ(TitleWith(id, "bot"), "Airbrawl - player 2: bot, hard");
    ASSERT_TRUE(WaitForFile("duel.png", 30s)) << "the duel never started";
    std::this_thread::sleep_for(1s);                                 // some 70 frames of the bot's flying
    Xdotool({"keydown", "--window", std::to_string(id), "x", "d"});  // d: keyboard 2's left
    std::this_thread::sleep_for(400ms);
    Xdotool({"keyup", "--window", std::to_string(id), "d", "x"});
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(test::SendClose(display, id));
    ASSERT_EQ(WaitForExit(20s), 0) << test::ReadText(directory / "stderr.txt");

    std::string recording = test::ReadText(directory / "rec.txt");
    std::vector<KeyLine> keys = KeyLines(recording);
    auto marker = std::find_if(keys.begin(), keys.end(), [](const KeyLine& k) { return k.key == "x" && k.down; });
    ASSERT_NE(marker, keys.end()) << "the person's keys are not in the recording:\n" << recording;
    int flown = 0;
    for (auto k = keys.begin(); k != marker; k++) flown += Player2Key(k->key) && k->frame >= 782;
    EXPECT_GE(flown, 10) << "the bot hardly flew before the person came:\n" << recording;
    // The press is the last down d of the marker's frame or the next two (a frame may fall between
    // the two keys xdotool sends, and the bot may press d in it).
    auto press = keys.end();
    for (auto k = marker; k != keys.end() && k->frame <= marker->frame + 2; k++) {
        if (k->key == "d" && k->down) press = k;
    }
    ASSERT_NE(press, keys.end()) << "no press of d by the person:\n" << recording;
    std::vector<std::string> after;
    for (auto k = press + 1; k != keys.end(); k++) {
        if (!Player2Key(k->key) || (k->frame == press->frame && !k->down && k->key != "d")) continue;
        after.push_back(std::to_string(k->frame) + (k->down ? " down " : " up ") + k->key);
    }
    ASSERT_EQ(after.size(), 1u) << "after the press at " << press->frame << ": " << testing::PrintToString(after);
    EXPECT_EQ(after[0].substr(after[0].find(' ')), " up d");
    EXPECT_GT(std::stoull(after[0]), press->frame + 14) << "released some 400 ms after the press";
}

}  // namespace
