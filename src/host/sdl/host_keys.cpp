/*
 * Decides which key presses belong to the window and writes the help text for all keys.
 * HostActionOf searches one constant table, where each row carries its own conditions, and a key
 * that no row accepts is left to the game. KeysHelp joins the names of the schemes' keys to a
 * fixed text.
 */
#include "host/sdl/host_keys.h"

#include <SDL.h>

#include "host/common/keys.h"

namespace host {

namespace {

struct HostKey {
    SDL_Scancode scancode;
    // False means that Alt does not matter, not that it must be up.
    bool withAlt;
    bool dialogsToo;  // the window's even while the sound dialog asks
    HostAction action;
    bool playbackOnly = false;  // the window's only while a replay plays back
};

// The help text below is written out separately, so a change here needs one there too.
constexpr HostKey kHostKeys[] = {
    {SDL_SCANCODE_PAUSE, false, true, HostAction::Pause},
    {SDL_SCANCODE_F6, false, false, HostAction::Pause},
    {SDL_SCANCODE_F9, false, false, HostAction::FastForward},
    {SDL_SCANCODE_F7, false, false, HostAction::VolumeDown},
    {SDL_SCANCODE_F8, false, false, HostAction::VolumeUp},
    {SDL_SCANCODE_F11, false, true, HostAction::Fullscreen},
    {SDL_SCANCODE_RETURN, true, true, HostAction::Fullscreen},
    {SDL_SCANCODE_F12, false, true, HostAction::Screenshot},
    {SDL_SCANCODE_PAGEUP, false, true, HostAction::StepBack, true},
    {SDL_SCANCODE_PAGEDOWN, false, true, HostAction::StepForward, true},
};

constexpr const char* kWindowKeysHelp =
    "In the window:\n"
    "  Pause or F6         pause and resume\n"
    "  F9 (held)           fast forward, the music muted\n"
    "  F7, F8              music volume down, up\n"
    "  Page Up, Page Down  a replay played back: 10 s back, forward\n"
    "  F11 or Alt+Enter    full screen\n"
    "  F12                 screenshot airbrawl-N.png in the current directory\n"
    "While the sound dialog asks, F6 to F9 are its keys (F7, F8, F9 answer A, B, C).\n";

std::string SchemeKeys(const KeyboardSchemes& schemes, int scheme) {
    std::string text;
    for (int slot = 0; slot < kSchemeSlots; slot++) {
        text += SchemeKeyName(schemes.keys[scheme][slot]);
        // Slots 0 to 2 are followed by a comma, slot 3 closes the directions and slot 4 is fire,
        // as in "up, right, down, left fly up, right, down, left; lshift fires".
        text += slot < kFireSlotOfScheme - 1    ? ", "
                : slot == kFireSlotOfScheme - 1 ? " fly up, right, down, left; "
                                                : " fires";
    }
    return text;
}

}  // namespace

std::string SchemeKeyName(uint8_t code) { return KeyName(PressedKey(code)); }

HostAction HostActionOf(WindowKey key, bool alt, bool dialogAsking, bool playingBack) {
    for (const HostKey& own : kHostKeys) {
        // SDL's scancodes are USB usage numbers, so the two compare directly. While the dialog
        // asks, F6 fails its row and goes to the game, but Pause still pauses; Enter without Alt
        // also goes to the game.
        if (own.scancode == key.usage && (!own.withAlt || alt) && (own.dialogsToo || !dialogAsking) &&
            (!own.playbackOnly || playingBack)) {
            return own.action;
        }
    }
    return HostAction::None;
}

std::string KeysHelp(const KeyboardSchemes& schemes) {
    return "The game's keys:\n"
           "  keyboard 1:  " +
           SchemeKeys(schemes, 0) +
           "\n"
           "  keyboard 2:  " +
           SchemeKeys(schemes, 1) +
           "\n"
           "  menu:        F1 duel, F2 and F3 each player's controls, F4 battlefield, F5 help, F10 quit;\n"
           "               Esc ends a duel\n"
           "\n" +
           kWindowKeysHelp;
}

}  // namespace host
