// The players' side against the server's logic over a network in memory:
// holes punched when datagrams pass straight, the relay when they do not,
// a page relayed at once, and refusals and silence seen for what they are.
#include <gtest/gtest.h>

#include <functional>

#include "server/protocol.h"
#include "server/room_client.h"
#include "server/room_server.h"

namespace {

using namespace server;

Address A(const char* text) { return *ParseAddress(text); }
const Address kServer = A("192.0.2.1:6470");
// The clock moves in steps of this size, so measured times are exact only to a step. The tests
// allow two.
constexpr int64_t kStepMs = 10;

// The client does no sending of its own: it hands out what it wants sent, and the network passes
// it on and feeds back what arrives.
struct Player {
    RoomClient client;
    Address address;
    uint64_t connection;                         // over a WebSocket; 0 over UDP
    std::vector<std::vector<uint8_t>> received;  // the other player's game datagrams
};

// Two players and a server; what passes between the players straight is up to `straight`.
class Network : public ServerIo {
public:
    Network() : server_(*this, Limits{}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}) {}

    // Players are held by pointer so that the references returned stay good when a later Add grows
    // the vector. A page's connection is its place counted from 1, as 0 marks a player on UDP.
    Player& Add(const char* address, bool web = false, const Address& local = {}) {
        players_.push_back(std::make_unique<Player>(
            Player{RoomClient(web, kServer, local), A(address), web ? players_.size() + 1 : 0, {}}));
        return *players_.back();
    }

    // Runs until `done` or `limitMs`; false when the limit came first.
    bool RunUntil(const std::function<bool()>& done, int64_t limitMs) {
        // Everything sent in a step arrives within it, answers from the server included. When done
        // holds, the clock stays at that step, so a caller can read the time taken from now.
        for (int64_t end = now + limitMs; now < end; now += kStepMs) {
            for (auto& p : players_) {
                for (Outgoing& out : p->client.Poll(now)) Route(*p, out);
            }
            if (done()) return true;
        }
        return false;
    }

    // Needs no RunUntil: the payload has reached the other player, straight or through the server,
    // by the time this returns.
    void SendGame(Player& from, const std::vector<uint8_t>& payload) { Route(from, from.client.Wrap(payload)); }

    void SendDatagram(const Address& to, std::span<const uint8_t> bytes) override {
        for (auto& p : players_) {
            // As on a real network, a datagram to an address nobody has is simply lost.
            if (!p->connection && p->address == to) Deliver(*p, kServer, bytes);
        }
    }
    void SendWeb(uint64_t connection, std::span<const uint8_t> bytes) override {
        for (auto& p : players_) {
            if (p->connection == connection) Deliver(*p, kServer, bytes);
        }
    }
    void Log(std::string_view) override {}

    bool straight = true;  // datagrams from one player to the other arrive
    bool serverUp = true;  // the server receives
    int64_t now = 1'000'000;
    RoomServer& server() { return server_; }

private:
    // The two switches cut different paths: serverUp stops what is meant for the server, straight
    // only what goes from player to player. With straight off the relay still works.
    void Route(Player& from, const Outgoing& out) {
        if (out.toServer) {
            if (!serverUp) return;
            if (from.connection) return server_.OnWebMessage(from.connection, from.address, out.bytes, now);
            std::vector<uint8_t> bytes = out.bytes;  // the relay writes over what it passes on
            return server_.OnDatagram(from.address, bytes, now);
        }
        if (!straight) return;
        for (auto& p : players_) {
            if (!p->connection && p->address == out.to) Deliver(*p, from.address, out.bytes);
        }
    }
    void Deliver(Player& to, const Address& from, std::span<const uint8_t> bytes) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        // Receive gives back a value only for the other player's game bytes. They are copied into
        // received here, before the local copy goes away.
        if (auto game = to.client.Receive(from, copy, now)) to.received.emplace_back(game->begin(), game->end());
    }

    RoomServer server_;
    std::vector<std::unique_ptr<Player>> players_;
};

bool Connected(const Player& p) { return p.client.state() == ClientState::Connected; }

// Host and guest in one room, run until both have taken a path (or 3 s).
int64_t Meet(Network& net, Player& host, Player& guest) {
    host.client.Create(net.now);
    // The guest can join only after this, as the code comes from the server's answer to the host.
    // The time returned counts from the join, not from making the room.
    EXPECT_TRUE(net.RunUntil([&] { return host.client.state() == ClientState::Waiting; }, 1000));
    int64_t start = net.now;
    guest.client.Join(host.client.code(), net.now);
    EXPECT_TRUE(net.RunUntil([&] { return Connected(host) && Connected(guest); }, 3000));
    return net.now - start;
}

// Works once for a pair, since received is never cleared and exactly one datagram is expected on
// each side. The two payloads differ in length and content, so one echoed to its sender would
// show.
void ExchangeGame(Network& net, Player& host, Player& guest) {
    net.SendGame(host, {1, 2, 3});
    net.SendGame(guest, {4, 5});
    ASSERT_EQ(guest.received.size(), 1u);
    EXPECT_EQ(guest.received[0], (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(host.received.size(), 1u);
    EXPECT_EQ(host.received[0], (std::vector<uint8_t>{4, 5}));
}

// The host's local address belongs to no player on this network, so datagrams sent there vanish
// and the path must be found through the public addresses.
TEST(RoomClient, AnOpenPathIsTakenStraightAndTheServerRelaysNothing) {
    Network net;
    Player& host = net.Add("198.51.100.2:40000", false, A("192.168.1.2:40000"));
    Player& guest = net.Add("203.0.113.3:50000");
    int64_t took = Meet(net, host, guest);
    EXPECT_LT(took, kDirectDeadlineMs);
    EXPECT_EQ(host.client.path(), RoomPath::Direct);
    EXPECT_EQ(guest.client.path(), RoomPath::Direct);
    EXPECT_EQ(host.client.directAddress(), guest.address);
    EXPECT_EQ(guest.client.directAddress(), host.address);
    ExchangeGame(net, host, guest);
    EXPECT_EQ(net.server().counts().relayedDatagrams, 0u);
}

// The relay may be taken neither before the deadline nor long after it. The two relayed datagrams
// are the one each way from ExchangeGame.
TEST(RoomClient, WithNoStraightAnswerTheRelayIsTakenAfterItsDeadline) {
    Network net;
    net.straight = false;
    Player& host = net.Add("198.51.100.2:40000");
    Player& guest = net.Add("203.0.113.3:50000");
    int64_t took = Meet(net, host, guest);
    EXPECT_GE(took, kDirectDeadlineMs);
    EXPECT_LT(took, kDirectDeadlineMs + 200);
    EXPECT_EQ(host.client.path(), RoomPath::Relayed);
    EXPECT_EQ(guest.client.path(), RoomPath::Relayed);
    ExchangeGame(net, host, guest);
    EXPECT_EQ(net.server().counts().relayedDatagrams, 2u);
}

// The page takes no datagrams, so waiting out the deadline for a straight path would be in vain.
// Under 100 ms means both connect within ten steps.
TEST(RoomClient, APageAndANativeGameRelayAtOnce) {
    Network net;
    Player& host = net.Add("198.51.100.2:40000");
    Player& page = net.Add("203.0.113.4:61000", true);
    EXPECT_LT(Meet(net, host, page), 100);
    EXPECT_EQ(host.client.path(), RoomPath::Relayed);
    EXPECT_EQ(page.client.path(), RoomPath::Relayed);
    ExchangeGame(net, host, page);
    EXPECT_EQ(net.server().counts().relayedDatagrams, 2u);
}

TEST(RoomClient, RefusalsSilenceAndLeavingAreTold) {
    Network net;
    Player& host = net.Add("198.51.100.2:40000");
    Player& guest = net.Add("203.0.113.3:50000");
    Player& late = net.Add("203.0.113.5:50000");
    // A well-formed code that no room has, so the refusal comes from the server and not from
    // reading the code.
    late.client.Join({'2', '3', '4', '5', '6', '7'}, net.now);
    int64_t start = net.now;
    EXPECT_TRUE(net.RunUntil([&] { return late.client.state() == ClientState::Failed; }, 1000));
    EXPECT_LE(net.now - start, 2 * kStepMs) << "a wrong code is refused at once";
    EXPECT_EQ(late.client.fault(), ClientFault::Refused);
    EXPECT_EQ(late.client.refusal(), ErrorCode::NoSuchRoom);

    Meet(net, host, guest);
    // The same client tries again after failing. Join has to clear the old state, or the wait
    // below would end at once with the earlier refusal, NoSuchRoom, still in place.
    late.client.Join(host.client.code(), net.now);
    EXPECT_TRUE(net.RunUntil([&] { return late.client.state() == ClientState::Failed; }, 1000));
    EXPECT_EQ(late.client.refusal(), ErrorCode::RoomFull);

    // Leave returns its message instead of leaving it for Poll, so the test hands it to the server
    // itself. The host learns of it inside that call, with no step run.
    Outgoing bye = guest.client.Leave();
    net.server().OnDatagram(guest.address, std::span(bye.bytes), net.now);
    EXPECT_EQ(host.client.state(), ClientState::PeerLeft);

    Network down;
    down.serverUp = false;
    Player& alone = down.Add("198.51.100.9:40000");
    alone.client.Create(down.now);
    start = down.now;
    EXPECT_TRUE(down.RunUntil([&] { return alone.client.state() == ClientState::Failed; }, 10'000));
    EXPECT_EQ(alone.client.fault(), ClientFault::NoAnswer);
    // Silence is given up on after kRequestTries waits of kRequestRetryMs each, and the 10 s limit
    // above must stay longer than that.
    EXPECT_NEAR(static_cast<double>(down.now - start), kRequestRetryMs * kRequestTries, 2 * kStepMs);
}

}  // namespace
