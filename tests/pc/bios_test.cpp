// The BIOS: its keyboard handler and key buffer, and the text screen's teletype.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

using Bios = test::MachineTest;

// Reads back what the keyboard handler queued. A test sends scan codes through the fixture, these
// calls take the resulting characters in order, and a key without a character uses up two of the
// calls. The screen tests take the other path: Print writes through the teletype and Row reads the
// cells back out of text memory.
std::vector<uint8_t> ReadCharacters(int count) {
    std::vector<uint8_t> got;
    for (int i = 0; i < count; i++) got.push_back(pc::bios::ReadCharacter());
    return got;
}

TEST_F(Bios, KeysGiveUsLayoutCharactersAndKeysWithoutOneGiveZeroThenTheirScanCode) {
    struct Case {
        const char* what;
        std::initializer_list<uint8_t> bytes;
        std::vector<uint8_t> characters;
    };
    // A release is the press code plus 0x80, so 0x2E is answered by 0xAE. One machine serves all
    // the cases, so each has to put back what it holds: the shifts are released, and a second tap
    // of caps lock turns it off again.
    const Case cases[] = {
        {"c", {0x2E, 0xAE}, {'c'}},
        {"shift+c", {0x2A, 0x2E, 0xAE, 0xAA}, {'C'}},
        {"right shift+1", {0x36, 0x02, 0x82, 0xB6}, {'!'}},
        {"F7", {0x41, 0xC1}, {0, 0x41}},
        {"grey up", {0xE0, 0x48, 0xE0, 0xC8}, {0, 0x48}},
        {"keypad enter", {0xE0, 0x1C, 0xE0, 0x9C}, {13}},
        {"escape", {0x01, 0x81}, {27}},
        {"caps lock then l", {0x3A, 0xBA, 0x26, 0xA6, 0x3A, 0xBA}, {'L'}},
    };
    for (const Case& c : cases) {
        SendKeyboardBytes(c.bytes);
        std::vector<uint8_t> got;
        // No frame is run after the bytes are sent, so the read itself has to wait for the key to
        // arrive.
        for (size_t i = 0; i < c.characters.size(); i++) got.push_back(pc::bios::ReadCharacter());
        EXPECT_EQ(got, c.characters) << c.what;
        EXPECT_TRUE(machine().bios.keyBuffer.empty()) << c.what;
    }
}

TEST_F(Bios, ATypematicRepeatTypesAgainAndReleasesTypeNothing) {
    SendKeyboardBytes({0x1E, 0x1E, 0x1E, 0x9E});
    EXPECT_EQ(ReadCharacters(3), (std::vector<uint8_t>{'a', 'a', 'a'}));
    // Time for the release byte to be handled; checked at once, the buffer could be empty merely
    // because the byte was still to come.
    RunToFrame(machine().frame() + 2);
    EXPECT_TRUE(machine().bios.keyBuffer.empty());
}

TEST_F(Bios, TheKeyBufferHoldsFifteenKeys) {
    for (int i = 0; i < 20; i++) SendKeyboardBytes({0x1E, 0x9E});
    RunToFrame(1);
    EXPECT_EQ(machine().bios.keyBuffer.size(), pc::kKeyBufferKeys);
}

// A cell is two bytes, character then attribute, so row 2 starts at byte (2 * 80 + 0) * 2 = 320
// and only the even bytes are text.
std::string Row(pc::Machine& m, int row) {
    std::string text;
    for (int c = 0; c < pc::kTextColumns; c++) {
        text += static_cast<char>(m.vga.textMemory()[(row * pc::kTextColumns + c) * 2]);
    }
    // The length 2 keeps the NUL in the set of blanks. On a blank row the search gives npos, which
    // plus one is 0, so the whole string goes.
    text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
    return text;
}

void Print(const std::string& text) {
    for (char c : text) pc::bios::WriteTeletype(static_cast<uint8_t>(c));
}

TEST_F(Bios, TeletypeWritesAtTheCursorWrapsAndScrollsAtTheBottom) {
    pc::bios::SetVideoMode(0x03);
    EXPECT_EQ(machine().vga.textRows(), 25);
    Print("first\r\nsecond\r\n");
    EXPECT_EQ(Row(machine(), 0), "first");
    EXPECT_EQ(Row(machine(), 1), "second");
    Print(std::string(81, 'x'));
    EXPECT_EQ(Row(machine(), 2), std::string(80, 'x'));
    EXPECT_EQ(Row(machine(), 3), "x");
    // The cursor is on row 3 after the wrap, and 22 line feeds ask for row 25, one past the last.
    for (int i = 0; i < 22; i++) Print("\r\n");
    EXPECT_EQ(Row(machine(), 0), "second") << "one line scrolled off the top";
    EXPECT_EQ(Row(machine(), 24), "");
}

TEST_F(Bios, TheEightByEightFontGivesFiftyRows) {
    pc::bios::SetVideoMode(0x02);
    pc::bios::LoadRomFont8x8();
    EXPECT_EQ(machine().vga.textRows(), 50);
    for (int i = 0; i < 49; i++) Print("\r\n");
    Print("bottom");
    EXPECT_EQ(Row(machine(), 49), "bottom");
    pc::bios::SetVideoMode(0x03);
    EXPECT_EQ(machine().vga.textRows(), 25) << "mode 3 has 25 rows again";
}

TEST_F(Bios, SetDacBlockLoadsTheDacFromTheFirstRegister) {
    pc::bios::SetVideoMode(0x13);
    std::vector<uint8_t> rgb(768);
    // Values stay below 64 because a DAC component has six bits; larger ones would not read back
    // the same.
    for (int i = 0; i < 768; i++) rgb[i] = static_cast<uint8_t>(i % 64);
    pc::bios::SetDacBlock(0, 256, rgb.data());
    for (int i = 0; i < 768; i++) ASSERT_EQ(machine().vga.dac()[i], i % 64);
}

}  // namespace
