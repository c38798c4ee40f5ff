/*
 * Derives cookies from an address and the current minute with a keyed hash, so Check recomputes
 * them instead of looking them up. Make and Check both go through ForEpoch and must use the same
 * key and clock; a jar that draws its own key does not recognise another jar's cookies.
 */
#include "server/cookie.h"

#include <bit>
#include <cstring>

#include "server/secure_random.h"

namespace server {

namespace {

uint64_t ReadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void Round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void Absorb(uint64_t m) {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
};

}  // namespace

uint64_t SipHash24(const std::array<uint8_t, 16>& key, std::span<const uint8_t> data) {
    uint64_t k0 = ReadLittle64(key.data()), k1 = ReadLittle64(key.data() + 8);
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    size_t whole = data.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) s.Absorb(ReadLittle64(data.data() + i));
    // The closing block carries the length in its top byte and the 0 to 7 leftover bytes below it:
    // ForEpoch's 27 bytes give three whole blocks, then 3 bytes under a 27.
    uint64_t last = static_cast<uint64_t>(data.size() & 0xFF) << 56;
    for (size_t i = whole; i < data.size(); i++) last |= static_cast<uint64_t>(data[i]) << (8 * (i - whole));
    s.Absorb(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; i++) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

CookieJar::CookieJar() { SecureRandom(key_); }

Cookie CookieJar::ForEpoch(const Address& from, int64_t epoch) const {
    uint8_t input[1 + 16 + 2 + 8];
    input[0] = from.family;
    // All 16 bytes go in whatever the family, so any that an address leaves unused must be the
    // same in Make and Check.
    std::memcpy(input + 1, from.bytes.data(), 16);
    input[17] = static_cast<uint8_t>(from.port >> 8);
    input[18] = static_cast<uint8_t>(from.port);
    for (int i = 0; i < 8; i++) input[19 + i] = static_cast<uint8_t>(static_cast<uint64_t>(epoch) >> (8 * i));
    uint64_t hash = SipHash24(key_, input);
    Cookie cookie{};
    for (size_t i = 0; i < cookie.size(); i++) cookie[i] = static_cast<uint8_t>(hash >> (8 * i));
    return cookie;
}

Cookie CookieJar::Make(const Address& from, int64_t nowMs) const { return ForEpoch(from, nowMs / kCookieEpochMs); }

bool CookieJar::Check(const Cookie& cookie, const Address& from, int64_t nowMs) const {
    int64_t epoch = nowMs / kCookieEpochMs;
    // Cookies made at 60,000 ms and at 119,999 ms both belong to epoch 1 and pass until 179,999
    // ms, so a cookie lasts between one and two minutes.
    return cookie == ForEpoch(from, epoch) || cookie == ForEpoch(from, epoch - 1);
}

}  // namespace server
