/*
 * Shows a window in which the keys and controller buttons held light boxes, until it is closed or
 * Escape is pressed. A key event updates keyboardHeld; ReadControllers then rebuilds held from it
 * and the controllers, and NoteCombinations marks in seen what held contains, so these two run in
 * that order. When something visible may have changed, the loop's next turn has Draw paint the
 * state into an RGBA buffer, which goes to a streaming texture. KeyTestState is what these
 * functions share: the drawing ones read it, the other two write it.
 */
#include "host/sdl/key_test.h"

#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "host/common/host_text.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/keymap.h"
#include "host/sdl/no_display.h"
#include "host/sdl/pad_keys.h"
#include "host/sdl/pad_reading.h"
#include "pc/exit.h"

namespace host {

namespace {

constexpr int kWidth = 640, kHeight = 400;
constexpr int kTextScale = 2;
constexpr int kLine = kGlyphSide * kTextScale + 6;  // pixels from one line of text to the next
constexpr int kBoxWidth = 112, kBoxHeight = 40;
constexpr Rgb kDim = {60, 60, 70}, kLit = {250, 210, 60}, kText = {230, 230, 230}, kDark = {0, 0, 0},
              kGood = {90, 220, 90};
// Indexed by a scheme's slot, so the order has to match kUp, kRight, kDown, kLeft and the fire
// slot.
constexpr const char* kActionNames[kSchemeSlots] = {"UP", "RIGHT", "DOWN", "LEFT", "FIRE"};

// The combinations a player flies with: a direction or two, and fire.
constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;  // slots of a scheme
constexpr std::array<std::array<int, 3>, 4> kCombinations = {{{kUp, kRight, kFireSlotOfScheme},
                                                              {kUp, kLeft, kFireSlotOfScheme},
                                                              {kDown, kRight, kFireSlotOfScheme},
                                                              {kDown, kLeft, kFireSlotOfScheme}}};

constexpr int kControllersTop = 340;  // where the controllers' lines start

// A controller plugged in, in its seat.
struct TestedPad {
    SDL_GameController* controller = nullptr;
    PadReading reading;
};

struct KeyTestState {
    KeyboardSchemes schemes;
    PadSettings padSettings;
    std::set<uint8_t> keyboardHeld;  // the game's scan codes, without the grey keys' 0xE0
    std::set<uint8_t> held;          // the keyboard's and the controllers'
    TestedPad pads[kPadPlayers];
    // By scheme, then by index in kCombinations; set once a combination is whole and not cleared
    // while the test runs.
    bool seen[2][kCombinations.size()] = {};
};

// With no menu to read, a first controller left to its default flies keyboard 1's keys here.
PadScheme TestedScheme(const KeyTestState& state, int seat) {
    if (state.padSettings[seat]) return *state.padSettings[seat];
    return seat == 0 ? PadScheme::Keyboard1 : PadScheme::Keyboard2;
}

std::set<KeyCode> PadGameKeys(const KeyTestState& state, int seat) {
    return PadKeys(state.pads[seat].reading, TestedScheme(state, seat), seat, state.schemes);
}

// The window's key that presses a game key: a binding, else the key of that code.
std::string WindowKeyName(uint8_t code, const std::vector<WindowBinding>& bindings) {
    // A binding is looked up first, since it overrides the key's own code. Only the low seven bits
    // are compared, so a grey key and its plain twin count as one game key.
    for (const auto& [windowKey, bound] : bindings) {
        if ((bound & 0x7F) == code) return SDL_GetScancodeName(ScancodeOf(windowKey));
    }
    // Without a binding, the lowest SDL scancode with this code gives the name: for the up arrow's
    // code that is Up (82), not Keypad 8 (96), though both have it in their low seven bits.
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
        auto scancode = static_cast<SDL_Scancode>(s);
        std::optional<KeyCode> own = Set1CodeOf(scancode);
        bool rebound = false;
        // A window key bound to something else no longer presses its own code, so it must not be
        // named for it: with W bound to the game's R, a box for R says W, and a box for the game's
        // W does not.
        for (const auto& binding : bindings) rebound |= binding.windowKey == WindowKeyOf(scancode);
        if (own && (*own & 0x7F) == code && !rebound) return SDL_GetScancodeName(scancode);
    }
    return "-";
}

// A key's name in its box: large when it fits, else small ("Right Shift"), cut only past
// what the box holds in small letters.
void DrawKeyName(std::vector<uint8_t>& rgba, int left, int top, const std::string& name, Rgb ink) {
    constexpr int kRoom = kBoxWidth - 8;  // the box less its margins
    // The room is 112 - 8 = 104 pixels. A name wider than that at scale 2 drops to scale 1, where
    // the substr below keeps 104 / kGlyphSide characters; a name that fits large is shorter than
    // that cut and stays whole.
    int scale = static_cast<int>(name.size()) * kGlyphSide * kTextScale <= kRoom ? kTextScale : 1;
    DrawText(rgba, kWidth, left, top, scale, name.substr(0, kRoom / kGlyphSide), ink);
}

bool Held(const KeyTestState& state, int scheme, int slot) {
    return state.held.count(state.schemes.keys[scheme][slot]);
}

void DrawScheme(std::vector<uint8_t>& rgba, const KeyTestState& state, int scheme, int top,
                const std::vector<WindowBinding>& bindings) {
    int count = 0;
    for (int slot = 0; slot < kSchemeSlots; slot++) count += Held(state, scheme, slot);
    DrawText(rgba, kWidth, 8, top, kTextScale,
             "KEYBOARD " + std::to_string(scheme + 1) + ": " + std::to_string(count) + " held at once", kText);
    for (int slot = 0; slot < kSchemeSlots; slot++) {
        int left = 8 + slot * (kBoxWidth + 14), boxTop = top + kLine;
        bool lit = Held(state, scheme, slot);
        FillBox(rgba, kWidth, left, boxTop, kBoxWidth, kBoxHeight, lit ? kLit : kDim);
        Rgb ink = lit ? kDark : kText;
        DrawText(rgba, kWidth, left + 4, boxTop + 4, 1, kActionNames[slot], ink);
        DrawKeyName(rgba, left + 4, boxTop + 18, WindowKeyName(state.schemes.keys[scheme][slot], bindings), ink);
    }
    int line = top + kLine + kBoxHeight + 8;
    for (size_t c = 0; c < kCombinations.size(); c++) {
        std::string name;
        for (int slot : kCombinations[c]) name += std::string(name.empty() ? "" : "+") + kActionNames[slot];
        // Two columns, at x 8 and 324, filled row by row: c = 0 and 1 share the first line, 2 and
        // 3 the one 12 pixels lower.
        DrawText(rgba, kWidth, 8 + static_cast<int>(c % 2) * 316, line + static_cast<int>(c / 2) * 12, 1,
                 name + (state.seen[scheme][c] ? "  held whole" : "  not yet"), state.seen[scheme][c] ? kGood : kText);
    }
}

// "CONTROLLER 1 (keyboard 1): A, UP -> rshift, up".
void DrawControllers(std::vector<uint8_t>& rgba, const KeyTestState& state) {
    for (int seat = 0; seat < kPadPlayers; seat++) {
        const TestedPad& pad = state.pads[seat];
        std::string line = "CONTROLLER " + std::to_string(seat + 1) + " ";
        if (!pad.controller) {
            line += "not plugged in";
        } else {
            std::string keys;
            for (KeyCode key : PadGameKeys(state, seat)) keys += (keys.empty() ? "" : ", ") + KeyName(key);
            std::string buttons = HeldButtonsText(pad.reading);
            // A controller on the joystick scheme gets only the menu's keys from PadKeys, so the
            // part after the arrow can be empty while buttons are held.
            line += std::string("(") + PadSchemeName(TestedScheme(state, seat)) +
                    "): " + (buttons.empty() ? "nothing held" : buttons + " -> " + keys);
        }
        DrawText(rgba, kWidth, 8, kControllersTop + seat * 14, 1, line, pad.controller ? kText : kDim);
    }
}

void Draw(std::vector<uint8_t>& rgba, const KeyTestState& state, const std::vector<WindowBinding>& bindings) {
    rgba.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    DrawText(rgba, kWidth, 8, 8, kTextScale, "AIRBRAWL KEY TEST", kText);
    DrawText(rgba, kWidth, 8, 30, 1, "Hold each combination below. A key that does not light while the others", kText);
    DrawText(rgba, kWidth, 8, 42, 1, "are held is lost by this keyboard (ghosting): bind another key for it,", kText);
    DrawText(rgba, kWidth, 8, 54, 1, "for example bind.r = W in the settings file. Esc or closing leaves.", kText);
    DrawScheme(rgba, state, 0, 80, bindings);
    DrawScheme(rgba, state, 1, 240, bindings);
    DrawControllers(rgba, state);
}

// The controllers plugged in take the free seats; the keys they press light as the keyboard's.
void ReadControllers(KeyTestState& state) {
    // Departed controllers are closed first, so that their seats are free for newcomers in the
    // same pass.
    for (TestedPad& pad : state.pads) {
        if (pad.controller && !SDL_GameControllerGetAttached(pad.controller)) {
            SDL_GameControllerClose(pad.controller);
            pad = TestedPad{};
        }
    }
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (!SDL_IsGameController(i)) continue;
        // The loop's i is a device index, which shifts as devices come and go; the instance ID
        // stays with a device while it is plugged in, so it is what tells one already seated.
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        TestedPad* free = nullptr;
        bool seated = false;
        for (TestedPad& pad : state.pads) {
            seated |=
                pad.controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller)) == instance;
            // The first empty seat is taken, so a lone newcomer gets seat 0 when that is free;
            // with no seat left, further controllers stay unopened.
            if (!pad.controller && !free) free = &pad;
        }
        // A failed open leaves the pointer null, so the seat stays free and the next call tries
        // again.
        if (!seated && free) free->controller = SDL_GameControllerOpen(i);
    }
    // Starting again from the keyboard's keys is what removes those a controller has let go.
    state.held = state.keyboardHeld;
    for (int seat = 0; seat < kPadPlayers; seat++) {
        state.pads[seat].reading = ReadPad(state.pads[seat].controller, nullptr);
        for (KeyCode key : PadGameKeys(state, seat)) state.held.insert(static_cast<uint8_t>(key & kMakeCodeMask));
    }
}

void NoteCombinations(KeyTestState& state) {
    for (int scheme = 0; scheme < 2; scheme++) {
        for (size_t c = 0; c < kCombinations.size(); c++) {
            bool whole = true;
            for (int slot : kCombinations[c]) whole &= Held(state, scheme, slot);
            state.seen[scheme][c] |= whole;
        }
    }
}

// "Airbrawl key test", and while keys are held their names, so that a look at the title tells.
std::string Title(const KeyTestState& state) {
    std::string title = "Airbrawl key test";
    std::string held;
    for (uint8_t code : state.held) held += (held.empty() ? "" : ", ") + SchemeKeyName(code);
    return held.empty() ? title : title + " - held: " + held;
}

}  // namespace

int RunKeyTest(const KeyboardSchemes& schemes, const std::vector<WindowBinding>& bindings, const PadSettings& pads) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "airbrawl: cannot open a window (%s)\n", SDL_GetError());
        return pc::kExitNoDisplay;
    }
    if (std::optional<std::string> why = WhyNoOneSeesTheWindow()) {
        SayNoWindow(*why);
        SDL_Quit();
        return pc::kExitNoDisplay;
    }
    SDL_Window* window =
        SDL_CreateWindow("Airbrawl key test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                 : nullptr;
    // Each creation above is skipped when the one before it failed, so a null texture stands for a
    // failure of any of the three, and SDL_GetError still holds the reason.
    if (!texture) {
        std::fprintf(stderr, "airbrawl: cannot open a window (%s)\n", SDL_GetError());
        SDL_Quit();
        return pc::kExitNoDisplay;
    }
    KeyTestState state;
    state.schemes = schemes;
    state.padSettings = pads;
    ReadControllers(state);
    std::vector<uint8_t> rgba;
    bool running = true, redraw = true;
    while (running) {
        if (redraw) {
            Draw(rgba, state, bindings);
            SDL_UpdateTexture(texture, nullptr, rgba.data(), kWidth * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            SDL_SetWindowTitle(window, Title(state).c_str());
            redraw = false;
        }
        SDL_Event event;
        // Sleeps until an event comes, so an idle window costs no drawing; a failure returns 0 and
        // ends the test as closing does.
        if (!SDL_WaitEvent(&event)) break;
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_WINDOWEVENT) redraw = true;
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && !event.key.repeat) {
            SDL_Scancode scancode = event.key.keysym.scancode;
            if (scancode == SDL_SCANCODE_ESCAPE) running = false;
            std::optional<KeyCode> code = Set1CodeOf(scancode);
            // A binding replaces the key's own code, and can give one to a key that has none in
            // the keymap.
            for (const auto& [bound, game] : bindings) {
                if (bound == WindowKeyOf(scancode)) code = game;
            }
            if (!code) continue;
            if (event.type == SDL_KEYDOWN) {
                state.keyboardHeld.insert(static_cast<uint8_t>(*code & 0x7F));
            } else {
                state.keyboardHeld.erase(static_cast<uint8_t>(*code & 0x7F));
            }
            redraw = true;
        }
        // The range takes in axis and button events and controllers added, removed or remapped;
        // ReadControllers below picks up the new state before the next turn draws it.
        if (event.type >= SDL_CONTROLLERAXISMOTION && event.type <= SDL_CONTROLLERDEVICEREMAPPED) redraw = true;
        // Releases made while another window has the focus do not arrive here, so a key held at
        // this moment would stay lit. Controllers need no such care, being read anew each time.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            state.keyboardHeld.clear();
        }
        ReadControllers(state);
        NoteCombinations(state);
    }
    // Controllers are closed before SDL_Quit ends their subsystem, and the rest goes in reverse of
    // its creation, since the texture belongs to the renderer and the renderer to the window.
    for (TestedPad& pad : state.pads) {
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace host
