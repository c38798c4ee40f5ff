// The window's controllers as the game gets them, on SDL virtual controllers
// with no window: which seat each takes, the keys and the joystick each gives,
// the keys an unplugged one releases, and the menu's JOYSTICK taking the first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/common/script.h"
#include "host/common/session.h"
#include "host/sdl/script_pads.h"
#include "host/sdl/window_input.h"
#include "pc/vga.h"

namespace {

namespace fs = std::filesystem;
using host::PadScheme;

// Each scheme lists five scan codes in the order up, right, down, left, button. The tests lean on
// that order: the D-pad's up on the second scheme gives its first code, 0x13, recorded as r, and
// button 0 gives its last, 0x2A, recorded as lshift.
const host::KeyboardSchemes kSchemes = {{{0x48, 0x4D, 0x50, 0x4B, 0x36}, {0x13, 0x22, 0x21, 0x20, 0x2A}}};
constexpr host::MenuSchemes kKeyboards = {PadScheme::Keyboard1, PadScheme::Keyboard2};
constexpr host::MenuSchemes kSecondOnJoystick = {PadScheme::Keyboard1, PadScheme::Joystick};

// Each test scripts controllers frame by frame through Record and compares the session's recording
// as text, so the order of the keys within a frame counts too.
class WindowPads : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without controllers. Only the
    // controller subsystem is started, so no display is needed.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // The recording of `frames` frames of these pad lines, the menu showing `menu` from each frame on;
    // the title's notes into `notes`.
    std::string Record(const std::string& lines, uint64_t frames, const host::PadSettings& settings = {},
                       const std::map<uint64_t, host::MenuSchemes>& menu = {{1, kKeyboards}}) {
        std::string error;
        std::optional<host::Script> script = host::ParseScript(lines, error);
        EXPECT_TRUE(script) << error;
        // The process id keeps test processes running side by side from writing over each other's
        // recording.
        fs::path record = fs::temp_directory_path() / ("airbrawl-pads-" + std::to_string(getpid()) + ".txt");
        host::SessionOptions options;
        options.recordPath = record;
        host::Session session(std::move(options));
        host::WindowInput input(session, {}, kSchemes, settings);
        host::ScriptPads pads(host::TakePadChanges(*script));
        input.Open();
        pc::Vga vga;
        std::optional<host::MenuSchemes> shown;
        for (uint64_t frame = 1; frame <= frames; frame++) {
            // The order within a frame matters: the script moves the virtual controllers, the pump
            // turns that into events, and the input sees them before the retrace. A change
            // scripted for frame 5 is thus recorded at frame 5. SDL_PeepEvents does not pump by
            // itself.
            pads.Play(frame);
            SDL_PumpEvents();
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                input.ControllerEvent(event);
            }
            // The map holds only the changes: a menu entry stays in force until a later frame has
            // one of its own.
            if (auto due = menu.find(frame); due != menu.end()) shown = due->second;
            input.SetMenuSchemes(shown);
            if (std::string note = input.TakeSeatsNote(); !note.empty())
                notes += std::to_string(frame) + ": " + note + "\n";
            pc::HostInput delivered;
            session.RetraceStart(frame, vga, delivered);
        }
        // The input lets go of its controllers before the virtual devices behind them go away, and
        // the recording is finished before it is read.
        input.Close();
        pads.Close();
        EXPECT_EQ(session.Finish(0), 0);
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(record);
        return text.str();
    }

    std::string notes;
};

// Button 11 on controller 2 becomes r and button 0 lshift, both at frame 5. Nothing releases them
// in the script, so the two up lines at frame 9 come from the unplugging alone.
TEST_F(WindowPads, TwoControllersFlyTwoKeyboardsAndAnUnpluggedOneReleasesItsKeys) {
    std::string record = Record(
        "2 pad 1 attach\n3 pad 2 attach\n"
        "5 pad 2 button 11 1\n5 pad 2 button 0 1\n"  // D-pad up and A
        "6 pad 1 axis 0 20000\n"                     // past the dead zone, right
        "7 pad 1 button 6 1\n8 pad 1 button 6 0\n"   // Start
        "9 pad 2 detach\n",
        10);
    EXPECT_EQ(record,
              "0 recording\n2 joy 0 0 0 0\n5 down r\n5 down lshift\n6 down right\n7 down f1\n8 up f1\n"
              "9 up r\n9 up lshift\n10 end\n")
        << "the first is the joystick at rest, to be calibrated, while it flies keyboard 1";
    EXPECT_EQ(notes,
              "2: controller 1: player 1 (keyboard 1), controller 2: unplugged\n"
              "3: controller 1: player 1 (keyboard 1), controller 2: player 2 (keyboard 2)\n"
              "9: controller 1: player 1 (keyboard 1), controller 2: unplugged\n");
}

// The stick and button held since frame 3 are keys until the menu changes at frame 5. Then both
// keys come up and the same holds appear as the joystick's position, -32768 and 1, without being
// pressed anew. Unplugging at frame 6 therefore has no key left to release.
TEST_F(WindowPads, TheMenusJoystickMakesTheFirstControllerTheJoystickAndItsKeysComeUp) {
    std::string record = Record("1 pad 1 attach\n3 pad 1 axis 1 -32768\n3 pad 1 button 0 1\n6 pad 1 detach\n", 7, {},
                                {{1, kKeyboards}, {5, kSecondOnJoystick}});
    EXPECT_EQ(record,
              "0 recording\n1 joy 0 0 0 0\n3 down rshift\n3 down up\n"
              "5 up rshift\n5 up up\n5 joy 0 -32768 1 0\n6 joy off\n7 end\n");
    EXPECT_NE(notes.find("5: controller 1: player 2 (joystick)"), std::string::npos) << notes;
}

// Both controllers hold f from frame 3, yet it goes down once, at frame 2, and comes up only at
// frame 6. The centred stick at frame 5 must not release what the same controller's D-pad still
// holds.
TEST_F(WindowPads, SettingsChooseTheSchemesAndAKeyHeldByTwoComesUpWithTheLast) {
    host::PadSettings bothOnTwo = {PadScheme::Keyboard2, PadScheme::Keyboard2};
    std::string record = Record(
        "1 pad 1 attach\n1 pad 2 attach\n2 pad 1 button 12 1\n3 pad 2 button 12 1\n"
        "4 pad 1 button 12 0\n5 pad 2 axis 1 0\n6 pad 2 button 12 0\n",
        7, bothOnTwo);
    EXPECT_EQ(record, "0 recording\n2 down f\n6 up f\n7 end\n") << "no joystick: neither seat may be it";
}

// The third controller's press at frame 2 leaves no line, as it has no seat yet. The hold is
// remembered: at frame 3 it gets the seat and the key goes down with no new event from it.
TEST_F(WindowPads, AThirdControllerWaitsForAFreeSeat) {
    std::string record =
        Record("1 pad 1 attach\n1 pad 2 attach\n1 pad 3 attach\n2 pad 3 button 11 1\n3 pad 1 detach\n", 4);
    EXPECT_EQ(record, "0 recording\n1 joy 0 0 0 0\n3 down up\n4 end\n")
        << "it takes the first seat, holding up, as the first is unplugged: the joystick stays plugged in";
}

}  // namespace
