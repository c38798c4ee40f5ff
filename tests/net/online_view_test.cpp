// What the composition root tells online play: each player's scheme with its keys
// as a keyboard sends them, and the key table and game port the machine holds.
#include "app/online_view.h"

#include <gtest/gtest.h>

#include "duel/state.h"
#include "input/state.h"
#include "pc/hardware.h"
#include "support/machine_fixture.h"

namespace {

using ToldOnline = test::MachineTest;

TEST_F(ToldOnline, ReportsTheSchemesTheDuelHoldsAndTheirKeys) {
    net::GameView view = OnlineView();
    struct Case {
        ControlScheme player1, player2;
        std::optional<int> reported1, reported2;
    } cases[] = {
        {ControlScheme::Keyboard1, ControlScheme::Keyboard2, 0, 1},
        {ControlScheme::Keyboard2, ControlScheme::Joystick, 1, std::nullopt},
        {ControlScheme::Joystick, ControlScheme::Keyboard1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Duel.Choppers[0].Scheme = c.player1;
        Duel.Choppers[1].Scheme = c.player2;
        // The view was made before the loop and is asked anew in each case, so the schemes set
        // just above must show up without another OnlineView().
        net::Steering steering = view.steering();
        EXPECT_EQ(steering.player[0], c.reported1);
        EXPECT_EQ(steering.player[1], c.reported2);
    }
    // Up, right, down, left, then the shift: the comparison depends on this order. The arrows
    // carry kExtended, the right shift goes without it.
    const net::FlightKeys grey = {pc::scan::kUp | host::kExtended, pc::scan::kRight | host::kExtended,
                                  pc::scan::kDown | host::kExtended, pc::scan::kLeft | host::kExtended,
                                  pc::scan::kRightShift};
    const net::FlightKeys letters = {pc::scan::kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift};
    // Keyboard1 is reported as 0 and its keys stand at index 0, so a player's reported number
    // picks its key list.
    EXPECT_EQ(view.steering().keyboards[0], grey);
    EXPECT_EQ(view.steering().keyboards[1], letters);
}

TEST_F(ToldOnline, ReportsTheKeyTableAndTheGamePort) {
    // 128 must come back as 128: a view that turned the entry into 1 would fail.
    Input.KeyStates[pc::scan::kR] = 128;
    pc::JoystickState stick{true, -300, 900, true, false};
    machine().gamePort.Attach(stick);
    net::HeldInput held = OnlineView().held();
    EXPECT_EQ(held.keyTable[pc::scan::kR], 128);
    EXPECT_EQ(held.keyTable[pc::scan::kG], 0);
    EXPECT_EQ(held.stick, stick);
    // The table is not local to this test, so the key is let go again.
    Input.KeyStates[pc::scan::kR] = 0;
}

}  // namespace
