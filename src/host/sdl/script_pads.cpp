/*
 * Plays the script's controller changes on virtual joysticks as their frames come due. Play hands
 * each change to Apply, which works on that pad's slot in plugged_; a null slot is a pad not
 * attached. Close empties the slots through Detach.
 */
#include "host/sdl/script_pads.h"

#include <cstdio>

namespace host {

void ScriptPads::Play(uint64_t frame) {
    // next_ only moves forward, so a change is applied once; the list has to be sorted by frame,
    // as a later one holds back those behind it.
    for (; next_ < changes_.size() && changes_[next_].frame <= frame; next_++) Apply(changes_[next_].pad);
}

void ScriptPads::Apply(const PadChange& change) {
    // Pad 1 is slot 0; the reference lets Attach and Detach change the slot itself.
    SDL_Joystick*& joystick = plugged_[static_cast<size_t>(change.pad - 1)];
    switch (change.what) {
        case PadChange::What::Attach: {
            int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                  SDL_CONTROLLER_BUTTON_MAX, 0);
            joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
            if (!joystick) std::fprintf(stderr, "airbrawl: pad %d: %s\n", change.pad, SDL_GetError());
            break;
        }
        case PadChange::What::Detach:
            Detach(joystick);
            break;
        case PadChange::What::Axis:
            if (joystick) SDL_JoystickSetVirtualAxis(joystick, change.index, static_cast<Sint16>(change.value));
            break;
        case PadChange::What::Button:
            if (joystick) SDL_JoystickSetVirtualButton(joystick, change.index, static_cast<Uint8>(change.value));
            break;
    }
}

// A virtual controller is unplugged by its device index, found by its instance.
void ScriptPads::Detach(SDL_Joystick*& joystick) {
    if (!joystick) return;
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick);
    joystick = nullptr;
}

void ScriptPads::Close() {
    for (SDL_Joystick*& joystick : plugged_) Detach(joystick);
}

}  // namespace host
