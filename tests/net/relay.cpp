/*
 * Passes UDP datagrams between the host and the first other sender, losing, doubling and delaying
 * some on the way. The constructor binds the socket and then starts a thread, which does all the
 * receiving and sending and keeps each copy in a queue ordered by due time. The destructor stops
 * that thread, and copies still queued then are not sent.
 */
#include "net/relay.h"
#include "support/loopback_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <queue>
#include <random>
#include <vector>

namespace online_test {

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point due;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // With std::greater this puts the earliest due time on top of the queue.
    bool operator>(const Held& other) const { return due > other.due; }
};

}  // namespace

Relay::Relay(int hostPort, RelayFaults faults, uint32_t seed) : hostPort_(hostPort), faults_(faults), seed_(seed) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = test::LoopbackAddress(0);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    socklen_t length = sizeof any;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&any), &length);
    port_ = ntohs(any.sin_port);
    thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() {
    stop_ = true;
    // Run still uses the socket until it sees stop_, so the join comes before the close.
    thread_.join();
    ::close(socket_);
}

void Relay::Run() {
    std::mt19937 random(seed_);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> delay(0, faults_.maxDelayMilliseconds);
    std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
    sockaddr_in host = test::LoopbackAddress(hostPort_), joiner{};
    bool joinerKnown = false;
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        pollfd wait{socket_, POLLIN, 0};
        ::poll(&wait, 1, 1);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got;
        while ((got = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length)) >= 0) {
            bool fromHost = from.sin_port == host.sin_port;
            if (!fromHost && !joinerKnown) {
                joiner = from;
                joinerKnown = true;
            }
            // There is no address to send to yet; such a datagram is skipped without a draw and
            // not counted in dropped_.
            if (fromHost && !joinerKnown) continue;
            // The second draw is made only for what survives the first: with drop 0.10 and
            // duplicate 0.05, 10 % vanish, 0.9 * 0.05 = 4.5 % go twice and 85.5 % once.
            int copies = chance(random) < faults_.drop ? 0 : chance(random) < faults_.duplicate ? 2 : 1;
            if (!copies) dropped_++;
            for (int i = 0; i < copies; i++) {
                // Each copy draws its own delay, so a later datagram can overtake an earlier one.
                held.push({Clock::now() + std::chrono::milliseconds(delay(random)),
                           fromHost ? joiner : host,
                           {buffer.begin(), buffer.begin() + got}});
            }
            // recvfrom overwrites the length, so it is set back before the next call.
            length = sizeof from;
        }
        while (!held.empty() && held.top().due <= Clock::now()) {
            const Held& next = held.top();
            ::sendto(socket_, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                     sizeof next.to);
            // Popped only after the send, since next refers into the queue.
            held.pop();
        }
    }
}

}  // namespace online_test
