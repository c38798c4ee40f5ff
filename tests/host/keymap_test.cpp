// The window's key map against the script's key names: a recording made in the
// window must name every key so that it replays as the same bytes.
#include <gtest/gtest.h>

#include "host/common/keys.h"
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

}  // namespace
