// The bot as the session sees it: what it adds to a frame's input, whose keys
// they are, when it sleeps, and how two bots go from one duel to the next.
#include <gtest/gtest.h>

#include <algorithm>

#include "bot/bot.h"
#include "picture.h"

namespace {

using bot_test::Picture;
using Events = std::vector<host::InputEvent>;

constexpr int kPlayer2 = 1;
constexpr bot::Level kNormal = bot::kLevels[1];

class BotTest : public testing::Test {
protected:
    explicit BotTest(bool startsDuels = false, bool eitherLayout = false)
        : bot_(bot_test::GameLook(), bot::BotOptions{kPlayer2, kNormal, 3, startsDuels, eitherLayout}) {}

    Events See(Picture& picture, const Events& people = {}) {
        Events own;
        bot_.RetraceStart(frame_++, picture.vga, people, own);
        return own;
    }
    // Two choppers on the same rows, the pad light a step further each frame.
    Events DuelFrames(int frames) {
        Events all;
        for (int i = 0; i < frames; i++, light_ = static_cast<uint8_t>((light_ + 2) % 62)) {
            Picture picture;
            picture.PadLight(light_);
            picture.Chopper(0, true, 60, 90);
            picture.Chopper(1, false, 230, 80 + i % 3);
            Events own = See(picture);
            all.insert(all.end(), own.begin(), own.end());
        }
        return all;
    }
    Events Menu(int schemeOfPlayer2) {
        Picture picture;
        picture.Fill(0, 0, pc::kScreenWidth, pc::kScreenHeight, 0);
        picture.SchemeName(0, 0);
        picture.SchemeName(kPlayer2, schemeOfPlayer2);
        return See(picture);
    }
    // Keyboard 1's up arrow, pressed by a person while the bot flies player 2 on keyboard 2.
    bool AsleepAfterAPersonsUpArrow() {
        Menu(1);
        DuelFrames(20);
        Picture picture;
        picture.PadLight(1);
        See(picture, {{host::InputEvent::Kind::Key, bot_test::GameLook().keys[0][0], true, {}}});
        return bot_.asleep();
    }
    static bool OfPlayer2sScheme(host::KeyCode key) {
        const auto& scheme = bot_test::GameLook().keys[1];
        return std::find(std::begin(scheme), std::end(scheme), key) != std::end(scheme);
    }
    static std::vector<host::KeyCode> Keys(const Events& events) {
        std::vector<host::KeyCode> keys;
        for (const host::InputEvent& event : events) {
            if (event.kind == host::InputEvent::Kind::Key) keys.push_back(event.key);
        }
        return keys;
    }

    bot::Bot bot_;
    uint64_t frame_ = 1;
    uint8_t light_ = 0;
};

TEST_F(BotTest, FliesWithItsPlayersSchemeKeysOnly) {
    Events first = Menu(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, host::InputEvent::Kind::Joystick) << "a centred stick, for the game's one look at start";
    std::vector<host::KeyCode> keys = Keys(DuelFrames(40));
    EXPECT_FALSE(keys.empty());
    for (host::KeyCode key : keys) EXPECT_TRUE(OfPlayer2sScheme(key)) << key;
}

TEST_F(BotTest, APersonsKeyOfItsPlayerPutsItToSleepUntilTheNextDuel) {
    Menu(1);
    Events flown = DuelFrames(40);
    host::KeyCode left = bot_test::GameLook().keys[1][static_cast<int>(bot::Control::Left)];
    Picture picture;
    picture.PadLight(1);
    picture.Chopper(1, false, 230, 80);
    Events released = See(picture, {{host::InputEvent::Kind::Key, left, true, {}}});
    for (const host::InputEvent& event : released) {
        EXPECT_FALSE(event.down) << "on waking a person, it only lets go";
        EXPECT_NE(event.key, left) << "the person's own key stays down";
    }
    EXPECT_TRUE(bot_.asleep());
    EXPECT_TRUE(DuelFrames(40).empty());
    Menu(1);
    EXPECT_FALSE(DuelFrames(40).empty()) << "the next duel wakes it";
    EXPECT_FALSE(bot_.asleep());
}

TEST_F(BotTest, OnTheJoystickSchemeItMovesTheStick) {
    Menu(bot::kJoystickScheme);
    Events flown = DuelFrames(40);
    EXPECT_TRUE(Keys(flown).empty());
    ASSERT_FALSE(flown.empty());
    for (const host::InputEvent& event : flown) {
        EXPECT_TRUE(event.stick.present);
        EXPECT_TRUE(event.stick.x == 0 || std::abs(event.stick.x) == 32767);
        EXPECT_TRUE(event.stick.y == 0 || std::abs(event.stick.y) == 32767);
    }
}

// Online a side's flight keys of either keyboard fly its own player: the arrows wake the person
// too. Offline the arrows are player 1's and leave player 2's bot flying.
class OnlineBotTest : public BotTest {
protected:
    OnlineBotTest() : BotTest(false, true) {}
};

TEST_F(BotTest, TheOtherKeyboardsKeysAreNotItsPlayers) { EXPECT_FALSE(AsleepAfterAPersonsUpArrow()); }

TEST_F(OnlineBotTest, EitherKeyboardsFlightKeyPutsItToSleep) { EXPECT_TRUE(AsleepAfterAPersonsUpArrow()); }

class TwoBotsTest : public BotTest {
protected:
    TwoBotsTest() : BotTest(true) {}
    // Menu pictures until the bot presses F1: the number of the picture, or -1 after 400.
    int FramesToF1(int personAt) {
        for (int frame = 0; frame < 400; frame++) {
            Picture picture;
            picture.Fill(0, 0, pc::kScreenWidth, pc::kScreenHeight, 0);
            picture.SchemeName(0, 0);
            picture.SchemeName(kPlayer2, 1);
            Events people;
            if (frame == personAt) people.push_back({host::InputEvent::Kind::Key, pc::scan::kF4, true, {}});
            if (Keys(See(picture, people)) == std::vector<host::KeyCode>{pc::scan::kF1}) return frame;
        }
        return -1;
    }
};

TEST_F(TwoBotsTest, EndTheResultWithEscapeAndStartTheNextDuelWithF1) {
    Menu(1);
    DuelFrames(10);
    Picture result;
    result.PadLight(light_);
    result.Lamps(0, 10);
    See(result);
    EXPECT_EQ(Keys(See(result)), (std::vector<host::KeyCode>{pc::scan::kEscape}));
    EXPECT_TRUE(Keys(See(result)).empty()) << "held until the duel's screen goes";
    Picture wiped;
    wiped.Fill(0, 0, pc::kScreenWidth, pc::kScreenHeight, 0);
    EXPECT_EQ(Keys(See(wiped)), (std::vector<host::KeyCode>{pc::scan::kEscape}));
    std::vector<host::KeyCode> menu;
    for (int i = 0; i < 4; i++) {
        std::vector<host::KeyCode> keys = Keys(Menu(1));
        menu.insert(menu.end(), keys.begin(), keys.end());
    }
    EXPECT_EQ(menu, (std::vector<host::KeyCode>{pc::scan::kF1}));
    std::vector<host::KeyCode> duel = Keys(DuelFrames(1));
    ASSERT_FALSE(duel.empty());
    EXPECT_EQ(duel[0], pc::scan::kF1) << "let go once the duel shows";
}

// Two seconds of a still menu start the first duel, once; a person's key on the menu (F4 at
// `personAt`) starts the wait again.
TEST_F(TwoBotsTest, StartTheFirstDuelOnceNobodyHasTouchedTheMenuForTwoSeconds) {
    EXPECT_EQ(FramesToF1(-1), 139);
    EXPECT_EQ(FramesToF1(-1), -1) << "F1 is pressed once, then held until the duel shows";
}

TEST_F(TwoBotsTest, APersonsKeyOnTheFirstMenuStartsTheWaitAgain) { EXPECT_EQ(FramesToF1(100), 100 + 140); }

TEST_F(BotTest, OneBotAloneNeverPressesAMenuKey) {
    Menu(1);
    DuelFrames(10);
    Picture result;
    result.PadLight(light_);
    result.Lamps(0, 10);
    std::vector<host::KeyCode> keys;
    for (int i = 0; i < 5; i++) {
        std::vector<host::KeyCode> more = Keys(See(result));
        keys.insert(keys.end(), more.begin(), more.end());
    }
    for (int i = 0; i < 5; i++) Keys(Menu(1));
    for (host::KeyCode key : keys) EXPECT_TRUE(OfPlayer2sScheme(key)) << key;
}

}  // namespace
