/*
 * Decides which UDP datagrams a host lets through to ENet, by a cookie exchange that stores no
 * cookie. An ask is answered with a hash of the sender's address and the current period under the
 * host's key; a proof is checked by computing that hash again, which then admits the address for
 * ten seconds. Gate::Check sorts the datagrams and keeps the answers within their rate limits. The
 * caller passes in the time, and periods, buckets and admissions all count on that one clock.
 */
#include "net/admission.h"

#include <algorithm>
#include <utility>

namespace net {

namespace {

constexpr uint32_t kAskMagic = 0x41425241;     // "ABRA": may I?
constexpr uint32_t kAnswerMagic = 0x41425242;  // "ABRB": here is a cookie, or no
constexpr uint32_t kProofMagic = 0x41425243;   // "ABRC": the cookie back
constexpr size_t kAnswerBytes = 4 + 8 + 1;     // and a busy host's refusal
constexpr size_t kProofBytes = 4 + 8;
constexpr int64_t kCookiePeriodMs = 5000;           // a cookie holds for this period and the next
constexpr auto kAdmittedFor = Milliseconds(10000);  // to connect through ENet after the proof

// Lowest byte first whatever the processor, so both sides read the same number: kAskMagic goes out
// as 41 52 42 41.
void PutWord(std::vector<uint8_t>& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; i++) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Has no bounds check: callers make sure that `at + size` bytes are there.
uint64_t GetWord(std::span<const uint8_t> bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; i++) value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return value;
}

// 0 stands for a datagram too short to hold a magic; it equals none of the three.
uint32_t MagicOf(std::span<const uint8_t> datagram) {
    return datagram.size() < 4 ? 0 : static_cast<uint32_t>(GetWord(datagram, 0, 4));
}

// `bits` must lie from 1 to 63, since a shift by 64 is undefined.
uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-2-4 of two words: a cookie no one without the key can make.
uint64_t SipHash(std::array<uint64_t, 2> key, uint64_t first, uint64_t second) {
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ULL, v1 = key[1] ^ 0x646f72616e646f6dULL;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ULL, v3 = key[1] ^ 0x7465646279746573ULL;
    auto round = [&] {
        v0 += v1, v1 = Rotate(v1, 13), v1 ^= v0, v0 = Rotate(v0, 32);
        v2 += v3, v3 = Rotate(v3, 16), v3 ^= v2;
        v0 += v3, v3 = Rotate(v3, 21), v3 ^= v0;
        v2 += v1, v1 = Rotate(v1, 17), v1 ^= v2, v2 = Rotate(v2, 32);
    };
    // The third word is SipHash's closing block: the message length, 16 bytes, in the top byte and
    // no leftover bytes below it.
    for (uint64_t word : {first, second, uint64_t{16} << 56}) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 4; i++) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The port fills the low 16 bits and the host the 32 above, so no two addresses share a word.
uint64_t AddressWord(UdpAddress address) { return (static_cast<uint64_t>(address.host) << 16) | address.port; }

}  // namespace

std::vector<uint8_t> MakeAsk() {
    std::vector<uint8_t> ask;
    PutWord(ask, kAskMagic, 4);
    ask.resize(kAskBytes, 0);
    return ask;
}

std::vector<uint8_t> MakeProof(uint64_t cookie) {
    std::vector<uint8_t> proof;
    PutWord(proof, kProofMagic, 4);
    PutWord(proof, cookie, 8);
    return proof;
}

std::optional<Answer> ReadAnswer(std::span<const uint8_t> datagram) {
    // The size test has to come first, as the later ones read up to byte 12.
    if (datagram.size() < kAnswerBytes || datagram.size() > kAskBytes || MagicOf(datagram) != kAnswerMagic ||
        datagram[12] > 1) {
        return std::nullopt;
    }
    return Answer{GetWord(datagram, 4, 8), datagram[12] == 1, {datagram.begin() + kAnswerBytes, datagram.end()}};
}

bool IsAdmission(std::span<const uint8_t> datagram) {
    uint32_t magic = MagicOf(datagram);
    return magic == kAskMagic || magic == kAnswerMagic || magic == kProofMagic;
}

Gate::Gate(std::array<uint64_t, 2> key, std::vector<uint8_t> refusal) : key_(key), refusal_(std::move(refusal)) {
    // Only ever shortens. The 13 fixed bytes and at most 19 of refusal make 32, the size of an
    // ask.
    refusal_.resize(std::min(refusal_.size(), kMaxRefusalBytes));
}

bool Gate::Check(std::span<const uint8_t> datagram, UdpAddress from, Milliseconds now, bool busy,
                 std::vector<uint8_t>& reply) {
    reply.clear();
    int64_t period = now.count() / kCookiePeriodMs;
    uint32_t magic = MagicOf(datagram);
    if (magic == kAskMagic) {
        // A short ask is turned away before MayAnswer, so it uses up none of the second's answers.
        if (datagram.size() < kAskBytes || !MayAnswer(from, now)) return false;
        PutWord(reply, kAnswerMagic, 4);
        PutWord(reply, busy ? 0 : Cookie(from, period), 8);
        reply.push_back(busy ? 1 : 0);
        if (busy) reply.insert(reply.end(), refusal_.begin(), refusal_.end());
        return false;
    }
    if (magic == kProofMagic) {
        if (datagram.size() != kProofBytes) return false;
        uint64_t cookie = GetWord(datagram, 4, 8);
        // The period before counts too, or a cookie made just before a boundary would fail at
        // once. One made at 4900 ms (period 0) holds until 9999 ms and fails at 10000 (period 2).
        if (cookie == Cookie(from, period) || cookie == Cookie(from, period - 1)) Admit(from, now);
        return false;
    }
    return magic != kAnswerMagic && IsAdmitted(from, now);
}

uint64_t Gate::Cookie(UdpAddress address, int64_t period) const {
    return SipHash(key_, AddressWord(address), static_cast<uint64_t>(period));
}

bool Gate::MayAnswer(UdpAddress address, Milliseconds now) {
    int64_t second = now.count() / 1000;
    // Starts a new count when the second has changed and tells whether there is room, but counts
    // nothing itself. The counting waits until both limits have passed, so a refused ask uses up
    // neither.
    auto spend = [second](Bucket& bucket, int limit) {
        if (bucket.second != second) bucket = {second, 0};
        return bucket.answers < limit;
    };
    // All ones stand where a cookie has its period, which keeps the bucket's hash apart from the
    // cookies.
    Bucket& own = buckets_[SipHash(key_, AddressWord(address), ~uint64_t{0}) % buckets_.size()];
    if (!spend(own, kAnswersPerSecond) || !spend(all_, kAllAnswersPerSecond)) return false;
    own.answers++;
    all_.answers++;
    return true;
}

// The address proved itself: kept for a while, in place of the one that expires first.
void Gate::Admit(UdpAddress address, Milliseconds now) {
    // A repeated proof renews the address's own slot, so one address cannot fill several of the
    // four.
    auto same =
        std::find_if(admitted_.begin(), admitted_.end(), [&](const Admitted& a) { return a.address == address; });
    // Unused slots have `until` 0 and so go first.
    auto slot = same != admitted_.end()
                    ? same
                    : std::min_element(admitted_.begin(), admitted_.end(),
                                       [](const Admitted& a, const Admitted& b) { return a.until < b.until; });
    *slot = {address, now + kAdmittedFor};
}

bool Gate::IsAdmitted(UdpAddress address, Milliseconds now) const {
    return std::any_of(admitted_.begin(), admitted_.end(),
                       [&](const Admitted& a) { return a.address == address && a.until > now; });
}

}  // namespace net
