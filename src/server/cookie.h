#pragma once
// The address check: a Hello is answered with a cookie that only this
// server could make for that address in this minute or the last, so a
// request that carries it came from where it says. It costs the server no
// state, and a Hello's answer is smaller than the Hello.
#include <cstdint>

#include "server/protocol.h"

namespace server {

constexpr int64_t kCookieEpochMs = 60'000;  // a cookie is good for this minute and the next

class CookieJar {
public:
    // A jar with a key of its own from the cryptographic source.
    CookieJar();
    // A jar with a given key (tests).
    explicit CookieJar(const std::array<uint8_t, 16>& key) : key_(key) {}

    Cookie Make(const Address& from, int64_t nowMs) const;
    bool Check(const Cookie& cookie, const Address& from, int64_t nowMs) const;

private:
    Cookie ForEpoch(const Address& from, int64_t epoch) const;
    std::array<uint8_t, 16> key_{};
};

// SipHash-2-4 of `data` under a 16-byte key: a keyed hash made for short inputs.
uint64_t SipHash24(const std::array<uint8_t, 16>& key, std::span<const uint8_t> data);

}  // namespace server
