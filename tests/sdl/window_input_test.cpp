// The window's keys as the game gets them: what the window keeps for itself,
// what a binding presses instead, and the sound dialog's F6 to F9, which are
// the game's while it asks and come up as the game's even once it is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/session.h"
#include "host/sdl/window_input.h"
#include "pc/vga.h"

namespace {

using host::HostAction;

struct Press {
    SDL_Scancode scancode;
    bool down;
    bool dialogAsking;
    HostAction handedBack;  // what the window is to do with it
};

SDL_KeyboardEvent KeyEvent(SDL_Scancode scancode, bool down) {
    SDL_KeyboardEvent key{};
    key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    key.keysym.scancode = scancode;
    return key;
}

// The bytes the game gets from these presses, each at a retrace start of its own.
std::vector<uint8_t> GameBytes(const std::vector<Press>& presses) {
    host::Session session{host::SessionOptions{}};
    std::vector<host::WindowBinding> bindings = {{host::WindowKey{SDL_SCANCODE_W}, 0x48 | host::kExtended}};
    host::WindowInput input(session, bindings, host::KeyboardSchemes{}, host::PadSettings{});
    pc::Vga vga;
    std::vector<uint8_t> bytes;
    uint64_t frame = 1;
    for (const Press& press : presses) {
        input.SetTextScreen(press.dialogAsking);
        EXPECT_EQ(input.Key(KeyEvent(press.scancode, press.down)), press.handedBack)
            << SDL_GetScancodeName(press.scancode) << (press.down ? " down" : " up");
        pc::HostInput delivered;
        session.RetraceStart(frame++, vga, delivered);
        bytes.insert(bytes.end(), delivered.keyboardBytes.begin(), delivered.keyboardBytes.end());
    }
    return bytes;
}

TEST(WindowInput, TheDialogsFunctionKeysAreTheGamesWhileItAsks) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"F9 at the dialog",
         {{SDL_SCANCODE_F9, true, true, HostAction::None}, {SDL_SCANCODE_F9, false, true, HostAction::None}},
         {0x43, 0xC3}},
        {"F9 in the game",
         {{SDL_SCANCODE_F9, true, false, HostAction::FastForward},
          {SDL_SCANCODE_F9, false, false, HostAction::FastForward}},
         {}},
        {"F6 at the dialog, up after it",
         {{SDL_SCANCODE_F6, true, true, HostAction::None}, {SDL_SCANCODE_F6, false, false, HostAction::None}},
         {0x40, 0xC0}},
        {"Pause at the dialog", {{SDL_SCANCODE_PAUSE, true, true, HostAction::Pause}}, {}},
        {"F12 at the dialog", {{SDL_SCANCODE_F12, true, true, HostAction::Screenshot}}, {}},
        {"a bound key",
         {{SDL_SCANCODE_W, true, false, HostAction::None}, {SDL_SCANCODE_W, false, false, HostAction::None}},
         {0xE0, 0x48, 0xE0, 0xC8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GameBytes(c.presses), c.bytes);
    }
}

}  // namespace
