/*
 * Turns a controller's reading into what the game can take, either a set of keys or a joystick's
 * state. Both functions depend on their arguments alone and keep nothing between calls.
 */
#include "host/sdl/pad_keys.h"

namespace host {

namespace {

constexpr int kAxisLeft = -32768, kAxisRight = 32767;                     // also up and down: an axis's two ends
constexpr int kUpSlot = 0, kRightSlot = 1, kDownSlot = 2, kLeftSlot = 3;  // a scheme's slots
constexpr KeyCode kControlsKeyOfSeat[kPadPlayers] = {pc::scan::kF2, pc::scan::kF3};

}  // namespace

std::set<KeyCode> PadKeys(const PadReading& pad, std::optional<PadScheme> keysOf, int seat,
                          const KeyboardSchemes& schemes) {
    std::set<KeyCode> keys;
    if (pad.start) keys.insert(pc::scan::kF1);
    if (pad.back) keys.insert(pc::scan::kEscape);
    if (pad.leftShoulder) keys.insert(kControlsKeyOfSeat[seat]);
    if (pad.rightShoulder) keys.insert(pc::scan::kF4);
    // The menu's keys are already in the set, so a joystick player still has them.
    if (!keysOf || *keysOf == PadScheme::Joystick) return keys;
    const uint8_t* scheme = schemes.keys[*keysOf == PadScheme::Keyboard1 ? 0 : 1];
    bool held[kSchemeSlots] = {};
    // y grows downwards, so a stick at -9000 is up; exactly -8192 or 8192 is still at rest.
    held[kUpSlot] = pad.up || pad.y < -kStickDeadZone;
    held[kDownSlot] = pad.down || pad.y > kStickDeadZone;
    held[kLeftSlot] = pad.left || pad.x < -kStickDeadZone;
    held[kRightSlot] = pad.right || pad.x > kStickDeadZone;
    held[kFireSlotOfScheme] = pad.a || pad.b || pad.otherFace;
    for (int slot = 0; slot < kSchemeSlots; slot++) {
        if (held[slot]) keys.insert(PressedKey(scheme[slot]));
    }
    return keys;
}

pc::JoystickState PadStick(const PadReading& pad) {
    pc::JoystickState stick{true, pad.x, pad.y, pad.a, pad.b};
    // The D-pad overrides the stick, and the later test wins: left and right together give right,
    // up and down give down.
    if (pad.left) stick.x = kAxisLeft;
    if (pad.right) stick.x = kAxisRight;
    if (pad.up) stick.y = kAxisLeft;
    if (pad.down) stick.y = kAxisRight;
    return stick;
}

}  // namespace host
