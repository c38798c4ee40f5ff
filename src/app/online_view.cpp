/*
 * Gives online play two functions to call whenever it wants the game's present state: one tells
 * which keyboard scheme each player flies with and the keys of both schemes, the other copies the
 * key table and the joystick. Both read the game's globals at the time of the call and keep
 * nothing between calls.
 */
#include "app/online_view.h"

#include "duel/state.h"
#include "host/common/keys.h"
#include "input/controls.h"
#include "input/state.h"
#include "pc/machine.h"

namespace {

// The loops below fill the network's arrays by the game's own counts, so the sizes must match.
static_assert(kSchemeKeys == net::kFlightKeys && kKeyStates == net::kKeyTableSize);

// The flight keys of a keyboard scheme as a keyboard sends them: the first scheme flies with the grey arrows.
net::FlightKeys KeysOf(ControlScheme scheme) {
    net::FlightKeys keys{};
    for (int slot = 0; slot < kSchemeKeys; slot++) {
        Action action = kActions[slot];
        // Only the four directions of the first scheme are extended keys; its fire key and the
        // whole second scheme go out with their plain codes.
        bool grey = scheme == ControlScheme::Keyboard1 && action != Action::Fire;
        keys[slot] = static_cast<host::KeyCode>(*KeyboardKey(scheme, action) | (grey ? host::kExtended : 0));
    }
    return keys;
}

net::Steering ReportSteering() {
    net::Steering steering;
    steering.keyboards = {KeysOf(ControlScheme::Keyboard1), KeysOf(ControlScheme::Keyboard2)};
    for (int side = 0; side < net::kSides; side++) {
        ControlScheme scheme = Duel.Choppers[side].Scheme;
        // A joystick player has no keyboard scheme to report, so that entry keeps its default.
        if (scheme != ControlScheme::Joystick) steering.player[side] = SchemeNumber(scheme);
    }
    return steering;
}

net::HeldInput ReportHeldInput() {
    net::HeldInput held;
    for (int key = 0; key < kKeyStates; key++) held.keyTable[key] = Input.KeyStates[key];
    // Read from the machine now running, so this must be called while there is one.
    held.stick = pc::Machine::Current().gamePort.stick();
    return held;
}

}  // namespace

net::GameView OnlineView() { return {ReportSteering, ReportHeldInput}; }
