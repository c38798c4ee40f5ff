// The host's gate: an address is answered with no more than it sent, at a
// bounded rate, and reaches ENet only once it has sent its cookie back.
#include "net/admission.h"

#include <gtest/gtest.h>

namespace {

using net::Gate;
using net::Milliseconds;
using net::UdpAddress;

// The octets sit lowest byte first, so 0x0100007f is 127.0.0.1. Both addresses share it and differ
// only in port, so the cases below hold only if the gate tells ports apart too.
constexpr UdpAddress kJoiner{0x0100007f, 40000};
constexpr UdpAddress kSpoofed{0x0100007f, 40001};
const std::vector<uint8_t> kEnet(56, 0x80);  // a datagram of ENet's: a connection attempt, say
const std::vector<uint8_t> kRefusal = {'n', 'o'};

// The cookie `gate` gives `from` at `now`.
uint64_t CookieFor(Gate& gate, UdpAddress from, Milliseconds now) {
    std::vector<uint8_t> reply;
    // Check returns true only for a datagram to be passed on to ENet, so an ask gives false even
    // when it is answered; the answer is in `reply`.
    EXPECT_FALSE(gate.Check(net::MakeAsk(), from, now, false, reply));
    std::optional<net::Answer> answer = net::ReadAnswer(reply);
    EXPECT_TRUE(answer);
    return answer ? answer->cookie : 0;
}

TEST(Gate, AnAskIsAnsweredWithNoMoreThanItSent) {
    Gate gate({1, 2}, kRefusal);
    std::vector<uint8_t> reply;
    for (bool busy : {false, true}) {
        // The busy ask comes a second later, so it draws on a fresh allowance of answers and
        // cannot fail for the rate bound.
        EXPECT_FALSE(gate.Check(net::MakeAsk(), kJoiner, Milliseconds(busy ? 1000 : 0), busy, reply));
        EXPECT_FALSE(reply.empty());
        EXPECT_LE(reply.size(), net::kAskBytes);
        std::optional<net::Answer> answer = net::ReadAnswer(reply);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->busy, busy);
        EXPECT_EQ(answer->refusal, busy ? kRefusal : std::vector<uint8_t>{});
    }
    std::vector<uint8_t> shortAsk = net::MakeAsk();
    shortAsk.resize(net::kAskBytes - 1);
    EXPECT_FALSE(gate.Check(shortAsk, kJoiner, Milliseconds(2000), false, reply));
    // `reply` still held the busy answer from the loop, so this also shows that Check empties it
    // when it has nothing to say. The counting in the rate test below relies on that.
    EXPECT_TRUE(reply.empty()) << "a short ask would make the host an amplifier";
    EXPECT_FALSE(gate.Check(kEnet, kJoiner, Milliseconds(2000), false, reply));
    EXPECT_TRUE(reply.empty());
}

TEST(Gate, OnlyAnAddressThatSentItsCookieBackReachesEnet) {
    // The cases bracket two lifetimes. A cookie given at 0 still proves at 4000 ms but not at
    // 12000; a proof made at 4000 still admits at 9000, while one made at 10 has lapsed by 10100.
    struct Case {
        const char* what;
        UdpAddress proves;
        int64_t provedAt, enetAt;  // ms after the cookie was given
        bool wrongCookie;
        bool reaches;
    } cases[] = {
        {"its own cookie at once", kJoiner, 10, 20, false, true},
        {"its own cookie a little later", kJoiner, 4000, 9000, false, true},
        {"a cookie with one bit changed", kJoiner, 10, 20, true, false},
        {"another address's cookie", kSpoofed, 10, 20, false, false},
        {"a cookie too old", kJoiner, 12000, 12010, false, false},
        {"ENet too long after the proof", kJoiner, 10, 10100, false, false},
    };
    for (const Case& c : cases) {
        Gate gate({3, 4}, kRefusal);
        std::vector<uint8_t> reply;
        EXPECT_FALSE(gate.Check(kEnet, kJoiner, Milliseconds(0), false, reply)) << c.what;
        uint64_t cookie = CookieFor(gate, kJoiner, Milliseconds(0));
        // In the kSpoofed case the joiner's cookie comes back from the other port, and the ENet
        // datagram after it is still the joiner's, which has proved nothing itself.
        EXPECT_FALSE(gate.Check(net::MakeProof(cookie ^ (c.wrongCookie ? 1 : 0)), c.proves, Milliseconds(c.provedAt),
                                false, reply))
            << c.what;
        // A proof draws no reply, good or bad; only the next ENet datagram shows whether it was
        // taken.
        EXPECT_TRUE(reply.empty()) << c.what;
        EXPECT_EQ(gate.Check(kEnet, kJoiner, Milliseconds(c.enetAt), false, reply), c.reaches) << c.what;
    }
}

TEST(Gate, AnswersToOneAddressAndToAllAreBoundedEachSecond) {
    Gate gate({5, 6}, kRefusal);
    std::vector<uint8_t> reply;
    auto answers = [&](UdpAddress from, Milliseconds at, int asks) {
        int answered = 0;
        for (int i = 0; i < asks; i++) {
            gate.Check(net::MakeAsk(), from, at, false, reply);
            answered += !reply.empty();
        }
        return answered;
    };
    EXPECT_EQ(answers(kJoiner, Milliseconds(100), 100), net::kAnswersPerSecond);
    EXPECT_EQ(answers(kJoiner, Milliseconds(900), 100), 0);
    // This is only 900 ms after the first burst, yet the allowance is whole again: it is counted
    // by the clock's second, not over a sliding one.
    EXPECT_EQ(answers(kJoiner, Milliseconds(1000), 100), net::kAnswersPerSecond) << "the next second";
    int all = 0;
    // Each port asks once, so what stops the answers here is the bound on all addresses together.
    for (uint16_t port = 1; port <= 1000; port++) all += answers({0x0200000a, port}, Milliseconds(5000), 1);
    EXPECT_EQ(all, net::kAllAnswersPerSecond);
}

}  // namespace
