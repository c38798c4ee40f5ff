#pragma once
// Two transports joined in-process by a line the test makes as bad as it likes:
// loss, delay, jitter, reordering and duplication, drawn from a seed, on virtual
// time. Time moves only while every side a thread drives waits in Poll, so a
// whole online game runs in milliseconds and the same seed gives the same run.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "net/transport.h"

namespace test {

// What the line does to each datagram on its way, one way.
struct LineConditions {
    double loss = 0;                        // chance a datagram is lost; a reliable one goes again a round trip later
    double duplication = 0;                 // chance an unreliable datagram arrives twice
    double reordering = 0;                  // chance an unreliable datagram is held back behind the next ones
    std::chrono::microseconds delay{1000};  // one way, at least
    std::chrono::microseconds jitter{0};    // up to this much more, drawn for each datagram
};

// What happened on the way to one side.
struct LineFigures {
    uint64_t sent = 0;
    uint64_t lost = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
};

class TransportPair {
public:
    static constexpr int kHost = 0;
    static constexpr int kJoiner = 1;

    TransportPair(LineConditions conditions, uint64_t seed);
    ~TransportPair();

    net::Transport& side(int index);
    // The joiner reaches the host: both hear it arrive one delay later. Again after a side let the
    // other go, it is a new joiner.
    void Connect();
    // The side is gone without a word, as a killed program is: what it had sent is still on its
    // way, but it sends nothing more, nothing reaches it, and the other side is told nothing.
    void Vanish(int index);
    // The path between the two goes dead from `from` until `until` on the line's clock, both
    // ways, while both sides keep running: what is sent meanwhile is lost, reliable datagrams
    // arriving once it is back (sent again) and unreliable ones never.
    void Cut(std::chrono::microseconds from, std::chrono::microseconds until);
    // Runs each side on its own thread until both return; time moves only while both wait.
    void Run(const std::function<void(net::Transport&)>& host, const std::function<void(net::Transport&)>& joiner);
    LineFigures figures(int to) const;

    struct Flight {
        std::chrono::microseconds at{0};
        uint64_t order = 0;  // ties in time arrive in the order sent
        net::TransportEvent event;
    };
    struct End {
        std::vector<Flight> inbox;
        uint64_t sentInOrder = 0;
        std::chrono::microseconds lastReliable{0};  // reliable ones, and the departure, keep their order
        std::mt19937_64 random;
        LineFigures figures;
        bool connected = false;
        bool gone = false;  // left or vanished: sends nothing more
        bool vanished = false;
        bool driven = false;   // a thread of Run drives it: time waits for it
        bool waiting = false;  // in Poll, until released by time or a datagram
        std::chrono::microseconds waitUntil{0};
    };

private:
    class Endpoint;
    friend class Endpoint;

    void Deliver(int to, net::TransportEvent event, net::Delivery delivery);
    void Depart(int from);
    std::optional<net::TransportEvent> Poll(int index, uint32_t milliseconds);
    std::optional<net::TransportEvent> TakeDue(int index);
    void AdvanceIfAllWait();
    double Chance(End& end);

    LineConditions conditions_;
    std::chrono::microseconds cutFrom_{0}, cutUntil_{0};  // the path is dead meanwhile
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::chrono::microseconds now_{0};
    std::array<End, 2> ends_;  // by the side a flight goes to
    std::array<std::unique_ptr<Endpoint>, 2> endpoints_;
};

}  // namespace test
