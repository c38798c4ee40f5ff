// Who steers what: a side's flight keys become its own player's scheme keys,
// menu keys count from both, the rest only from the host.
#include "net/seats.h"

#include <gtest/gtest.h>

#include "pc/hardware.h"

namespace {

using host::InputEvent;
using host::KeyCode;
// The window's key codes: a grey arrow is its make code marked extended, the keypad's is not.
constexpr KeyCode kUp = pc::scan::kUp | host::kExtended;
constexpr KeyCode kLeft = pc::scan::kLeft | host::kExtended;
// It has kLeft's make code without the extended mark, so the keypad case in the table checks that
// an arrow flies from either place.
constexpr KeyCode kKeypadLeft = pc::scan::kLeft;
constexpr KeyCode kR = pc::scan::kR;
constexpr KeyCode kD = pc::scan::kD;
constexpr KeyCode kLShift = pc::scan::kLeftShift;
constexpr KeyCode kRShift = pc::scan::kRightShift;
constexpr KeyCode kF2 = pc::scan::kF2;
constexpr KeyCode kEsc = pc::scan::kEscape;
constexpr KeyCode kA = pc::scan::kA;
constexpr KeyCode kRight = pc::scan::kRight | host::kExtended;
constexpr KeyCode kDown = pc::scan::kDown | host::kExtended;

// The two keyboard schemes as the composition root reports them: the first flies with the grey
// arrows and right Shift, the second with R, G, F, D and left Shift.
constexpr int kKeyboard1 = 0, kKeyboard2 = 1;
// A side with no keyboard scheme: its place in steering.player stays empty instead of holding an
// index into steering.keyboards.
constexpr std::nullopt_t kJoystick = std::nullopt;

// player1 belongs to side 0, the host, and player2 to side 1, the joiner; each is an index into
// the keyboards set here, or empty for the joystick.
net::Schemes Schemes(std::optional<int> player1, std::optional<int> player2, bool textMode = false) {
    net::Steering steering;
    // Both rows must keep one order (up, right, down, left, fire), because a key is translated by
    // its position: kLeft is fourth in the first row, so for a player on the second it becomes kD,
    // fourth there.
    steering.keyboards = {{{kUp, kRight, kDown, kLeft, kRShift}, {kR, pc::scan::kG, pc::scan::kF, kD, kLShift}}};
    steering.player = {player1, player2};
    return {steering, textMode};
}

// Flight keys of either scheme are accepted from either side and come out as the key at that
// position in the scheme of the side's own player. With the usual schemes the joiner's kUp becomes
// kR; with the swapped ones the joiner's kR becomes kUp.
TEST(Seats, KeysBecomeTheirPlayersOwn) {
    const net::Schemes usual = Schemes(kKeyboard1, kKeyboard2);
    const net::Schemes swapped = Schemes(kKeyboard2, kKeyboard1);
    const net::Schemes joystick = Schemes(kKeyboard1, kJoystick);
    const net::Schemes dialog = Schemes(kKeyboard1, kKeyboard2, true);
    struct Case {
        const char* what;
        KeyCode key;
        int side;
        net::Schemes schemes;
        // Empty when the key must be dropped, which differs from a key that passes unchanged.
        std::optional<KeyCode> becomes;
    } cases[] = {
        {"host's arrow, keyboard 1", kUp, 0, usual, kUp},
        {"joiner's arrow, keyboard 2", kUp, 1, usual, kR},
        {"joiner's keypad arrow", kKeypadLeft, 1, usual, kD},
        {"joiner's right Shift fires keyboard 2", kRShift, 1, usual, kLShift},
        {"joiner's D stays keyboard 2", kD, 1, usual, kD},
        {"host on keyboard 2 flies with R", kR, 0, swapped, kR},
        {"host on keyboard 2, its arrow", kLeft, 0, swapped, kD},
        {"joiner on keyboard 1, its R", kR, 1, swapped, kUp},
        {"joiner with the joystick: no keys fly", kUp, 1, joystick, std::nullopt},
        {"menu key from the joiner", kF2, 1, usual, kF2},
        {"Escape from the joiner", kEsc, 1, usual, kEsc},
        {"other key from the joiner", kA, 1, usual, std::nullopt},
        {"other key from the host", kA, 0, usual, kA},
        {"dialog: the host's R is a letter", kR, 0, dialog, kR},
        {"dialog: the joiner's keys do not count", kA, 1, dialog, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(net::SeatKey(c.key, c.side, c.schemes), c.becomes) << c.what;
}

// Translation is decided at the press and remembered in SeatState, so a change of scheme in
// between cannot leave a key held down.
TEST(Seats, AReleaseGoesOutAsItsPressWentInAndLeavingReleasesAll) {
    net::SeatState seats;
    std::vector<InputEvent> deliver;
    const net::Schemes keyboard2 = Schemes(kKeyboard1, kKeyboard2);
    const net::Schemes keyboard1 = Schemes(kKeyboard2, kKeyboard1);
    net::Seat(seats, 1, {{InputEvent::Kind::Key, kUp, true, {}}, {InputEvent::Kind::Key, kLeft, true, {}}}, keyboard2,
              deliver);
    // Translated afresh, this release would be of kUp, since player 2 now flies with the first
    // keyboard, and the R pressed earlier would stay down.
    net::Seat(seats, 1, {{InputEvent::Kind::Key, kUp, false, {}}}, keyboard1, deliver);  // scheme changed meanwhile
    // R is already up, so only D is left to release; a second release of R here would break the
    // expected list.
    net::ReleaseSide(seats, 1, deliver);
    std::vector<InputEvent> expected = {{InputEvent::Kind::Key, kR, true, {}},
                                        {InputEvent::Kind::Key, kD, true, {}},
                                        {InputEvent::Kind::Key, kR, false, {}},
                                        {InputEvent::Kind::Key, kD, false, {}}};
    EXPECT_EQ(deliver, expected);
}

TEST(Seats, JoystickAIsTheGamepadOfWhoeverFliesWithIt) {
    net::SeatState seats;
    std::vector<InputEvent> deliver;
    // The pads differ in their values, so the comparisons at the end show whose state was
    // delivered.
    pc::JoystickState hostPad{true, 100, 0, false, false}, joinerPad{true, -100, 0, true, false};
    const net::Schemes neither = Schemes(kKeyboard1, kKeyboard2);
    const net::Schemes joinerFlies = Schemes(kKeyboard1, kJoystick);
    net::Seat(seats, 0, {{InputEvent::Kind::Joystick, 0, false, hostPad}}, neither, deliver);
    net::Seat(seats, 1, {{InputEvent::Kind::Joystick, 0, false, joinerPad}}, neither, deliver);
    net::SeatJoystick(seats, neither, deliver);
    net::SeatJoystick(seats, neither, deliver);  // unchanged: nothing more
    // Neither pad has moved; the change of player 2 to the joystick is alone enough to deliver the
    // joiner's state.
    net::SeatJoystick(seats, joinerFlies, deliver);
    // Three calls must yield two events, and the test stops here otherwise, before it indexes
    // them.
    ASSERT_EQ(deliver.size(), 2u);
    EXPECT_EQ(deliver[0].stick, hostPad);
    EXPECT_EQ(deliver[1].stick, joinerPad);
}

}  // namespace
