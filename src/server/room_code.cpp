/*
 * Makes room codes from random bytes and reads typed ones back, both held to kCodeAlphabet.
 */
#include "server/room_code.h"

#include <cctype>

namespace server {

namespace {

// Bytes at or above this would favour the alphabet's first characters.
constexpr unsigned kUnbiasedLimit = 256 / kCodeAlphabet.size() * kCodeAlphabet.size();

}  // namespace

std::optional<Code> CodeFromBytes(std::span<const uint8_t> random) {
    Code code{};
    size_t filled = 0;
    for (uint8_t byte : random) {
        if (filled == code.size()) break;
        // With 31 characters the limit is 248, so bytes 248 to 255 are skipped; byte 35 gives 35 %
        // 31 = 4, the character '6'.
        if (byte >= kUnbiasedLimit) continue;
        code[filled++] = kCodeAlphabet[byte % kCodeAlphabet.size()];
    }
    if (filled < code.size()) return std::nullopt;
    return code;
}

std::optional<Code> ParseCode(std::string_view text) {
    if (text.size() != kCodeLength) return std::nullopt;
    Code code{};
    for (size_t i = 0; i < kCodeLength; i++) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
        code[i] = c;
    }
    return code;
}

std::string ToString(const Code& code) { return std::string(code.begin(), code.end()); }

}  // namespace server
