// The game's transport on 127.0.0.1, in one process: the one peer's datagrams in
// order, a third side told no, strangers' garbage never seen, a departure heard.
#include "net/enet_transport.h"
#include "support/loopback_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <memory>
#include <random>

namespace {

using net::TransportEvent;

const std::vector<uint8_t> kRefusal = {'n', 'o'};

// Transports serviced together, each one's events kept until asked for.
struct Loopback {
    // The host is sides[0] and joiners follow. events[i] belongs to sides[i], so both vectors must
    // grow together.
    std::vector<std::unique_ptr<net::Transport>> sides;
    std::vector<std::deque<TransportEvent>> events;
    uint16_t port = 0;

    Loopback() {
        std::string error;
        // Port 0 lets the system pick a free one, which comes back in `port` for Join to use;
        // tests running side by side do not collide.
        sides.push_back(net::HostOverUdp(0, kRefusal, port, error));
        EXPECT_TRUE(sides[0]) << error;
        events.resize(1);
    }
    size_t Join() {
        std::string error;
        // This only starts the joining. Nothing gets further until Next services both ends, so a
        // test has to wait for Arrived before it counts on the connection.
        sides.push_back(net::JoinOverUdp("127.0.0.1", port, error));
        EXPECT_TRUE(sides.back()) << error;
        events.emplace_back();
        return sides.size() - 1;
    }
    // The next event of `side`, servicing every side meanwhile; nullopt after `milliseconds`.
    std::optional<TransportEvent> Next(size_t side, uint32_t milliseconds = 3000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (events[side].empty() && std::chrono::steady_clock::now() < until) {
            // Both ends live in this one thread, so waiting on one side alone would leave its
            // partner unable to answer. Only the awaited side may block, for 1 ms a round; what
            // the others receive is queued for later calls.
            for (size_t i = 0; i < sides.size(); i++) {
                if (std::optional<TransportEvent> event = sides[i]->Poll(i == side ? 1 : 0))
                    events[i].push_back(*event);
            }
        }
        if (events[side].empty()) return std::nullopt;
        TransportEvent event = events[side].front();
        events[side].pop_front();
        return event;
    }
    void ExpectNext(size_t side, TransportEvent::Kind kind, std::vector<uint8_t> bytes = {}) {
        std::optional<TransportEvent> event = Next(side);
        // A failed ASSERT leaves only this helper, not the test that called it, so the steps after
        // it still run.
        ASSERT_TRUE(event) << "side " << side;
        EXPECT_EQ(event->kind, kind) << "side " << side;
        EXPECT_EQ(event->bytes, bytes) << "side " << side;
    }
};

TEST(EnetTransport, ThePeersDatagramsArriveAndItsDepartureIsHeard) {
    Loopback loop;
    size_t joiner = loop.Join();
    loop.ExpectNext(joiner, TransportEvent::Kind::Arrived);
    loop.ExpectNext(0, TransportEvent::Kind::Arrived);
    EXPECT_TRUE(loop.sides[0]->connected());
    // Each datagram carries its number and the complement, as {1, 254} for 1, so a lost, swapped
    // or damaged one fails at its own place in the sequence.
    for (uint8_t i = 0; i < 50; i++) {
        const uint8_t bytes[] = {i, static_cast<uint8_t>(~i)};
        loop.sides[joiner]->Send(bytes, net::Delivery::Reliable);
    }
    for (uint8_t i = 0; i < 50; i++) loop.ExpectNext(0, TransportEvent::Kind::Datagram, {i, static_cast<uint8_t>(~i)});
    const uint8_t once[] = {7};
    loop.sides[0]->Send(once, net::Delivery::Unreliable);
    loop.sides[0]->Flush();
    loop.ExpectNext(joiner, TransportEvent::Kind::Datagram, {7});
    loop.sides[joiner]->Drop();
    EXPECT_FALSE(loop.sides[joiner]->connected());
    loop.ExpectNext(0, TransportEvent::Kind::Departed);
    EXPECT_FALSE(loop.sides[0]->connected());
}

TEST(EnetTransport, AThirdSideIsToldNoAndTheHostSeesNothingOfIt) {
    Loopback loop;
    size_t joiner = loop.Join();
    loop.ExpectNext(0, TransportEvent::Kind::Arrived);
    // Told before any connection of ENet's, which would hold a slot of the host's.
    size_t third = loop.Join();
    // ExpectNext takes the oldest event, so this also shows that no Arrived came before the
    // refusal.
    loop.ExpectNext(third, TransportEvent::Kind::Datagram, kRefusal);
    EXPECT_FALSE(loop.sides[third]->connected());
    // The third side is serviced during these 200 ms as well, so whatever it still sends has its
    // chance to reach the host.
    EXPECT_FALSE(loop.Next(0, 200)) << "the host heard of the third side";

    // Locked, the host refuses even with its partner gone.
    loop.sides[0]->Lock();
    // With the joiner gone the place is free, so the refusal that follows can only come from the
    // lock.
    loop.sides[joiner]->Drop();
    loop.ExpectNext(0, TransportEvent::Kind::Departed);
    size_t late = loop.Join();
    loop.ExpectNext(late, TransportEvent::Kind::Datagram, kRefusal);
    EXPECT_FALSE(loop.Next(0, 200));
}

TEST(EnetTransport, StrangersGarbageIsNeverSeenAndAPlayerStillGetsIn) {
    Loopback loop;
    int noise = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(noise, 0);
    sockaddr_in to = test::LoopbackAddress(loop.port);
    // The fixed seed sends the same noise in every run.
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(1400);
    // Nobody services the host during this loop, so the datagrams wait in its socket's buffer
    // until Next reads them. Lengths run from 0 to 1399 bytes, so an empty datagram or a cut
    // header can be among them.
    for (int i = 0; i < 500; i++) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (i % 2) bytes[0] = 0, bytes[1] = static_cast<uint8_t>(random() % 4);  // looks like a peer of ours
        ::sendto(noise, bytes.data(), random() % bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(noise);
    EXPECT_FALSE(loop.Next(0, 300));
    size_t joiner = loop.Join();
    loop.ExpectNext(joiner, TransportEvent::Kind::Arrived);
    loop.ExpectNext(0, TransportEvent::Kind::Arrived);
    loop.sides[joiner]->Drop();  // or each side's Close waits for the other to answer
    loop.ExpectNext(0, TransportEvent::Kind::Departed);
}

}  // namespace
