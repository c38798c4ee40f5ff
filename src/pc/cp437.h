#pragma once
// Code page 437, the PC's character set, to and from Unicode.
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character that code page 437 shows for `code` (0 shows a blank).
char32_t Cp437ToUnicode(uint8_t code);
std::string Cp437ToUtf8(std::string_view cp437);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace pc
