// A hosting airbrawl against strangers on 127.0.0.1: it answers an unproven
// address with no more bytes than it sent, and connection attempts that are
// never completed do not keep a player out.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/admission.h"
#include "net/enet_transport.h"
#include "net/online_run.h"
#include "support/loopback_address.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;

// A plain UDP socket on 127.0.0.1 that counts what it sends and receives.
struct RawSocket {
    RawSocket() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Port 0 lets the system choose a free one, and the number it picked is read back below,
        // so tests running at the same time do not collide.
        sockaddr_in self = test::LoopbackAddress(0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
        socklen_t length = sizeof self;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
        port = ntohs(self.sin_port);
    }
    ~RawSocket() { ::close(fd); }
    void SendTo(uint16_t to, const std::vector<uint8_t>& bytes) {
        sockaddr_in address = test::LoopbackAddress(to);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        bytesOut += bytes.size();
    }
    // Every datagram that comes within `wait`, counted.
    std::vector<std::vector<uint8_t>> Receive(std::chrono::milliseconds wait) {
        std::vector<std::vector<uint8_t>> got;
        // The end is fixed once, so datagrams that keep coming do not lengthen the wait. Less than
        // a millisecond left counts as none, since the cast cuts it to 0.
        auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return got;
            std::vector<uint8_t> bytes(2048);
            ssize_t size = ::recv(fd, bytes.data(), bytes.size(), 0);
            if (size < 0) continue;
            bytes.resize(static_cast<size_t>(size));
            bytesIn += bytes.size();
            got.push_back(bytes);
        }
    }
    int fd = -1;
    uint16_t port = 0;
    size_t bytesOut = 0, bytesIn = 0;
};

// What ENet sends to open a connection, as airbrawl's joiner sends it, caught on a socket of ours.
std::vector<uint8_t> EnetConnectAttempt() {
    RawSocket catcher;
    EXPECT_EQ(enet_initialize(), 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    // An ENet host that uses checksums discards datagrams without a fitting one, so an attempt
    // sent without this could go unanswered for the wrong reason.
    client->checksum = enet_crc32;
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = catcher.port;
    enet_host_connect(client, &to, 1, net::kConnectData);
    // The connect call queues the request and the flush puts it on the wire. The client is not
    // serviced after that, so it does not retry and exactly one datagram is expected.
    enet_host_flush(client);
    std::vector<std::vector<uint8_t>> caught = catcher.Receive(1s);
    enet_host_destroy(client);
    EXPECT_EQ(caught.size(), 1u);
    return caught.empty() ? std::vector<uint8_t>{} : caught[0];
}

TEST(OnlineGate, AnUnprovenAddressIsAnsweredWithNoMoreThanItSent) {
    Side host("host", {}, Arguments({"--host", "0"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    std::vector<uint8_t> attempt = EnetConnectAttempt();
    ASSERT_FALSE(attempt.empty());
    {
        // Each block takes a socket of its own, and so another port, which keeps what one stranger
        // sent from counting for the next.
        RawSocket stranger;
        stranger.SendTo(static_cast<uint16_t>(port), attempt);
        stranger.Receive(3s);  // ENet would answer and retry for as long
        EXPECT_EQ(stranger.bytesIn, 0u) << "for " << stranger.bytesOut << " bytes of a connection attempt";
    }
    {
        RawSocket stranger;
        // Twenty asks in one burst exceed the allowance, and the answers must number exactly the
        // limit for a second. Their sizes are then checked singly and in sum.
        for (int i = 0; i < 20; i++) stranger.SendTo(static_cast<uint16_t>(port), net::MakeAsk());
        std::vector<std::vector<uint8_t>> answers = stranger.Receive(500ms);
        EXPECT_EQ(answers.size(), static_cast<size_t>(net::kAnswersPerSecond));
        for (const std::vector<uint8_t>& answer : answers) EXPECT_LE(answer.size(), net::kAskBytes);
        EXPECT_LE(stranger.bytesIn, stranger.bytesOut);
    }
    host.Kill();
}

// An attempt that proves its address and starts ENet's connection, then never answers again.
struct HalfOpen {
    explicit HalfOpen(uint16_t port) {
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        client->checksum = enet_crc32;
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        // Ask, proof and connection all leave by the ENet client's own socket, so the host sees
        // the same address and port in all three.
        Send(net::MakeAsk());
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        std::vector<uint8_t> bytes(64);
        ENetBuffer buffer{bytes.data(), bytes.size()};
        ENetAddress from{};
        EXPECT_EQ(enet_socket_wait(client->socket, &condition, 2000), 0);
        // Read by hand, before ENet services this socket, because the answer is not a packet of
        // ENet's protocol and its cookie is needed for the proof.
        int size = enet_socket_receive(client->socket, &from, &buffer, 1);
        bytes.resize(static_cast<size_t>(std::max(size, 0)));
        std::optional<net::Answer> answer = net::ReadAnswer(bytes);
        EXPECT_TRUE(answer);
        // With no answer the expectation above has already failed; a zero cookie is sent so that
        // the constructor still finishes.
        Send(net::MakeProof(answer ? answer->cookie : 0));
        enet_host_connect(client, &to, 1, net::kConnectData);
        // Sends the connection request. Nothing services this client later, so the host's reply
        // stays unacknowledged and the connection half made.
        enet_host_flush(client);
    }
    ~HalfOpen() { enet_host_destroy(client); }
    void Send(std::vector<uint8_t> bytes) {
        ENetBuffer buffer{bytes.data(), bytes.size()};
        enet_socket_send(client->socket, &to, &buffer, 1);
    }
    ENetHost* client = nullptr;
    ENetAddress to{};
};

TEST(OnlineGate, AttemptsNeverCompletedGiveWayToAPlayer) {
    ASSERT_EQ(enet_initialize(), 0);
    Side host("host", {}, Arguments({"--host", "0"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    // Held to the end of the test, so the four sockets are still open while the joiner tries to
    // get in.
    std::vector<std::unique_ptr<HalfOpen>> attempts;
    for (int i = 0; i < 4; i++) attempts.push_back(std::make_unique<HalfOpen>(static_cast<uint16_t>(port)));
    Side joiner("joiner", {}, Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
    EXPECT_TRUE(joiner.WaitForText("playing online", 10s)) << joiner.Err();
    joiner.Kill();
    host.Kill();
}

}  // namespace
