#pragma once
// Bytes from the kernel's cryptographic source (getrandom), for room codes,
// tokens and the cookie key: nothing a stranger may guess.
#include <cstdint>
#include <span>

namespace server {

// Fills `out`; throws std::system_error when the kernel gives none.
void SecureRandom(std::span<uint8_t> out);

}  // namespace server
