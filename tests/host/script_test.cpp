// The script language: what each verb becomes, and the bad lines it refuses.
#include <gtest/gtest.h>

#include "host/common/keys.h"
#include "host/common/script.h"

namespace {

using host::ScriptEvent;
using Kind = ScriptEvent::Kind;

// Feeds short script texts to host::ParseScript and compares the resulting events, or the exact
// error text, with what is expected. Texts that must be good go through Parse, which records a
// failure with the parser's message and then returns an empty script, so the calling test runs on.
// That is why several tests assert the number of events before they index them. Texts that must be
// refused call host::ParseScript directly. Two tests go a step further and pass the parsed script
// to host::TakePadChanges, which changes it, or to host::ScriptPlayer, which hands its events out
// by frame.
host::Script Parse(const std::string& text) {
    std::string error;
    auto script = host::ParseScript(text, error);
    EXPECT_TRUE(script) << error;
    return script ? *script : host::Script{};
}

TEST(Script, TapIsDownThenUpAFrameLaterAndEventsComeInFrameOrder) {
    // The tap's release falls on frame 11, together with the written "11 up 0x48", and comes
    // before it because its line comes first. The four events are therefore two downs at 10 and
    // two ups at 11.
    host::Script s = Parse("10 tap f1\n10 down up   # grey\n11 up 0x48\n");
    ASSERT_EQ(s.events.size(), 4u);
    std::vector<std::tuple<uint64_t, Kind, host::KeyCode>> got;
    for (const ScriptEvent& e : s.events) got.emplace_back(e.frame, e.kind, e.key);
    EXPECT_EQ(got[0], std::make_tuple(uint64_t{10}, Kind::KeyDown, host::KeyCode{0x3B}));
    EXPECT_EQ(got[1], std::make_tuple(uint64_t{10}, Kind::KeyDown, host::KeyCode{0x48 | host::kExtended}));
    EXPECT_EQ(got[2], std::make_tuple(uint64_t{11}, Kind::KeyUp, host::KeyCode{0x3B}));
    EXPECT_EQ(s.events[3].key, 0x48) << "a set-1 code is sent as it is, without 0xE0";
}

TEST(Script, TypeTapsEachCharacterTwoFramesApartWithShiftForCapitals) {
    // Each character starts two frames after the one before: 5, 7, 9 and 11. The space inside the
    // text is typed like a letter, as 0x39. For the capital B, shift (0x2A) goes down before 0x30
    // in frame 7 and comes up after it in frame 8, so the order within a frame matters as much as
    // the frame.
    host::Script s = Parse("5 type aB c\n");
    std::vector<std::tuple<uint64_t, Kind, host::KeyCode>> got;
    for (const ScriptEvent& e : s.events) got.emplace_back(e.frame, e.kind, e.key);
    std::vector<std::tuple<uint64_t, Kind, host::KeyCode>> want = {
        {5, Kind::KeyDown, 0x1E},  {6, Kind::KeyUp, 0x1E}, {7, Kind::KeyDown, 0x2A}, {7, Kind::KeyDown, 0x30},
        {8, Kind::KeyUp, 0x30},    {8, Kind::KeyUp, 0x2A}, {9, Kind::KeyDown, 0x39}, {10, Kind::KeyUp, 0x39},
        {11, Kind::KeyDown, 0x2E}, {12, Kind::KeyUp, 0x2E}};
    EXPECT_EQ(got, want);
}

TEST(Script, JoystickCaptureScreenshotCloseAndReplaySteps) {
    host::Script s = Parse(
        "1 joy -32768 32767 1 0\n2 joy off\n3 capture menu-1.a_b\n3 screenshot shot\n4 close\n"
        "5 replay back\n5 replay forward\n");
    ASSERT_EQ(s.events.size(), 7u);
    EXPECT_EQ(s.events[5].kind, Kind::ReplayStep);
    EXPECT_EQ(s.events[5].step, -1);
    EXPECT_EQ(s.events[6].step, 1);
    // The two axis values are the ends of the accepted range, and the closing "1 0" of the line
    // become button1 held and button2 free.
    EXPECT_EQ(s.events[0].joystick,
              (pc::JoystickState{.present = true, .x = -32768, .y = 32767, .button1 = true, .button2 = false}));
    EXPECT_FALSE(s.events[1].joystick.present);
    EXPECT_EQ(s.events[2].name, "menu-1.a_b");
    EXPECT_EQ(s.events[3].kind, Kind::Screenshot);
    EXPECT_EQ(s.events[4].kind, Kind::Close);
}

TEST(Script, PadLinesPlugMoveAndUnplugAndAreTakenOutForTheWindow) {
    host::Script s = Parse(
        "1 tap l\n2 pad 2 attach\n3 pad 2 axis 1 -32768\n3 pad 2 button 14 1\n4 pad 2 detach\n"
        "5 pad 2 attach\n9 close\n");
    // Takes the script by reference and moves the five pad events out of it. What stays is the
    // tap's down, the tap's up and the close.
    std::vector<ScriptEvent> pads = host::TakePadChanges(s);
    ASSERT_EQ(s.events.size(), 3u) << "the keys and the close stay";
    EXPECT_EQ(s.events.back().kind, Kind::Close);
    using What = host::PadChange::What;
    // The tuples hold frame, kind of change, pad, index and value; an attach or detach leaves the
    // last two at 0. The two changes of frame 3 keep their written order, and pad 2 may be
    // attached again at frame 5 because it was detached at 4.
    std::vector<std::tuple<uint64_t, What, int, int, int>> got, want = {{2, What::Attach, 2, 0, 0},
                                                                        {3, What::Axis, 2, 1, -32768},
                                                                        {3, What::Button, 2, 14, 1},
                                                                        {4, What::Detach, 2, 0, 0},
                                                                        {5, What::Attach, 2, 0, 0}};
    for (const ScriptEvent& e : pads) got.emplace_back(e.frame, e.pad.what, e.pad.pad, e.pad.index, e.pad.value);
    EXPECT_EQ(got, want);
    EXPECT_EQ(pads[1].line, 3);
}

TEST(Script, BadLinesNameTheirLineAndWhy) {
    struct Case {
        std::string text;
        // Compared whole, so a reworded message in the parser has to be changed here as well.
        std::string error;
    } cases[] = {
        {"10 tap l\n5 tap f10\n", "line 2: frame 5 comes after frame 10"},
        {"1 fly away\n", "line 1: unknown verb \"fly\""},
        {"# fine\n\nx tap l\n", "line 3: a line starts with its frame number"},
        {"-1 tap l\n", "line 1: a line starts with its frame number"},
        {"1\n", "line 1: a frame needs a verb"},
        {"1 tap nokey\n", "line 1: unknown key \"nokey\"; keys are " + host::KeyNames()},
        {"1 tap 0x80\n", "line 1: unknown key \"0x80\"; keys are " + host::KeyNames()},
        {"99999999999999999999 tap a\n",
         "line 1: frame 99999999999999999999 is too large: the last is 9223372036854775807"},
        {"9223372036854775808 down a\n",
         "line 1: frame 9223372036854775808 is too large: the last is 9223372036854775807"},
        {"9223372036854775807 tap a\n",
         "line 1: its keys would go up after the last frame a script may name, 9223372036854775807"},
        {"9223372036854775802 type abc\n",
         "line 1: its keys would go up after the last frame a script may name, 9223372036854775807"},
        {"1 tap a\n2 type " + std::string(host::kLongestScriptLine, 'a') + "\n", "line 2: longer than 4096 characters"},
        {"1 tap a b\n", "line 1: expects one key"},
        {"1 capture ../etc/x\n", "line 1: a name has only letters, digits, '-', '_' and '.', never a path"},
        {"1 capture ..\n", "line 1: a name has only letters, digits, '-', '_' and '.', never a path"},
        {"1 screenshot\n", "line 1: expects one name"},
        {"1 joy 40000 0 0 0\n", "line 1: joystick axes run from -32768 to 32767"},
        {"1 joy 0 0 2 0\n", "line 1: joystick buttons are 0 or 1"},
        {"1 joy 0 0\n", "line 1: expects \"joy X Y B1 B2\" or \"joy off\""},
        {"1 type \xc3\xa9\n", "line 1: cannot type the character '\xc3'"},
        {"1 close now\n", "line 1: close takes nothing after it"},
        {"1 replay\n", "line 1: expects \"replay back\" or \"replay forward\""},
        {"1 replay ahead\n", "line 1: expects \"replay back\" or \"replay forward\""},
        {"1 pad 0 attach\n", "line 1: a script's controllers are numbered 1 to 4"},
        {"1 pad 5 attach\n", "line 1: a script's controllers are numbered 1 to 4"},
        {"1 pad 1 attach\n2 pad 1 attach\n", "line 2: pad 1 is plugged in already"},
        {"1 pad 1 detach\n", "line 1: pad 1 is not plugged in"},
        {"1 pad 1 attach\n2 pad 1 detach\n3 pad 1 button 0 1\n", "line 3: pad 1 is not plugged in"},
        {"1 pad 1 attach\n1 pad 1 axis 0 32768\n", "line 2: a controller's axes run from -32768 to 32767"},
        {"1 pad 1 attach\n1 pad 1 axis 6 0\n", "line 2: a controller's axes are 0 to 5"},
        {"1 pad 1 attach\n1 pad 1 button 21 1\n", "line 2: a controller's buttons are 0 to 20"},
        {"1 pad 1 attach\n1 pad 1 button 0 2\n", "line 2: a controller's buttons are 0 or 1"},
        {"1 pad 1 wiggle\n",
         "line 1: expects \"pad N attach\", \"pad N detach\", \"pad N axis A VALUE\" or \"pad N button B 0|1\""},
        {"1 pad 1 attach now\n",
         "line 1: expects \"pad N attach\", \"pad N detach\", \"pad N axis A VALUE\" or \"pad N button B 0|1\""},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by the case before cannot satisfy the comparison.
        std::string error;
        // The text is cut to 80 characters in the failure output because one case holds a line of
        // more than 4096.
        EXPECT_FALSE(host::ParseScript(c.text, error)) << c.text.substr(0, 80);
        EXPECT_EQ(error, c.error) << c.text.substr(0, 80);
    }
}

// A recording says so first and ends with its end line: one cut short, or with lines after
// its end, is refused rather than replaying a shorter duel. A script without the marks (a
// hand-written one, or a recording of before they were written) reads as ever.
TEST(Script, ARecordingCutShortIsRefusedAndOneWithoutMarksReadsAsEver) {
    const std::string whole = "0 recording\n1 down l\n2 up l\n# a comment\n9 close\n9 end\n";
    host::Script read = Parse(whole);
    ASSERT_EQ(read.events.size(), 3u) << "the marks deliver nothing";
    EXPECT_EQ(read.events.back().kind, ScriptEvent::Kind::Close);
    EXPECT_EQ(Parse("1 down l\n2 up l\n9 close\n").events.size(), 3u);
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"0 recording\n1 down l\n2 up l\n", "line 3: the recording is cut short here: it has no end line"},
        {"0 recording\n1 down l\n2 up l\n\n# cut\n", "line 5: the recording is cut short here: it has no end line"},
        {whole + "10 tap a\n", "line 7: after the recording's end line, line 6"},
        {"1 down l\n2 recording\n3 end\n", "line 2: a recording line comes first"},
        {"1 down l\n3 end\n", "line 2: an end line ends a recording, and this is none"},
        {"0 recording now\n", "line 1: recording takes nothing after it"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::ParseScript(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Script, TheLastFramesAndTheLongestLineAreStillTaken) {
    // "1 capture " is 10 characters, so with the name the line is exactly as long as the limit.
    // The line feed added below is not counted.
    std::string longest = "1 capture " + std::string(host::kLongestScriptLine - 10, 'x');
    EXPECT_EQ(Parse(longest + "\n").events.size(), 1u);
    // The three letters take six events on the frames ending in 801 to 806, and the single down
    // sits on 807, the last frame allowed. That makes the seven events.
    host::Script s = Parse("9223372036854775801 type abc\n9223372036854775807 down a\n");
    ASSERT_EQ(s.events.size(), 7u);
    EXPECT_EQ(s.events.back().frame, host::kLastScriptFrame);
    // A frame number that overflowed would come out small, so it would fall below the first frame
    // written.
    for (const ScriptEvent& e : s.events) EXPECT_GE(e.frame, uint64_t{9223372036854775801}) << "no frame wrapped";
}

// Scripts come from editors of every kind.
TEST(Script, ByteOrderMarkCarriageReturnsAndKeyNamesInAnyCase) {
    // The byte order mark has a string literal of its own because a hex escape takes in each hex
    // digit that follows, and would swallow the "1" of the first line.
    host::Script s = Parse(
        "\xEF\xBB\xBF"
        "1 tap F1\r2 down ESC\r\n3 up KpEnter\n\r4 down 0X3B\r");
    std::vector<std::tuple<uint64_t, Kind, host::KeyCode>> got;
    for (const ScriptEvent& e : s.events) got.emplace_back(e.frame, e.kind, e.key);
    std::vector<std::tuple<uint64_t, Kind, host::KeyCode>> want = {{1, Kind::KeyDown, 0x3B},
                                                                   {2, Kind::KeyUp, 0x3B},
                                                                   {2, Kind::KeyDown, 0x01},
                                                                   {3, Kind::KeyUp, 0x1C | host::kExtended},
                                                                   {4, Kind::KeyDown, 0x3B}};
    EXPECT_EQ(got, want);
    // CR LF ends one line, while LF CR ends two. The lines are F1 on 1, ESC on 2, KpEnter on 3,
    // nothing on 4 and 0X3B on 5.
    EXPECT_EQ(s.events[4].line, 5) << "the blank line between LF and CR counts";
}

TEST(Keys, NamesRoundTripThroughARecording) {
    for (const char* name :
         {"esc", "enter", "up", "f10", "a", "z", "0", "9", "kpenter", "kpdivide", "lshift", "0x56", "0xe037"}) {
        auto key = host::ParseKey(name);
        ASSERT_TRUE(key) << name;
        // Compares key codes and not spellings: the name given back may differ from the one
        // parsed, as long as it parses to the same key.
        EXPECT_EQ(host::ParseKey(host::KeyName(*key)), key) << name;
    }
    // A release sets the top bit of the code, 0x48 | 0x80 = 0xC8, and leaves the 0xE0 prefix of an
    // extended key unchanged.
    EXPECT_EQ(host::KeyBytes(0x48 | host::kExtended, false), (std::vector<uint8_t>{0xE0, 0xC8}));
    EXPECT_EQ(host::KeyBytes(*host::ParseKey("kpdivide"), true), (std::vector<uint8_t>{0xE0, 0x35}));
    EXPECT_EQ(host::KeyName(0x37 | host::kExtended), "0xe037") << "an unnamed grey key keeps its prefix";
}

TEST(ScriptPlayer, HandsOutEachFramesEventsOnce) {
    // The taps put events on frames 0, 1, 5 and 6.
    host::ScriptPlayer player(Parse("0 tap a\n5 tap b\n"));
    EXPECT_EQ(player.Take(0).size(), 1u);
    // Take gives whatever is due up to the frame asked for and not yet handed out, so skipping
    // frames loses nothing. Asking for frame 4 again therefore gives nothing, and frame 9 gives
    // both events of the second tap.
    EXPECT_EQ(player.Take(4).size(), 1u) << "the up of frame 1, late";
    EXPECT_EQ(player.Take(4).size(), 0u);
    EXPECT_EQ(player.Take(9).size(), 2u);
    EXPECT_TRUE(player.finished());
}

}  // namespace
