/*
 * Translates SDL's physical key positions to the codes a PC keyboard sends, by a linear search of
 * one constant table. A caller passes the scancode of a key event to Set1CodeOf and gets the key's
 * code, or nothing for a key the table lacks. Bindings of window keys are no concern here: the key
 * test, for one, looks up the code first and then lets a binding replace it.
 */
#include "host/sdl/keymap.h"

#include "pc/hardware.h"

namespace host {

namespace {

namespace scan = pc::scan;

// One key of the host's keyboard and the code the machine sees for it; two keys may lead to codes
// that differ only in kExtended.
struct Mapping {
    SDL_Scancode scancode;
    // A make code, with kExtended added for a grey key, so code that keeps it in one byte masks it
    // first, as the key test does.
    KeyCode code;
};

// Scancodes name positions, not letters, so SDL_SCANCODE_Q is the key right of Tab even on a
// layout that prints A there. Some pairs share a make code: keypad 8 gives kUp and the arrow gives
// kUp | kExtended, which become one key to a reader that drops the mark.
constexpr Mapping kMappings[] = {
    {SDL_SCANCODE_ESCAPE, scan::kEscape},
    {SDL_SCANCODE_1, scan::k1},
    {SDL_SCANCODE_2, scan::k2},
    {SDL_SCANCODE_3, scan::k3},
    {SDL_SCANCODE_4, scan::k4},
    {SDL_SCANCODE_5, scan::k5},
    {SDL_SCANCODE_6, scan::k6},
    {SDL_SCANCODE_7, scan::k7},
    {SDL_SCANCODE_8, scan::k8},
    {SDL_SCANCODE_9, scan::k9},
    {SDL_SCANCODE_0, scan::k0},
    {SDL_SCANCODE_MINUS, scan::kMinus},
    {SDL_SCANCODE_EQUALS, scan::kEquals},
    {SDL_SCANCODE_BACKSPACE, scan::kBackspace},
    {SDL_SCANCODE_TAB, scan::kTab},
    {SDL_SCANCODE_Q, scan::kQ},
    {SDL_SCANCODE_W, scan::kW},
    {SDL_SCANCODE_E, scan::kE},
    {SDL_SCANCODE_R, scan::kR},
    {SDL_SCANCODE_T, scan::kT},
    {SDL_SCANCODE_Y, scan::kY},
    {SDL_SCANCODE_U, scan::kU},
    {SDL_SCANCODE_I, scan::kI},
    {SDL_SCANCODE_O, scan::kO},
    {SDL_SCANCODE_P, scan::kP},
    {SDL_SCANCODE_LEFTBRACKET, scan::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, scan::kRightBracket},
    {SDL_SCANCODE_RETURN, scan::kEnter},
    {SDL_SCANCODE_LCTRL, scan::kCtrl},
    {SDL_SCANCODE_A, scan::kA},
    {SDL_SCANCODE_S, scan::kS},
    {SDL_SCANCODE_D, scan::kD},
    {SDL_SCANCODE_F, scan::kF},
    {SDL_SCANCODE_G, scan::kG},
    {SDL_SCANCODE_H, scan::kH},
    {SDL_SCANCODE_J, scan::kJ},
    {SDL_SCANCODE_K, scan::kK},
    {SDL_SCANCODE_L, scan::kL},
    {SDL_SCANCODE_SEMICOLON, scan::kSemicolon},
    {SDL_SCANCODE_APOSTROPHE, scan::kApostrophe},
    {SDL_SCANCODE_GRAVE, scan::kGrave},
    {SDL_SCANCODE_LSHIFT, scan::kLeftShift},
    {SDL_SCANCODE_BACKSLASH, scan::kBackslash},
    {SDL_SCANCODE_Z, scan::kZ},
    {SDL_SCANCODE_X, scan::kX},
    {SDL_SCANCODE_C, scan::kC},
    {SDL_SCANCODE_V, scan::kV},
    {SDL_SCANCODE_B, scan::kB},
    {SDL_SCANCODE_N, scan::kN},
    {SDL_SCANCODE_M, scan::kM},
    {SDL_SCANCODE_COMMA, scan::kComma},
    {SDL_SCANCODE_PERIOD, scan::kPeriod},
    {SDL_SCANCODE_SLASH, scan::kSlash},
    {SDL_SCANCODE_RSHIFT, scan::kRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, scan::kKeypadMultiply},
    {SDL_SCANCODE_LALT, scan::kAlt},
    {SDL_SCANCODE_SPACE, scan::kSpace},
    {SDL_SCANCODE_CAPSLOCK, scan::kCapsLock},
    {SDL_SCANCODE_F1, scan::kF1},
    {SDL_SCANCODE_F2, scan::kF2},
    {SDL_SCANCODE_F3, scan::kF3},
    {SDL_SCANCODE_F4, scan::kF4},
    {SDL_SCANCODE_F5, scan::kF5},
    {SDL_SCANCODE_F6, scan::kF6},
    {SDL_SCANCODE_F7, scan::kF7},
    {SDL_SCANCODE_F8, scan::kF8},
    {SDL_SCANCODE_F9, scan::kF9},
    {SDL_SCANCODE_F10, scan::kF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, scan::kNumLock},
    {SDL_SCANCODE_SCROLLLOCK, scan::kScrollLock},
    // The keypad with Num Lock off: its arrows are the arrows the game knows.
    {SDL_SCANCODE_KP_7, scan::kHome},
    {SDL_SCANCODE_KP_8, scan::kUp},
    {SDL_SCANCODE_KP_9, scan::kPageUp},
    {SDL_SCANCODE_KP_MINUS, scan::kKeypadMinus},
    {SDL_SCANCODE_KP_4, scan::kLeft},
    {SDL_SCANCODE_KP_5, scan::kKeypadCentre},
    {SDL_SCANCODE_KP_6, scan::kRight},
    {SDL_SCANCODE_KP_PLUS, scan::kKeypadPlus},
    {SDL_SCANCODE_KP_1, scan::kEnd},
    {SDL_SCANCODE_KP_2, scan::kDown},
    {SDL_SCANCODE_KP_3, scan::kPageDown},
    {SDL_SCANCODE_KP_0, scan::kInsert},
    {SDL_SCANCODE_KP_PERIOD, scan::kDelete},
    {SDL_SCANCODE_NONUSBACKSLASH, scan::kNonUsBackslash},
    // Grey keys send 0xE0 first.
    {SDL_SCANCODE_KP_ENTER, scan::kEnter | kExtended},
    {SDL_SCANCODE_RCTRL, scan::kCtrl | kExtended},
    {SDL_SCANCODE_KP_DIVIDE, scan::kSlash | kExtended},
    {SDL_SCANCODE_RALT, scan::kAlt | kExtended},
    {SDL_SCANCODE_HOME, scan::kHome | kExtended},
    {SDL_SCANCODE_UP, scan::kUp | kExtended},
    {SDL_SCANCODE_PAGEUP, scan::kPageUp | kExtended},
    {SDL_SCANCODE_LEFT, scan::kLeft | kExtended},
    {SDL_SCANCODE_RIGHT, scan::kRight | kExtended},
    {SDL_SCANCODE_END, scan::kEnd | kExtended},
    {SDL_SCANCODE_DOWN, scan::kDown | kExtended},
    {SDL_SCANCODE_PAGEDOWN, scan::kPageDown | kExtended},
    {SDL_SCANCODE_INSERT, scan::kInsert | kExtended},
    {SDL_SCANCODE_DELETE, scan::kDelete | kExtended},
};

}  // namespace

// Returns at the first match, so a second entry for the same scancode would have no effect. Right
// Ctrl, for one, passes the entry for left Ctrl and comes back as kCtrl | kExtended.
std::optional<KeyCode> Set1CodeOf(SDL_Scancode scancode) {
    for (const Mapping& m : kMappings) {
        if (m.scancode == scancode) return m.code;
    }
    // F12, for instance, has no entry and ends here; callers have to test the optional before they
    // use its value.
    return std::nullopt;
}

}  // namespace host
