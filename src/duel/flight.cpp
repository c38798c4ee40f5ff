#include "duel/flight.h"

#include "duel/fuel.h"
#include "duel/shots.h"
#include "duel/state.h"
#include "duel/terrain.h"
#include "input/controls.h"

namespace {

constexpr int kThrustSteps = 2;     // units a held direction adds or removes a frame
constexpr int kLeftmostColumn = 1;  // bounds of the chopper's left edge
constexpr int kRightmostColumn = 303;
constexpr int kTopmostRow = 9;  // bound of its top edge; row 8 is the battlefield's first

// The branch is chosen once, so turning round never adds speed in the same frame.
void Thrust(uint8_t& speed, Heading& direction, Heading towards) {
    bool same = direction == towards;
    for (int i = 0; i < kThrustSteps; i++) {
        if (same) {
            if (speed < kMaxSpeed) speed++;
        } else if (speed > 0) {
            speed--;
        } else {
            direction = towards;
        }
    }
}

void Gravity(Chopper& chopper) {
    if (chopper.VerticalDirection == Heading::TowardsLarger) {
        if (chopper.VerticalSpeed < kMaxSpeed) chopper.VerticalSpeed++;
    } else if (chopper.VerticalSpeed > 0) {
        chopper.VerticalSpeed--;
    } else {
        chopper.VerticalDirection = Heading::TowardsLarger;
    }
}

// Left, right and down do nothing at all against scenery; up always turns the rotor.
void SteerChopper(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    ControlScheme scheme = chopper.Scheme;
    if (ControlHeld(scheme, Action::Left) && !ProbeTerrain(player, Side::Left)) {
        AdvanceRotor(player);
        Thrust(chopper.HorizontalSpeed, chopper.HorizontalDirection, Heading::TowardsSmaller);
        chopper.Facing = Facing::Left;
    }
    if (ControlHeld(scheme, Action::Right) && !ProbeTerrain(player, Side::Right)) {
        AdvanceRotor(player);
        Thrust(chopper.HorizontalSpeed, chopper.HorizontalDirection, Heading::TowardsLarger);
        chopper.Facing = Facing::Right;
    }
    if (ControlHeld(scheme, Action::Up)) {
        AdvanceRotor(player);
        if (!ProbeTerrain(player, Side::Top)) {
            Thrust(chopper.VerticalSpeed, chopper.VerticalDirection, Heading::TowardsSmaller);
        }
    } else if (!ProbeTerrain(player, Side::Bottom)) {
        Gravity(chopper);
    }
    if (ControlHeld(scheme, Action::Down) && !ProbeTerrain(player, Side::Bottom)) {
        AdvanceRotor(player);
        Thrust(chopper.VerticalSpeed, chopper.VerticalDirection, Heading::TowardsLarger);
    }
}

bool FireHeld(uint8_t player) { return ControlHeld(Duel.Choppers[player].Scheme, Action::Fire); }

void KeepHorizontalBounds(Chopper& chopper) {
    int column = PixelOf(chopper.X);
    if (column == kLeftmostColumn && chopper.HorizontalDirection == Heading::TowardsSmaller) {
        chopper.HorizontalSpeed = 0;
    }
    if (column == kRightmostColumn && chopper.HorizontalDirection == Heading::TowardsLarger) {
        chopper.HorizontalSpeed = 0;
    }
}

void KeepVerticalBound(Chopper& chopper) {
    if (PixelOf(chopper.Y) == kTopmostRow && chopper.VerticalDirection == Heading::TowardsSmaller) {
        chopper.VerticalSpeed = 0;
    }
}

void MoveChopper(Chopper& chopper) {
    chopper.X = MovedPosition(chopper.X, chopper.HorizontalSpeed, chopper.HorizontalDirection);
    chopper.Y = MovedPosition(chopper.Y, chopper.VerticalSpeed, chopper.VerticalDirection);
}

}  // namespace

// A press fires once; the cooldown then counts only frames with fire released.
void ApplyControls() {
    SteerChopper(0);
    SteerChopper(1);
    for (uint8_t player = 0; player < kPlayers; player++) {
        if (Duel.Choppers[player].FireCooldown == 0 && FireHeld(player)) FireShot(player);
    }
    for (uint8_t player = 0; player < kPlayers; player++) {
        if (Duel.Choppers[player].FireCooldown > 0 && !FireHeld(player)) Duel.Choppers[player].FireCooldown--;
    }
}

// No bound at the bottom: the screen's bottom edge reads as ground.
void MoveChoppers() {
    ApplyContactRule(0);
    ApplyContactRule(1);
    ApplyGroundFriction(0);
    ApplyGroundFriction(1);
    KeepHorizontalBounds(Duel.Choppers[0]);
    KeepHorizontalBounds(Duel.Choppers[1]);
    KeepVerticalBound(Duel.Choppers[0]);
    KeepVerticalBound(Duel.Choppers[1]);
    MoveChopper(Duel.Choppers[0]);
    MoveChopper(Duel.Choppers[1]);
    MoveShots();
    Refuel(0);
    Refuel(1);
}
