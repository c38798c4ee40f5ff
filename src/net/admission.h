#pragma once
// Who a hosting side talks to. Before ENet's connection, a joining side asks
// for a cookie and sends it back from the same address: a stateless check that
// it receives what is sent to it. Until then the host answers it with no more
// bytes than it sent, at a bounded rate, and lets nothing of it reach ENet, so
// a spoofed address can neither be flooded through the host nor hold its slots.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace net {

constexpr size_t kAskBytes = 32;          // a request for a cookie, padded: no answer is longer
constexpr int kAnswersPerSecond = 4;      // to one address (or those sharing its bucket)
constexpr int kAllAnswersPerSecond = 64;  // to every address together

struct UdpAddress {
    uint32_t host = 0;  // IPv4, as ENet keeps it
    uint16_t port = 0;
    bool operator==(const UdpAddress&) const = default;
};

// What the host says to a request: a cookie to send back, or that it has its players and
// what it tells a joiner then.
struct Answer {
    uint64_t cookie = 0;
    bool busy = false;
    std::vector<uint8_t> refusal;
};
constexpr size_t kMaxRefusalBytes = kAskBytes - 13;  // what fits an answer beside its cookie

// The joining side's datagrams, and its reader of the host's answer.
std::vector<uint8_t> MakeAsk();
std::vector<uint8_t> MakeProof(uint64_t cookie);
std::optional<Answer> ReadAnswer(std::span<const uint8_t> datagram);
// A datagram of the admission, not of ENet's.
bool IsAdmission(std::span<const uint8_t> datagram);

using Milliseconds = std::chrono::milliseconds;  // on the host's own clock

class Gate {
public:
    // `key`: the host's secret for this run, from a random source; `refusal`: what a joiner is
    // told while the host is busy (its first kMaxRefusalBytes).
    Gate(std::array<uint64_t, 2> key, std::vector<uint8_t> refusal);

    // A datagram from `from`: true when ENet may see it. `reply` gets what to answer, maybe
    // nothing; `busy`: the host takes nobody now.
    bool Check(std::span<const uint8_t> datagram, UdpAddress from, Milliseconds now, bool busy,
               std::vector<uint8_t>& reply);

private:
    struct Admitted {
        UdpAddress address;
        Milliseconds until{0};
    };
    struct Bucket {
        int64_t second = -1;
        int answers = 0;
    };

    uint64_t Cookie(UdpAddress address, int64_t period) const;
    bool MayAnswer(UdpAddress address, Milliseconds now);
    void Admit(UdpAddress address, Milliseconds now);
    bool IsAdmitted(UdpAddress address, Milliseconds now) const;

    std::array<uint64_t, 2> key_;
    std::vector<uint8_t> refusal_;
    std::array<Admitted, 4> admitted_;  // proved addresses, each for a while
    std::array<Bucket, 64> buckets_;    // answers this second, by a hash of the address
    Bucket all_;
};

}  // namespace net
