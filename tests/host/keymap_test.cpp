// The window's key map against the script's key names: a recording made in the
// window must name every key so that it replays as the same bytes. And the
// window keys' names a settings file binds are SDL's own, key for key.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "host/common/keys.h"
#include "host/common/window_keys.h"
#include "host/sdl/keymap.h"

namespace {

TEST(KeyMap, EveryKeyTheWindowSendsIsRecordedWithItsPrefixAndReplaysAsItsBytes) {
    int mapped = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
        std::optional<host::KeyCode> code = host::Set1CodeOf(static_cast<SDL_Scancode>(scancode));
        if (!code) continue;
        mapped++;
        std::string name = host::KeyName(*code);
        SCOPED_TRACE(SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)) + std::string(" as ") + name);
        std::optional<host::KeyCode> replayed = host::ParseKey(name);
        ASSERT_TRUE(replayed);
        EXPECT_EQ(host::KeyBytes(*replayed, true), host::KeyBytes(*code, true));
    }
    EXPECT_GT(mapped, 90);
    EXPECT_EQ(host::KeyName(*host::Set1CodeOf(SDL_SCANCODE_KP_DIVIDE)), "kpdivide");
}

TEST(WindowKeys, EveryNameSdlGivesAKeyNamesThatKeyInAnyCase) {
    int named = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
        std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
        if (name.empty()) continue;
        named++;
        SCOPED_TRACE(name);
        // Where two keys share a name, SDL's lookup and ours both take the first.
        SDL_Scancode first = SDL_GetScancodeFromName(name.c_str());
        std::optional<host::WindowKey> key = host::WindowKeyNamed(name);
        ASSERT_TRUE(key);
        EXPECT_EQ(host::ScancodeOf(*key), first);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(host::WindowKeyNamed(name), key);
    }
    EXPECT_GT(named, 200);
    for (const char* unknown : {"", "Nowhere", "Left  Shift", "W "}) {
        EXPECT_FALSE(host::WindowKeyNamed(unknown)) << '"' << unknown << '"';
    }
}

}  // namespace
