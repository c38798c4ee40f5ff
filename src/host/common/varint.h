#pragma once
// The numbers of the replay's bytes: seven bits a byte, the low first, the top bit saying that
// more follow; signed numbers zigzagged first, so that small changes either way stay short.
#include <cstdint>
#include <string>

namespace host {

inline void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

inline uint64_t ZigZag(int64_t value) { return static_cast<uint64_t>(value) << 1 ^ static_cast<uint64_t>(value >> 63); }
inline int64_t UnZigZag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

}  // namespace host
