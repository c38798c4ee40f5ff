/*
 * Translates keys between written names, typed characters, key codes and the bytes a keyboard
 * sends. A key code is a make code, with kExtended added for grey keys. Parsing and naming share
 * the same tables, so a name given out here can be read back. The table of names is searched first
 * in both directions, then letters and digits, and a numeric make code is the last resort.
 */
#include "host/common/keys.h"

#include <charconv>
#include <cstdio>

#include "pc/hardware.h"

namespace host {

namespace {

namespace scan = pc::scan;

struct NamedKey {
    const char* name;
    KeyCode code;
};

// Names must be lower case, since ParseKey lowers its input before comparing. An entry here also
// shows up in KeyNames and can change what PressedKey returns.
constexpr NamedKey kNamedKeys[] = {
    {"esc", scan::kEscape},
    {"enter", scan::kEnter},
    {"space", scan::kSpace},
    {"tab", scan::kTab},
    {"backspace", scan::kBackspace},
    {"lshift", scan::kLeftShift},
    {"rshift", scan::kRightShift},
    {"lctrl", scan::kCtrl},
    {"lalt", scan::kAlt},
    {"up", scan::kUp | kExtended},
    {"down", scan::kDown | kExtended},
    {"left", scan::kLeft | kExtended},
    {"right", scan::kRight | kExtended},
    {"f1", scan::kF1},
    {"f2", scan::kF2},
    {"f3", scan::kF3},
    {"f4", scan::kF4},
    {"f5", scan::kF5},
    {"f6", scan::kF6},
    {"f7", scan::kF7},
    {"f8", scan::kF8},
    {"f9", scan::kF9},
    {"f10", scan::kF10},
    {"f11", scan::kF11},
    {"f12", scan::kF12},
    // Grey keys beyond the arrows, so that a recording made in the window replays.
    {"kpenter", scan::kEnter | kExtended},
    {"kpdivide", scan::kSlash | kExtended},
    {"rctrl", scan::kCtrl | kExtended},
    {"ralt", scan::kAlt | kExtended},
    {"home", scan::kHome | kExtended},
    {"end", scan::kEnd | kExtended},
    {"pgup", scan::kPageUp | kExtended},
    {"pgdn", scan::kPageDown | kExtended},
    {"insert", scan::kInsert | kExtended},
    {"delete", scan::kDelete | kExtended},
};

// Letters and digits by their set-1 codes.
constexpr char kLetterRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
// A letter's index in the rows is its distance from Q's code. The zeros fill the codes between
// rows: `a` has index 14, and Q's 0x10 plus 14 is A's 0x1e.
constexpr KeyCode kFirstLetterRow = scan::kQ;
constexpr char kDigits[] = "1234567890";
// The digits follow the keyboard row, so 0 comes last, nine codes after 1.
constexpr KeyCode kFirstDigit = scan::k1;

// Characters typed with a key of their own, plain and shifted.
constexpr struct {
    char plain, shifted;
    KeyCode code;
} kPunctuation[] = {{'-', '_', scan::kMinus},        {'=', '+', scan::kEquals},     {'[', '{', scan::kLeftBracket},
                    {']', '}', scan::kRightBracket}, {';', ':', scan::kSemicolon},  {'\'', '"', scan::kApostrophe},
                    {'`', '~', scan::kGrave},        {'\\', '|', scan::kBackslash}, {',', '<', scan::kComma},
                    {'.', '>', scan::kPeriod},       {'/', '?', scan::kSlash},      {' ', ' ', scan::kSpace}};
// In the same order as kDigits: `@` at index 1 is the key of 2 with shift.
constexpr char kShiftedDigits[] = "!@#$%^&*()";

std::optional<KeyCode> LetterKey(char c) {
    for (size_t i = 0; i < sizeof kLetterRows - 1; i++) {
        if (kLetterRows[i] == c) return static_cast<KeyCode>(kFirstLetterRow + i);
    }
    return std::nullopt;
}

std::optional<KeyCode> DigitKey(char c) {
    for (int i = 0; i < 10; i++) {
        if (kDigits[i] == c) return static_cast<KeyCode>(kFirstDigit + i);
    }
    return std::nullopt;
}

// A make code as a number; 0xe0NN is a grey key's, sent with its 0xE0 first.
std::optional<KeyCode> ParseMakeCode(std::string_view name) {
    int base = 10;
    // from_chars takes no 0x prefix, so it is cut off here. A bare `0x` stays decimal and fails at
    // the x.
    if (name.size() > 2 && name[0] == '0' && name[1] == 'x') {
        name.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
    // The number must fill the whole name; trailing characters or an empty name give no key.
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    // Only hex can name a grey key: 0xe035 gives 0x35 with kExtended, while the same value in
    // decimal is refused below.
    if (base == 16 && value > pc::kExtendedPrefix << 8 && value <= (pc::kExtendedPrefix << 8 | kMakeCodeMask)) {
        return static_cast<KeyCode>((value & kMakeCodeMask) | kExtended);
    }
    if (value == 0 || value > kMakeCodeMask) return std::nullopt;
    return static_cast<KeyCode>(value);
}

}  // namespace

std::optional<KeyCode> ParseKey(std::string_view written) {
    std::string name(written);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const NamedKey& key : kNamedKeys) {
        if (name == key.name) return key.code;
    }
    // A single digit means the digit key, not a make code: `5` is the key marked 5, and make code
    // 5 has to be written `05` or `0x5`.
    if (name.size() == 1) {
        if (auto key = LetterKey(name[0])) return key;
        return DigitKey(name[0]);
    }
    return ParseMakeCode(name);
}

std::string KeyNames() {
    std::string names;
    for (const NamedKey& key : kNamedKeys) names += std::string(key.name) + ", ";
    return names + "a to z, 0 to 9, or a make code such as 59, 0x3b or 0xe035";
}

std::string KeyName(KeyCode key) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.code == key) return named.name;
    }
    // The last test rejects the filler zeros, whose codes fall through to the hex form.
    if (key >= kFirstLetterRow && key < kFirstLetterRow + sizeof kLetterRows - 1 &&
        kLetterRows[key - kFirstLetterRow]) {
        return std::string(1, kLetterRows[key - kFirstLetterRow]);
    }
    if (key >= kFirstDigit && key < kFirstDigit + 10) return std::string(1, kDigits[key - kFirstDigit]);
    char hex[8];
    // Keys without a name, such as punctuation, end up here: minus gives 0x0c. Both hex forms are
    // ones that ParseMakeCode accepts.
    if (key & kExtended) {
        std::snprintf(hex, sizeof hex, "0x%02x%02x", pc::kExtendedPrefix, key & kMakeCodeMask);
    } else {
        std::snprintf(hex, sizeof hex, "0x%02x", key & kMakeCodeMask);
    }
    return hex;
}

std::vector<uint8_t> KeyBytes(KeyCode key, bool down) {
    std::vector<uint8_t> bytes;
    // The prefix goes out on release as well, and only the second byte carries the break bit:
    // right arrow is E0 4D down and E0 CD up.
    if (key & kExtended) bytes.push_back(pc::kExtendedPrefix);
    bytes.push_back(static_cast<uint8_t>((key & kMakeCodeMask) | (down ? 0 : pc::kBreakBit)));
    return bytes;
}

std::optional<KeyCode> KeyForCharacter(char c, bool& shift) {
    // Set on every path, so a caller's old value never survives, even when no key is found.
    shift = false;
    if (c >= 'A' && c <= 'Z') {
        shift = true;
        return LetterKey(static_cast<char>(c + 32));
    }
    if (auto key = LetterKey(c)) return key;
    if (auto key = DigitKey(c)) return key;
    for (int i = 0; i < 10; i++) {
        if (kShiftedDigits[i] == c) {
            shift = true;
            return static_cast<KeyCode>(kFirstDigit + i);
        }
    }
    for (const auto& p : kPunctuation) {
        // Plain is tested before shifted, so space, listed as both, needs no shift.
        if (p.plain == c) return p.code;
        if (p.shifted == c) {
            shift = true;
            return p.code;
        }
    }
    return std::nullopt;
}

KeyCode PressedKey(uint8_t code) {
    KeyCode grey = code | kExtended;
    // KeyName falls back to 0x when the grey code has no name, and then the plain code stands. The
    // code for up has a grey name and becomes the arrow; Q's has none and stays Q. This relies on
    // no table name starting with 0x.
    return KeyName(grey).substr(0, 2) == "0x" ? code : grey;
}

}  // namespace host
