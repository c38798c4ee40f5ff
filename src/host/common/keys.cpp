#include "host/common/keys.h"

#include <charconv>
#include <cstdio>

namespace host {

namespace {

struct NamedKey {
    const char* name;
    KeyCode code;
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x01},
    {"enter", 0x1C},
    {"space", 0x39},
    {"tab", 0x0F},
    {"backspace", 0x0E},
    {"lshift", 0x2A},
    {"rshift", 0x36},
    {"lctrl", 0x1D},
    {"lalt", 0x38},
    {"up", 0x48 | kExtended},
    {"down", 0x50 | kExtended},
    {"left", 0x4B | kExtended},
    {"right", 0x4D | kExtended},
    {"f1", 0x3B},
    {"f2", 0x3C},
    {"f3", 0x3D},
    {"f4", 0x3E},
    {"f5", 0x3F},
    {"f6", 0x40},
    {"f7", 0x41},
    {"f8", 0x42},
    {"f9", 0x43},
    {"f10", 0x44},
    {"f11", 0x57},
    {"f12", 0x58},
    // Grey keys beyond the arrows, so that a recording made in the window replays.
    {"kpenter", 0x1C | kExtended},
    {"rctrl", 0x1D | kExtended},
    {"ralt", 0x38 | kExtended},
    {"home", 0x47 | kExtended},
    {"end", 0x4F | kExtended},
    {"pgup", 0x49 | kExtended},
    {"pgdn", 0x51 | kExtended},
    {"insert", 0x52 | kExtended},
    {"delete", 0x53 | kExtended},
};

// Letters and digits by their set-1 codes.
constexpr char kLetterRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
constexpr KeyCode kFirstLetterRow = 0x10;
constexpr char kDigits[] = "1234567890";
constexpr KeyCode kFirstDigit = 0x02;

// Characters typed with a key of their own, plain and shifted.
constexpr struct {
    char plain, shifted;
    KeyCode code;
} kPunctuation[] = {{'-', '_', 0x0C}, {'=', '+', 0x0D},  {'[', '{', 0x1A}, {']', '}', 0x1B},
                    {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
                    {',', '<', 0x33}, {'.', '>', 0x34},  {'/', '?', 0x35}, {' ', ' ', 0x39}};
constexpr char kShiftedDigits[] = "!@#$%^&*()";

std::optional<KeyCode> LetterKey(char c) {
    for (size_t i = 0; i < sizeof kLetterRows - 1; i++)
        if (kLetterRows[i] == c) return static_cast<KeyCode>(kFirstLetterRow + i);
    return std::nullopt;
}

std::optional<KeyCode> DigitKey(char c) {
    for (int i = 0; i < 10; i++)
        if (kDigits[i] == c) return static_cast<KeyCode>(kFirstDigit + i);
    return std::nullopt;
}

}  // namespace

std::optional<KeyCode> ParseKey(std::string_view name) {
    for (const NamedKey& key : kNamedKeys)
        if (name == key.name) return key.code;
    if (name.size() == 1) {
        if (auto key = LetterKey(name[0])) return key;
        if (auto key = DigitKey(name[0])) return key;
        return std::nullopt;
    }
    int base = 10;
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) name.remove_prefix(2), base = 16;
    unsigned value = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
    if (error != std::errc() || end != name.data() + name.size() || value == 0 || value > 0x7F) return std::nullopt;
    return static_cast<KeyCode>(value);
}

std::string KeyName(KeyCode key) {
    for (const NamedKey& named : kNamedKeys)
        if (named.code == key) return named.name;
    if (key >= kFirstLetterRow && key < kFirstLetterRow + sizeof kLetterRows - 1 && kLetterRows[key - kFirstLetterRow])
        return std::string(1, kLetterRows[key - kFirstLetterRow]);
    if (key >= kFirstDigit && key < kFirstDigit + 10) return std::string(1, kDigits[key - kFirstDigit]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", key & 0x7F);
    return hex;
}

std::vector<uint8_t> KeyBytes(KeyCode key, bool down) {
    std::vector<uint8_t> bytes;
    if (key & kExtended) bytes.push_back(0xE0);
    bytes.push_back(static_cast<uint8_t>((key & 0x7F) | (down ? 0 : 0x80)));
    return bytes;
}

std::optional<KeyCode> KeyForCharacter(char c, bool& shift) {
    shift = false;
    if (c >= 'A' && c <= 'Z') {
        shift = true;
        return LetterKey(static_cast<char>(c + 32));
    }
    if (auto key = LetterKey(c)) return key;
    if (auto key = DigitKey(c)) return key;
    for (int i = 0; i < 10; i++)
        if (kShiftedDigits[i] == c) return shift = true, static_cast<KeyCode>(kFirstDigit + i);
    for (const auto& p : kPunctuation) {
        if (p.plain == c) return p.code;
        if (p.shifted == c) return shift = true, p.code;
    }
    return std::nullopt;
}

}  // namespace host
