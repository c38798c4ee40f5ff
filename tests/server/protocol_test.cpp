// The room protocol's bytes: every message read back as written, and
// anything cut, padded or foreign read as no message; the codes and the
// address check.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "server/cookie.h"
#include "server/protocol.h"
#include "server/room_code.h"

namespace {

using namespace server;

// Only for literals known to parse, as the result is dereferenced unchecked. Text that should be
// refused goes to ParseAddress itself.
Address A(const char* text) { return *ParseAddress(text); }

const Cookie kCookie = {1, 2, 3, 4, 5, 6, 7, 8};
const Token kToken = {9, 8, 7, 6, 5, 4, 3, 2};
const Code kCode = {'K', '7', 'P', 'Q', '2', 'M'};

// The sizes pin the layout as well as the round trip. A header takes 4 bytes and an address 19
// whatever its family, so Join is 4 + 8 for the cookie + 6 for the code + 19 = 37, and Peer is 4 +
// 8 + 1 + 1 + 19 + 19 = 52.
TEST(Protocol, EveryMessageReadsBackAsWritten) {
    PeerInfo peer{{1, 1, 2, 3, 5, 8, 13, 21}, 1, kPeerOnWeb, A("203.0.113.7:40000"), A("[fd00::5]:1234")};
    uint8_t payload[] = {0xDE, 0xAD, 0xBE, 0xEF};
    struct Case {
        std::vector<uint8_t> bytes;
        Type type;
        size_t size;
    };
    const Case cases[] = {
        {WriteHello(), Type::Hello, 16},
        {WriteCookie(kCookie), Type::Cookie, 12},
        {WriteCreate(kCookie, A("192.168.1.5:7000")), Type::Create, 31},
        {WriteCreated(kCode, kToken), Type::Created, 18},
        {WriteJoin(kCookie, kCode, Address{}), Type::Join, 37},
        {WriteJoined(kCode, kToken), Type::Joined, 18},
        {WritePeer(peer), Type::Peer, 52},
        {WriteKeepAlive(kToken), Type::KeepAlive, 12},
        {WriteKeptAlive(1, 3), Type::KeptAlive, 7},
        {WriteRelay(kToken, payload), Type::Relay, 16},
        {WriteRelayed(payload), Type::Relayed, 8},
        {WriteLeave(kToken), Type::Leave, 12},
        {WritePeerLeft(), Type::PeerLeft, 4},
        {WriteError(ErrorCode::RoomFull, 0x03), Type::Error, 6},
        {WritePunch(Type::PunchAck, peer.pairKey, 1), Type::PunchAck, 13},
    };
    for (const Case& c : cases) {
        ReadResult read = ReadMessage(c.bytes);
        // Fatal, because the checks after the loop dereference some of these same messages.
        ASSERT_TRUE(read.message) << static_cast<int>(c.type);
        EXPECT_EQ(read.message->type, c.type);
        EXPECT_EQ(c.bytes.size(), c.size) << static_cast<int>(c.type);
    }
    // The fields are checked on rows picked by their position in the table, so a row put in
    // anywhere but at the end shifts the indices here and below.
    Message m = *ReadMessage(cases[2].bytes).message;
    EXPECT_EQ(m.cookie, kCookie);
    EXPECT_EQ(ToString(m.localAddress), "192.168.1.5:7000");
    m = *ReadMessage(cases[4].bytes).message;
    EXPECT_EQ(m.code, kCode);
    EXPECT_EQ(m.localAddress, Address{});
    m = *ReadMessage(cases[6].bytes).message;
    EXPECT_EQ(m.peer.pairKey, peer.pairKey);
    EXPECT_EQ(m.peer.seat, 1);
    EXPECT_EQ(m.peer.flags, kPeerOnWeb);
    EXPECT_EQ(ToString(m.peer.publicAddress), "203.0.113.7:40000");
    EXPECT_EQ(ToString(m.peer.localAddress), "[fd00::5]:1234");
    m = *ReadMessage(cases[9].bytes).message;
    EXPECT_EQ(m.token, kToken);
    EXPECT_EQ(std::vector<uint8_t>(m.payload.begin(), m.payload.end()), std::vector<uint8_t>(payload, payload + 4));
    m = *ReadMessage(cases[13].bytes).message;
    EXPECT_EQ(m.error, ErrorCode::RoomFull);
    // The error names the type of the message it answers: the 0x03 written above reads back as
    // Join.
    EXPECT_EQ(m.about, Type::Join);
}

// The offsets follow Join's layout: the magic from 0, the version at 2, the type at 3, the cookie
// from 4, the code from 12, the address from 18. An address is a family byte, 16 bytes of host and
// a port, so 4 + 8 + 6 + 1 + 5 is the sixth host byte, which IPv4 must leave zero.
TEST(Protocol, CutPaddedOrForeignBytesAreNoMessage) {
    std::vector<uint8_t> join = WriteJoin(kCookie, kCode, A("10.0.0.2:9"));
    // Both helpers take the bytes by value, so each row spoils a copy and join itself stays whole.
    auto cut = [](std::vector<uint8_t> b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + n); };
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> padded = join;
    padded.push_back(0);
    // A relay with no payload is 12 bytes, the header and the token, so 11 cuts the token's last
    // byte.
    std::vector<uint8_t> shortRelay = cut(WriteRelay(kToken, {}), 11);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ReadFault fault;
    };
    // A field holding a value it may not have is reported as BadLength too, not only a wrong size.
    // An empty datagram is NotOurs, since it has no magic to recognise.
    const Case cases[] = {
        {"empty", {}, ReadFault::NotOurs},
        {"another magic", with(join, 0, 'X'), ReadFault::NotOurs},
        {"another version", with(join, 2, 2), ReadFault::BadVersion},
        {"header cut", cut(join, 3), ReadFault::BadLength},
        {"join cut", cut(join, 36), ReadFault::BadLength},
        {"join padded", padded, ReadFault::BadLength},
        {"relay without its token", shortRelay, ReadFault::BadLength},
        {"unknown type", with(join, 3, 0x42), ReadFault::UnknownType},
        {"unknown family", with(join, 4 + 8 + 6, 5), ReadFault::BadLength},
        {"IPv4 with bytes past its four", with(join, 4 + 8 + 6 + 1 + 5, 1), ReadFault::BadLength},
        {"a code with a control byte", with(join, 4 + 8, 0x07), ReadFault::BadLength},
        {"peer seat 2", with(WritePeer(PeerInfo{}), 4 + 8, 2), ReadFault::BadLength},
    };
    for (const Case& c : cases) {
        ReadResult read = ReadMessage(c.bytes);
        EXPECT_FALSE(read.message) << c.what;
        EXPECT_EQ(read.fault, c.fault) << c.what;
    }
}

// The refused texts each break one rule: a name for a host, no port, a port one past 65535 or
// negative, IPv6 without its brackets or its colon, and stray characters around the port. Port 0
// is accepted.
TEST(Protocol, AddressesAreNumericOnly) {
    EXPECT_EQ(ToString(A("127.0.0.1:6470")), "127.0.0.1:6470");
    EXPECT_EQ(ToString(A("[::1]:0")), "[::1]:0");
    // HostOf drops the port, so two ports on one host compare equal.
    EXPECT_EQ(HostOf(A("10.1.2.3:99")), HostOf(A("10.1.2.3:100")));
    for (const char* bad : {"localhost:6470", "127.0.0.1", "127.0.0.1:65536", "127.0.0.1:-1", "::1:80", "[::1]80",
                            "1.2.3.4: 5", "1.2.3.4:5x"}) {
        EXPECT_FALSE(ParseAddress(bad)) << bad;
    }
}

TEST(RoomCodes, SixCharactersWithoutLookAlikesAllAsLikely) {
    for (char lookAlike : std::string("01ILO")) EXPECT_EQ(kCodeAlphabet.find(lookAlike), std::string::npos);
    EXPECT_EQ(std::set<char>(kCodeAlphabet.begin(), kCodeAlphabet.end()).size(), kCodeAlphabet.size());
    // Each byte value picks one character; the values past the largest multiple of the alphabet's size
    // are skipped, so each character has as many values as every other.
    std::map<char, int> values;
    // Six equal bytes give a code only when that value is usable, and then any position shows the
    // character it picks. With 31 characters, 8 * 31 = 248 values are usable, 8 for each
    // character, and 248 to 255 give no code.
    for (int b = 0; b < 256; b++) {
        const uint8_t six[] = {uint8_t(b), uint8_t(b), uint8_t(b), uint8_t(b), uint8_t(b), uint8_t(b)};
        if (std::optional<Code> code = CodeFromBytes(six)) values[(*code)[5]]++;
    }
    EXPECT_EQ(values.size(), kCodeAlphabet.size());
    for (char c : kCodeAlphabet) EXPECT_EQ(values[c], 256 / 31) << c;
    // The eight leading bytes are all skipped, and 0 to 5 pick the alphabet's first six
    // characters. Cutting the last byte leaves five usable ones.
    const uint8_t skipped[] = {255, 254, 253, 252, 251, 250, 249, 248, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(ToString(*CodeFromBytes(skipped)), "234567");
    EXPECT_FALSE(CodeFromBytes(std::span(skipped, 13)));  // five usable bytes are not a code
}

TEST(RoomCodes, TypedCodesAreReadWithoutCase) {
    EXPECT_EQ(ToString(*ParseCode("k7pq2m")), "K7PQ2M");
    for (const char* bad : {"K7PQ2", "K7PQ2MM", "K7PQ0M", "K7PQIM", "K7 Q2M", ""}) EXPECT_FALSE(ParseCode(bad)) << bad;
}

// Time counts in whole minutes: 120'500 ms lies in minute 2, 239'999 in minute 3 and 240'000 in
// minute 4. A cookie thus lasts between one and two minutes, depending on when in its minute it
// was made. The port is part of the address it is bound to.
TEST(Cookies, OnlyTheSameAddressInTheSameOrNextMinute) {
    CookieJar jar({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Address from = A("198.51.100.4:5000");
    Cookie cookie = jar.Make(from, 120'500);
    EXPECT_TRUE(jar.Check(cookie, from, 120'500));
    EXPECT_TRUE(jar.Check(cookie, from, 179'999));
    EXPECT_TRUE(jar.Check(cookie, from, 239'999));
    EXPECT_FALSE(jar.Check(cookie, from, 240'000));
    EXPECT_FALSE(jar.Check(cookie, A("198.51.100.4:5001"), 120'500));
    EXPECT_FALSE(jar.Check(cookie, A("198.51.100.5:5000"), 120'500));
    CookieJar other({16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1});
    EXPECT_FALSE(other.Check(cookie, from, 120'500));
}

// The 15 bytes fill one 8-byte block and leave a tail of 7, the longest that shares the last block
// with the length byte. The empty message has that last block alone.
TEST(Cookies, SipHashGivesTheReferenceVector) {
    std::array<uint8_t, 16> key;
    for (int i = 0; i < 16; i++) key[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> message;
    for (int i = 0; i < 15; i++) message.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(SipHash24(key, message), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(SipHash24(key, {}), 0x726fdb47dd0e0e31ULL);
}

}  // namespace
