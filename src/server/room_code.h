#pragma once
// Room codes: six characters a friend can read out or type without
// mistaking one for another, drawn from the system's cryptographic source.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/protocol.h"

namespace server {

// Digits and capitals without 0/O, 1/I/L, which are read one for the other.
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// A code from random bytes: each byte below the largest multiple of the alphabet's size picks one
// character, so every character is as likely; nullopt when too few bytes were usable.
std::optional<Code> CodeFromBytes(std::span<const uint8_t> random);
// A code as a player typed it: lower case taken as upper, anything outside the alphabet refused.
std::optional<Code> ParseCode(std::string_view text);
std::string ToString(const Code& code);

}  // namespace server
