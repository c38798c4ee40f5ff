#pragma once
// The numbers of the replay's bytes: seven bits a byte, the low first, the top bit saying that
// more follow; signed numbers zigzagged first, so that small changes either way stay short.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

constexpr int kVarintLongest = 10;  // bytes of a 64-bit number, 7 bits a byte

// What reading a number found: the number, the bytes ending first, or bytes no writer makes.
enum class VarintRead { Number, Short, TooLong };

inline void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

inline uint64_t ZigZag(int64_t value) { return static_cast<uint64_t>(value) << 1 ^ static_cast<uint64_t>(value >> 63); }
inline int64_t UnZigZag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

// The number at `at` in `bytes`, `at` moved past the bytes read.
inline VarintRead GetVarint(std::string_view bytes, size_t& at, uint64_t& value) {
    value = 0;
    for (int i = 0; i < kVarintLongest; i++) {
        if (at == bytes.size()) return VarintRead::Short;
        uint8_t byte = static_cast<uint8_t>(bytes[at++]);
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) return VarintRead::Number;
    }
    return VarintRead::TooLong;
}

}  // namespace host
