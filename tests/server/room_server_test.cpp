// The server's logic on a clock of the test's own: rooms and refusals, the
// rendezvous, the relay both ways, the limits, the silent and the expired,
// and never more bytes to an unchecked address than it sent.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "server/fake_io.h"
#include "server/protocol.h"
#include "server/room_server.h"

namespace {

using namespace server;
using server_test::FakeIo;
using server_test::Sent;

Address A(const char* text) { return *ParseAddress(text); }
const std::array<uint8_t, 16> kKey = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
const Address kHost = A("198.51.100.10:40000");
const Address kGuest = A("203.0.113.20:50000");
const Address kHostLocal = A("192.168.1.10:40000");

Message Read(const Sent& sent) {
    ReadResult read = ReadMessage(sent.bytes);
    EXPECT_TRUE(read.message);
    return read.message.value_or(Message{});
}

class RoomServerTest : public ::testing::Test {
protected:
    explicit RoomServerTest(const Limits& limits = {}) : server(io, limits, kKey) {}

    // Sends `bytes` from `from` and gives what the server sent to anyone.
    std::vector<Sent> Datagram(const Address& from, std::vector<uint8_t> bytes) {
        server.OnDatagram(from, bytes, now);
        return io.Take();
    }
    std::vector<Sent> Web(uint64_t connection, const Address& from, std::vector<uint8_t> bytes) {
        server.OnWebMessage(connection, from, bytes, now);
        return io.Take();
    }
    Cookie CookieFor(const Address& from) {
        std::vector<Sent> answer = Datagram(from, WriteHello());
        EXPECT_EQ(answer.size(), 1u);
        return Read(answer.at(0)).cookie;
    }
    // The one answer to `from`, read.
    Message OnlyAnswer(const std::vector<Sent>& sent, const Address& to) {
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.at(0).to, to);
        return Read(sent.at(0));
    }
    ErrorCode ErrorOf(const std::vector<Sent>& sent) {
        Message m = OnlyAnswer(sent, sent.empty() ? Address{} : sent[0].to);
        EXPECT_EQ(m.type, Type::Error);
        return m.error;
    }
    Message Create(const Address& from, const Address& local = {}) {
        return OnlyAnswer(Datagram(from, WriteCreate(CookieFor(from), local)), from);
    }
    std::vector<Sent> Join(const Address& from, const Code& code) {
        return Datagram(from, WriteJoin(CookieFor(from), code, Address{}));
    }
    // A room of kHost and kGuest: their tokens.
    std::pair<Token, Token> Pair() {
        Message created = Create(kHost, kHostLocal);
        std::vector<Sent> joined = Join(kGuest, created.code);
        EXPECT_EQ(joined.size(), 3u);
        return {created.token, Read(joined.at(0)).token};
    }

    FakeIo io;
    RoomServer server;
    int64_t now = 5'000'000;
};

// A server whose tables and rates are small enough to fill in a test.
class TightRoomServerTest : public RoomServerTest {
protected:
    static constexpr BucketRule kDatagrams{10, 20};
    static Limits Tight() {
        Limits limits;
        limits.datagrams = kDatagrams;
        limits.maxAddresses = 2;
        return limits;
    }
    TightRoomServerTest() : RoomServerTest(Tight()) {}
};

TEST_F(RoomServerTest, EachPlayerLearnsTheOthersPublicAndLocalAddress) {
    Message created = Create(kHost, kHostLocal);
    ASSERT_EQ(created.type, Type::Created);
    // A Create again, as after a lost answer, gives the same room, not a second one.
    Message again = Create(kHost, kHostLocal);
    EXPECT_EQ(again.code, created.code);
    EXPECT_EQ(again.token, created.token);
    std::vector<Sent> joined = Join(kGuest, created.code);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0].to, kGuest);
    EXPECT_EQ(Read(joined[0]).type, Type::Joined);
    EXPECT_NE(Read(joined[0]).token, created.token);
    Message toHost = Read(joined[1]), toGuest = Read(joined[2]);
    EXPECT_EQ(joined[1].to, kHost);
    EXPECT_EQ(joined[2].to, kGuest);
    EXPECT_EQ(toHost.peer.seat, 0);
    EXPECT_EQ(toHost.peer.publicAddress, kGuest);
    EXPECT_EQ(toGuest.peer.seat, 1);
    EXPECT_EQ(toGuest.peer.publicAddress, kHost);
    EXPECT_EQ(toGuest.peer.localAddress, kHostLocal);
    EXPECT_EQ(toHost.peer.pairKey, toGuest.peer.pairKey);
    EXPECT_EQ(toHost.peer.flags, 0);
    ASSERT_EQ(io.log.size(), 2u);
    EXPECT_EQ(io.log[0],
              "room " + std::string(created.code.begin(), created.code.end()) + " created by 198.51.100.10:40000");
    EXPECT_EQ(server.rooms(), 1u);
    EXPECT_EQ(server.players(), 2u);
}

TEST_F(RoomServerTest, RefusalsComeAtOnce) {
    Message created = Create(kHost);
    Join(kGuest, created.code);
    Code wrong = created.code;
    wrong[0] = wrong[0] == 'Z' ? 'Y' : 'Z';
    Code lower = created.code;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        ErrorCode error;
    };
    const Address third = A("192.0.2.30:1000");
    const Case cases[] = {
        {"a wrong code", WriteJoin(CookieFor(third), wrong, {}), ErrorCode::NoSuchRoom},
        {"a third player", WriteJoin(CookieFor(third), created.code, {}), ErrorCode::RoomFull},
        {"the code in lower case, a third player too", WriteJoin(CookieFor(third), lower, {}), ErrorCode::RoomFull},
        {"no cookie", WriteCreate(Cookie{}, {}), ErrorCode::StaleCookie},
        {"another port's cookie", WriteCreate(CookieFor(A("192.0.2.30:1001")), {}), ErrorCode::StaleCookie},
        {"a token of no seat", WriteKeepAlive(Token{1}), ErrorCode::NotInRoom},
        {"the host's token from elsewhere", WriteRelay(created.token, std::vector<uint8_t>(8)), ErrorCode::NotInRoom},
        {"another version", {'A', 'B', 2, 0x03, 0, 0, 0, 0}, ErrorCode::BadVersion},
        {"a cut join", {'A', 'B', 1, 0x03, 0, 0, 0}, ErrorCode::Malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(Datagram(third, c.request)), c.error) << c.what;
    }
    EXPECT_NE(io.log.back().find(" refused a third player from 192.0.2.30:1000"), std::string::npos) << io.log.back();
    EXPECT_EQ(server.rooms(), 1u);
    EXPECT_EQ(server.players(), 2u);
}

TEST_F(RoomServerTest, GuessesAreLimitedPerAddress) {
    Message created = Create(kHost);
    const Address guesser = A("192.0.2.40:1000");
    Code wrong = created.code;
    wrong[5] = wrong[5] == '2' ? '3' : '2';
    for (int i = 0; i < 5; i++) EXPECT_EQ(ErrorOf(Join(guesser, wrong)), ErrorCode::NoSuchRoom) << i;
    // Out of guesses, the right code is refused too, from any of that address's ports.
    EXPECT_EQ(ErrorOf(Join(A("192.0.2.40:1001"), created.code)), ErrorCode::RateLimited);
    EXPECT_EQ(ErrorOf(Join(kGuest, wrong)), ErrorCode::NoSuchRoom) << "another address has its own";
    now += 10'000;
    EXPECT_EQ(Read(Join(guesser, created.code).at(0)).type, Type::Joined);
}

TEST_F(RoomServerTest, AFloodOfRoomRequestsIsBounded) {
    std::map<std::string, int> answers;
    for (int port = 1000; port < 1100; port++) {
        Address from = A("192.0.2.50:0");
        from.port = static_cast<uint16_t>(port);
        Message hello = OnlyAnswer(Datagram(from, WriteHello()), from);
        if (hello.type == Type::Error) {
            answers[hello.error == ErrorCode::RateLimited ? "rate limited" : "other"]++;
            continue;
        }
        Message m = OnlyAnswer(Datagram(from, WriteCreate(hello.cookie, {})), from);
        if (m.type == Type::Created) {
            answers["created"]++;
        } else {
            answers[m.error == ErrorCode::ServerFull    ? "full"
                    : m.error == ErrorCode::RateLimited ? "rate limited"
                                                        : "other"]++;
        }
    }
    int rooms = Limits{}.roomsPerAddress, burst = static_cast<int>(Limits{}.requests.burst);
    EXPECT_EQ(answers["created"], rooms);
    EXPECT_EQ(answers["full"], burst - rooms);
    EXPECT_EQ(answers["rate limited"], 100 - burst);
    EXPECT_EQ(answers["other"], 0);
    EXPECT_EQ(server.rooms(), static_cast<size_t>(rooms));
    EXPECT_EQ(Create(kHost).type, Type::Created) << "another address still gets a room";
}

TEST_F(RoomServerTest, TheRelayCarriesBothWaysOverUdpAndWebSocket) {
    auto [hostToken, guestToken] = Pair();
    std::vector<uint8_t> ping = {1, 2, 3}, pong = {9, 8, 7, 6};
    std::vector<Sent> there = Datagram(kHost, WriteRelay(hostToken, ping));
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].to, kGuest);
    EXPECT_EQ(there[0].bytes, WriteRelayed(ping));
    std::vector<Sent> back = Datagram(kGuest, WriteRelay(guestToken, pong));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].to, kHost);
    EXPECT_EQ(back[0].bytes, WriteRelayed(pong));
    EXPECT_EQ(
        server.StatsJson(),
        R"({"rooms":1,"players":2,"relayedDatagrams":2,"relayedBytes":7,"connections":0,"watchers":0,"streamBytes":0})");

    // A page joins a native host's room over its WebSocket.
    Message created = Create(A("198.51.100.11:40000"));
    const Address page = A("203.0.113.21:55555");
    std::vector<Sent> joined = Web(7, page, WriteJoin(Cookie{}, created.code, {}));
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_TRUE(joined[0].web);
    EXPECT_EQ(joined[0].connection, 7u);
    EXPECT_EQ(Read(joined[1]).peer.flags, kPeerOnWeb) << "the native side relays at once";
    Token pageToken = Read(joined[0]).token;
    std::vector<Sent> toPage = Datagram(A("198.51.100.11:40000"), WriteRelay(created.token, ping));
    ASSERT_EQ(toPage.size(), 1u);
    EXPECT_TRUE(toPage[0].web);
    EXPECT_EQ(toPage[0].bytes, WriteRelayed(ping));
    std::vector<Sent> fromPage = Web(7, page, WriteRelay(pageToken, pong));
    ASSERT_EQ(fromPage.size(), 1u);
    EXPECT_FALSE(fromPage[0].web);
    EXPECT_EQ(fromPage[0].to, A("198.51.100.11:40000"));
    EXPECT_EQ(fromPage[0].bytes, WriteRelayed(pong));
    // The page's token is its connection's: over UDP, or on another connection, it is no one's.
    EXPECT_EQ(ErrorOf(Web(8, page, WriteRelay(pageToken, pong))), ErrorCode::NotInRoom);
    EXPECT_EQ(ErrorOf(Datagram(page, WriteRelay(pageToken, pong))), ErrorCode::NotInRoom);
}

TEST_F(RoomServerTest, TheRelayPassesOnlyARoomsOwnWithinItsSize) {
    Message created = Create(kHost);
    EXPECT_TRUE(Datagram(kHost, WriteRelay(created.token, std::vector<uint8_t>{1, 2})).empty())
        << "no one to pass it to yet";
    auto [hostToken, guestToken] = Pair();
    std::vector<uint8_t> largest(kMaxPayload, 0x55), larger(kMaxPayload + 1, 0x55);
    EXPECT_EQ(Datagram(kHost, WriteRelay(hostToken, largest)).size(), 1u);
    EXPECT_EQ(ErrorOf(Datagram(kHost, WriteRelay(hostToken, larger))), ErrorCode::TooLarge);
    EXPECT_EQ(server.counts().relayedDatagrams, 1u);
}

TEST_F(RoomServerTest, APlayerWhoVanishesClosesTheRoomAndTheOtherIsTold) {
    auto [hostToken, guestToken] = Pair();
    for (int64_t second = 1; second <= kPlayerSilenceMs / 1000; second++) {
        now += 1000;
        Datagram(kHost, WriteKeepAlive(hostToken));
        server.Tick(now);
        // Until then a guest whose path went dead may still come back to its seat.
        if (second < kPlayerSilenceMs / 1000) {
            ASSERT_EQ(server.rooms(), 1u) << second;
        }
    }
    std::vector<Sent> told = io.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].to, kHost);
    EXPECT_EQ(Read(told[0]).type, Type::PeerLeft);
    EXPECT_EQ(server.rooms(), 0u);
    EXPECT_EQ(server.players(), 0u);
    EXPECT_NE(io.log.back().find("closed: 203.0.113.20:50000 went silent"), std::string::npos) << io.log.back();
    EXPECT_EQ(ErrorOf(Datagram(kHost, WriteKeepAlive(hostToken))), ErrorCode::NotInRoom);
}

TEST_F(RoomServerTest, ARoomWaitingForTenMinutesExpiresEvenWhenKeptAlive) {
    Message created = Create(kHost);
    for (int second = 1; second < 600; second++) {
        now += 1000;
        EXPECT_EQ(Read(Datagram(kHost, WriteKeepAlive(created.token)).at(0)).state, 0);
        server.Tick(now);
    }
    EXPECT_EQ(server.rooms(), 1u);
    now += 1000;
    server.Tick(now);
    EXPECT_EQ(server.rooms(), 0u);
    EXPECT_EQ(ErrorOf(io.Take()), ErrorCode::NotInRoom) << "the waiting player is told";
    EXPECT_NE(io.log.back().find("expired"), std::string::npos);
    EXPECT_EQ(ErrorOf(Join(kGuest, created.code)), ErrorCode::NoSuchRoom) << "an expired code is refused";
}

TEST_F(RoomServerTest, LeavingOrClosingThePageEndsTheRoom) {
    auto [hostToken, guestToken] = Pair();
    std::vector<Sent> left = Datagram(kGuest, WriteLeave(guestToken));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].to, kHost);
    EXPECT_EQ(Read(left[0]).type, Type::PeerLeft);
    EXPECT_EQ(server.rooms(), 0u);

    Message created = Create(kHost);
    Web(3, kGuest, WriteJoin(Cookie{}, created.code, {}));
    server.OnWebGone(3);
    std::vector<Sent> told = io.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Read(told[0]).type, Type::PeerLeft);
    EXPECT_EQ(server.rooms(), 0u);
    EXPECT_EQ(server.players(), 0u);
}

TEST_F(RoomServerTest, ConnectionsAndAddressesAreBounded) {
    const Address page = A("203.0.113.22:1");
    for (int i = 0; i < Limits{}.connectionsPerAddress; i++) EXPECT_TRUE(server.AdmitConnection(page, now)) << i;
    EXPECT_FALSE(server.AdmitConnection(page, now));
    EXPECT_TRUE(server.AdmitConnection(kGuest, now));
    server.ReleaseConnection(page);
    EXPECT_TRUE(server.AdmitConnection(page, now));

    // Datagrams from one address beyond its rate are dropped unanswered; the next second brings more.
    const Address chatty = A("192.0.2.60:1");
    int answered = 0;
    for (int i = 0; i < 5000; i++) answered += static_cast<int>(Datagram(chatty, WriteHello()).size());
    EXPECT_EQ(answered, static_cast<int>(Limits{}.datagrams.burst));
    now += 1000;
    answered = 0;
    for (int i = 0; i < 5000; i++) answered += static_cast<int>(Datagram(chatty, WriteHello()).size());
    EXPECT_EQ(answered, static_cast<int>(Limits{}.datagrams.perSecond));

    Limits small;
    small.maxAddresses = 2;
    FakeIo smallIo;
    RoomServer tiny(smallIo, small, kKey);
    std::vector<uint8_t> hello = WriteHello();
    for (const char* from : {"192.0.2.1:1", "192.0.2.2:1", "192.0.2.3:1"}) tiny.OnDatagram(A(from), hello, now);
    EXPECT_EQ(smallIo.Take().size(), 2u) << "the third address finds no room in the table and no answer";
    now += kCrowdedQuietMs;
    tiny.OnDatagram(A("192.0.2.3:1"), hello, now);
    EXPECT_EQ(smallIo.Take().size(), 1u) << "quiet addresses make room in a full table";
}

// A seated player's relays take the shortest way through the server, and still its rate and its
// place in the address table.
TEST_F(TightRoomServerTest, ASeatedPlayersRelaysKeepItsRateAndItsAddress) {
    auto [hostToken, guestToken] = Pair();  // the host's Hello and Create, the guest's Hello and Join
    std::vector<uint8_t> ping = {1, 2, 3};
    uint64_t before = server.counts().relayedDatagrams;
    for (int i = 0; i < 100; i++) Datagram(kHost, WriteRelay(hostToken, ping));
    EXPECT_EQ(server.counts().relayedDatagrams - before, static_cast<uint64_t>(kDatagrams.burst) - 2)
        << "past its burst the host's relays are dropped";
    now += 1000;
    before = server.counts().relayedDatagrams;
    for (int i = 0; i < 100; i++) Datagram(kHost, WriteRelay(hostToken, ping));
    EXPECT_EQ(server.counts().relayedDatagrams - before, static_cast<uint64_t>(kDatagrams.perSecond));

    // Both quiet long enough for a full table to forget them, had they no seats.
    now += kCrowdedQuietMs + 1000;
    EXPECT_TRUE(Datagram(A("192.0.2.9:1"), WriteHello()).empty()) << "the seated keep their places";
    std::vector<Sent> relayed = Datagram(kGuest, WriteRelay(guestToken, ping));
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].to, kHost);
    EXPECT_EQ(relayed[0].bytes, WriteRelayed(ping));
}

// Whatever a stranger sends, from an address no cookie has checked, what goes back to it is no longer.
TEST_F(RoomServerTest, NoStrangerGetsMoreBytesThanItSent) {
    Pair();
    std::mt19937 random(2026);
    std::vector<std::vector<uint8_t>> requests = {WriteHello(),
                                                  WriteCreate(Cookie{}, {}),
                                                  WriteJoin(Cookie{}, {'2', '2', '2', '2', '2', '2'}, {}),
                                                  WriteKeepAlive(Token{}),
                                                  WriteRelay(Token{}, {}),
                                                  WriteLeave(Token{}),
                                                  WritePeerLeft(),
                                                  WritePunch(Type::Punch, PairKey{}, 0)};
    for (int i = 0; i < 4000; i++) {
        std::vector<uint8_t> bytes(random() % 1400);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (i % 2) {
            // Ours in its first bytes, so that every reader's path is tried.
            std::vector<uint8_t> start = requests[random() % requests.size()];
            std::copy_n(start.begin(), std::min(start.size(), bytes.size()), bytes.begin());
            if (i % 4 == 1) bytes.resize(std::min(bytes.size(), start.size()));
        }
        requests.push_back(bytes);
    }
    uint64_t stranger = 0;
    for (const std::vector<uint8_t>& request : requests) {
        Address from = A("192.0.2.0:1");
        from.bytes[3] = static_cast<uint8_t>(stranger % 250);
        from.port = static_cast<uint16_t>(1 + stranger++);
        size_t out = 0;
        for (const Sent& sent : Datagram(from, request)) {
            EXPECT_EQ(sent.to, from) << "only the sender is answered";
            out += sent.bytes.size();
        }
        EXPECT_LE(out, request.size());
    }
    EXPECT_EQ(server.rooms(), 1u);
}

}  // namespace
