// A watched duel through the server's logic on the test's own clock: the
// host's stream in numbered chunks, held back for the delay, passed on whole
// to watchers however late they come and whatever the line loses, and every
// watcher or stranger that asks for what is not theirs refused.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "server/fake_io.h"
#include "server/protocol.h"
#include "server/room_server.h"
#include "server/stream_sender.h"
#include "server/watch_client.h"

namespace {

using namespace server;
using server_test::FakeIo;
using server_test::Sent;

Address A(const char* text) { return *ParseAddress(text); }
const std::array<uint8_t, 16> kKey = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
const Address kHost = A("198.51.100.10:40000");
const Address kGuest = A("203.0.113.20:50000");

// Copies the characters alone, with no closing zero, so the size of a message is that of its text.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The stream's head as the game writes it, with `delay`, and `size` bytes of body after it.
std::vector<uint8_t> StreamOf(int delay, size_t size) {
    // The empty line ends the head, and the body follows at once. Body bytes step by 7 modulo 256
    // (3, 10, 17 and so on, 255 at i = 36, then 6), so the pattern repeats only every 256 bytes. A
    // chunk put 700 bytes off its place would therefore show when the streams are compared.
    std::vector<uint8_t> bytes = Bytes("airbrawl watch 1\ndelay " + std::to_string(delay) + "\nversion 1.0\n\n");
    for (size_t i = 0; i < size; i++) bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
    return bytes;
}

// A server, a host's sender and a clock that moves only when a test moves it. Tests call Pair
// first, since the sender needs hostToken and a watcher needs the code.
class WatchingTest : public ::testing::Test {
protected:
    // Hands the server one datagram at the present `now` and takes what it sent in answer, so that
    // the answers of one call are not mixed with those of the next.
    std::vector<Sent> Datagram(const Address& from, std::vector<uint8_t> bytes) {
        server.OnDatagram(from, bytes, now);
        return io.Take();
    }
    // An unreadable answer fails the test but yields an empty Message, so that the caller's own
    // checks still run and report.
    Message Read(const Sent& sent) {
        ReadResult read = ReadMessage(sent.bytes);
        EXPECT_TRUE(read.message);
        return read.message.value_or(Message{});
    }
    // A cookie is asked for with the same address that will use it. If no answer comes, at(0)
    // throws, which fails the test instead of reading past the end.
    Cookie CookieFor(const Address& from) { return Read(Datagram(from, WriteHello()).at(0)).cookie; }
    // kHost's room, kGuest in it: the code and both tokens.
    void Pair() {
        // The host goes first because the guest can join only with the code that the room's
        // creation returns.
        Message created = Read(Datagram(kHost, WriteCreate(CookieFor(kHost), {})).at(0));
        code = created.code;
        hostToken = created.token;
        guestToken = Read(Datagram(kGuest, WriteJoin(CookieFor(kGuest), code, {})).at(0)).token;
    }
    // One turn of the line: what the host and the watchers have due goes to the server, and its answers
    // back, each datagram lost when `lose` says so.
    void Turn(
        std::vector<std::pair<Address, WatchClient*>>& watchers, std::function<bool()> lose = [] { return false; }) {
        // Everything due is gathered before any of it is delivered, so an answer received in this
        // turn can bring a new chunk or ask only in the next one. The length of a turn is thus the
        // shortest round trip.
        std::vector<std::pair<Address, std::vector<uint8_t>>> toServer;
        for (std::vector<uint8_t>& chunk : sender.Due(hostToken, now)) toServer.emplace_back(kHost, std::move(chunk));
        for (auto& [address, client] : watchers) {
            for (std::vector<uint8_t>& ask : client->Poll(now)) toServer.emplace_back(address, std::move(ask));
        }
        // The host's chunks stand before the asks, so a watcher's ask meets a server that already
        // has this turn's chunks.
        for (auto& [from, bytes] : toServer) {
            // The loss is drawn separately for each direction. At one in three, an ask and its
            // single answer both get through with a chance of 2/3 * 2/3 = 4/9.
            if (lose()) continue;
            for (const Sent& answer : Datagram(from, bytes)) {
                if (lose()) continue;
                // Only acknowledgements matter to the sender. Other answers to the host are read,
                // and so checked to be well formed, then passed over.
                if (answer.to == kHost) {
                    Message m = Read(answer);
                    if (m.type == Type::StreamAck) sender.Acknowledged(m.offset, m.watchers, now);
                }
                // Answers find their client by address, so two watchers in one list need different
                // addresses.
                for (auto& [address, client] : watchers) {
                    if (answer.to == address) client->Receive(answer.bytes, now);
                }
            }
        }
    }
    // Turns every `stepMs` for `ms`.
    void Run(
        std::vector<std::pair<Address, WatchClient*>>& watchers, int64_t ms, int64_t stepMs = 50,
        std::function<bool()> lose = [] { return false; }) {
        // The end is fixed before the first turn and the clock steps after each. Run(watchers,
        // 1900) makes 38 turns, the last at 1850, and leaves the clock at 1900 for the next call
        // to go on from.
        for (int64_t end = now + ms; now < end; now += stepMs) Turn(watchers, lose);
    }

    // Declared before the server, which is built with it: members are made in this order and
    // destroyed in reverse.
    FakeIo io;
    RoomServer server{io, Limits{}, kKey};
    int64_t now = 7'000'000;
    Code code{};
    Token hostToken{}, guestToken{};
    StreamSender sender;
};

TEST_F(WatchingTest, WatchersGetTheStreamOnlyOnceTheDelayHasPassedAndWholeAtTheEnd) {
    Pair();
    WatchClient early(code, now);
    std::vector<std::pair<Address, WatchClient*>> watchers = {{A("192.0.2.1:1000"), &early}};
    std::vector<uint8_t> stream = StreamOf(2, 5000), received;
    // The first 3000 bytes include the head, so the server learns the delay of 2 seconds from this
    // part.
    ASSERT_TRUE(sender.Append(std::span(stream).first(3000)));
    // Counting from the first append, the last turn comes at 1850 ms, just short of the delay. The
    // next run has turns from 1900 to 2050 and so crosses it at 2000.
    Run(watchers, 1900);
    EXPECT_TRUE(sender.delivered()) << "the server acknowledged it all";
    EXPECT_TRUE(early.TakeBytes().empty()) << "nothing before the delay";
    EXPECT_EQ(early.state(), WatchState::Watching);
    Run(watchers, 200);
    received = early.TakeBytes();
    EXPECT_EQ(received.size(), 3000u);

    ASSERT_TRUE(sender.Append(std::span(stream).subspan(3000)));
    sender.Finish();
    // The second part leaves at 2100 ms at the earliest and is due to watchers from 4100. These
    // turns end at 2550, enough for the server to acknowledge it but not to pass it on.
    Run(watchers, 500);
    EXPECT_EQ(sender.watchers(), 1) << "the acknowledgements count the watchers";
    EXPECT_NE(early.state(), WatchState::Complete) << "the end is held back for the delay too";
    // The other player leaves first: the room closes, and the host's last chunks still count.
    Datagram(kGuest, WriteLeave(guestToken));
    // Turns from 2600 to 4550 ms take the clock past 4100, when the held part and the end may go
    // out.
    Run(watchers, 2000);
    EXPECT_EQ(early.state(), WatchState::Complete);
    // TakeBytes gives only what came since it was last called, so the two takings are joined
    // before the comparison.
    std::vector<uint8_t> rest = early.TakeBytes();
    received.insert(received.end(), rest.begin(), rest.end());
    EXPECT_EQ(received, stream);

    // A watcher after the room has closed still gets all of it, at the round trip's pace.
    WatchClient late(code, now);
    std::vector<std::pair<Address, WatchClient*>> latecomer = {{A("192.0.2.2:1000"), &late}};
    // All of the stream is past its delay by now, so only round trips hold the client back. Steps
    // of 1 ms give it 100 of them, where the usual 50 ms would give two.
    Run(latecomer, 100, 1);
    EXPECT_EQ(late.state(), WatchState::Complete);
    EXPECT_EQ(late.TakeBytes(), stream);
    // The early watcher still counts beside the late one, though the room has closed.
    EXPECT_NE(server.StatsJson().find("\"watchers\":2"), std::string::npos) << server.StatsJson();
}

TEST_F(WatchingTest, ALineThatLosesAThirdOfEverythingStillDeliversTheStreamExactly) {
    Pair();
    // A fixed seed makes the same datagrams get lost in each run, so a failure can be repeated.
    std::mt19937 random(11);
    auto lose = [&random] { return random() % 3 == 0; };
    WatchClient watcher(code, now);
    std::vector<std::pair<Address, WatchClient*>> watchers = {{A("192.0.2.1:1000"), &watcher}};
    std::vector<uint8_t> stream = StreamOf(0, 40'000);
    // The 38 bytes of head and 40,000 of body make 58 pieces: 57 of 700 and a last one of 138,
    // which the min below keeps inside the stream. Each piece gets five turns, so new bytes are
    // added while earlier losses are still being repaired.
    for (size_t at = 0; at < stream.size(); at += 700) {
        sender.Append(std::span(stream).subspan(at, std::min<size_t>(700, stream.size() - at)));
        Run(watchers, 100, 20, lose);
    }
    sender.Finish();
    // Nothing new is added here. These 250 turns are for sending again what was lost, the end of
    // the stream included.
    Run(watchers, 5000, 20, lose);
    EXPECT_TRUE(sender.delivered());
    EXPECT_EQ(watcher.state(), WatchState::Complete);
    EXPECT_EQ(watcher.TakeBytes(), stream);
}

TEST_F(WatchingTest, WhatIsNotAWatchersOrAHostsIsRefused) {
    Pair();
    const Address stranger = A("192.0.2.9:999");
    // The room has a good stream before the cases run, so a refusal below cannot come from there
    // being nothing to watch.
    ASSERT_FALSE(Datagram(kHost, WriteStream(hostToken, 0, 0, StreamOf(2, 10))).empty());
    Code wrong = code;
    // The first character becomes one sure to differ: Z turns into Y, anything else into Z. As
    // there is just one room, the altered code names none.
    wrong[0] = wrong[0] == 'Z' ? 'Y' : 'Z';
    struct Case {
        const char* what;
        Address from;
        std::vector<uint8_t> bytes;
        std::optional<ErrorCode> error;  // nullopt: no answer at all
    } cases[] = {
        {"a wrong code", stranger, WriteWatch(CookieFor(stranger), wrong, 0), ErrorCode::NoSuchRoom},
        {"the guest streaming", kGuest, WriteStream(guestToken, 0, 0, Bytes("x")), ErrorCode::NotInRoom},
        {"a watcher streaming with a made-up token", stranger, WriteStream(Token{1, 2, 3}, 0, 0, Bytes("x")),
         ErrorCode::NotInRoom},
        {"a watcher sending input into the duel", stranger, WriteRelay(Token{9, 9, 9}, Bytes("input")),
         ErrorCode::NotInRoom},
        {"a chunk past the bound", kHost, WriteStream(hostToken, kMaxStreamBytes, 0, Bytes("x")), ErrorCode::TooLarge},
        {"a chunk over its size", stranger,
         [] {
             // An oversized chunk is made by hand: a full watch message has its type byte, at
             // index 3, changed to Stream, and 20 zero bytes are added to go over the size.
             std::vector<uint8_t> m = WriteWatchData(0, 0, std::vector<uint8_t>(kMaxStreamChunk));
             m[3] = static_cast<uint8_t>(Type::Stream);
             m.insert(m.end(), 20, 0);
             return m;
         }(),
         ErrorCode::Malformed},
        {"garbage", stranger, Bytes("GET / HTTP/1.1\r\n\r\n"), std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<Sent> answer = Datagram(c.from, c.bytes);
        if (!c.error) {
            EXPECT_TRUE(answer.empty()) << c.what;
            // With no answer expected there is no answer[0] to read, so the checks below are
            // skipped.
            continue;
        }
        ASSERT_EQ(answer.size(), 1u) << c.what;
        Message m = Read(answer[0]);
        EXPECT_EQ(m.type, Type::Error) << c.what;
        EXPECT_EQ(m.error, *c.error) << c.what;
        EXPECT_LE(answer[0].bytes.size(), c.bytes.size()) << c.what << ": never more than was sent";
    }
    // Nothing a stranger sent reached either player.
    EXPECT_EQ(server.counts().relayedDatagrams, 0u);

    // An ask with no cookie yet is answered with one, smaller than the ask.
    std::vector<Sent> unchecked = Datagram(stranger, WriteWatch(Cookie{}, code, 0));
    ASSERT_EQ(unchecked.size(), 1u);
    EXPECT_EQ(Read(unchecked[0]).type, Type::Cookie);
    EXPECT_LT(unchecked[0].bytes.size(), kWatchSize);
}

TEST_F(WatchingTest, APageWatchesOverItsWebSocketAsOverUdpAndSendsNothingIntoTheDuel) {
    Pair();
    std::vector<uint8_t> stream = StreamOf(0, 3000);
    ASSERT_TRUE(sender.Append(stream));
    sender.Finish();
    std::vector<std::pair<Address, WatchClient*>> none;
    // With no delay and no watchers, these four turns only bring the whole stream to the server
    // before the page asks for it.
    Run(none, 200);
    const Address page = A("192.0.2.5:41000");  // the page's TCP peer
    constexpr uint64_t kConnection = 7;
    auto web = [&](std::vector<uint8_t> bytes) {
        server.OnWebMessage(kConnection, page, bytes, now);
        std::vector<Sent> answers = io.Take();
        // Each answer has to go back over the connection that asked, not out as a datagram to the
        // page's address.
        for (const Sent& answer : answers) EXPECT_TRUE(answer.web && answer.connection == kConnection);
        return answers;
    };
    WatchClient watcher(code, now);
    // The turn limit ends the loop if the stream never completes, and the state check after it
    // then fails.
    for (int turn = 0; turn < 100 && watcher.state() != WatchState::Complete; turn++, now++) {
        for (std::vector<uint8_t>& ask : watcher.Poll(now)) {
            for (const Sent& answer : web(ask)) watcher.Receive(answer.bytes, now);
        }
    }
    EXPECT_EQ(watcher.state(), WatchState::Complete);
    EXPECT_EQ(watcher.TakeBytes(), stream);
    EXPECT_EQ(server.watchers(), 1u);

    Code wrong = code;
    wrong[0] = wrong[0] == 'Z' ? 'Y' : 'Z';
    // The empty cookie gets a plain refusal here, where over UDP it would first be answered with a
    // cookie.
    EXPECT_EQ(Read(web(WriteWatch(Cookie{}, wrong, 0)).at(0)).error, ErrorCode::NoSuchRoom);
    EXPECT_EQ(Read(web(WriteRelay(Token{9, 9, 9}, Bytes("input"))).at(0)).error, ErrorCode::NotInRoom);
    EXPECT_EQ(server.counts().relayedDatagrams, 0u) << "nothing of the watcher reached the players";

    // Its pages count against the address's watchers as its UDP watchers do.
    for (uint16_t port = 1; server.watchers() < Limits{}.watchersPerAddress; port++) {
        Address other = page;
        other.port = port;
        server.OnWebMessage(kConnection + port, other, WriteWatch(Cookie{}, code, 0), now);
        ASSERT_EQ(Read(io.Take().at(0)).type, Type::WatchData);
    }
    Address oneMore = page;
    oneMore.port = 999;
    // This ask goes out as `page` on its old connection, not as `oneMore`, so it is served even
    // with the address full.
    EXPECT_EQ(Read(web(WriteWatch(Cookie{}, code, 0)).at(0)).type, Type::WatchData) << "one already counted";
    server.OnWebMessage(99, oneMore, WriteWatch(Cookie{}, code, 0), now);
    EXPECT_EQ(Read(io.Take().at(0)).error, ErrorCode::WatchersFull);
}

TEST_F(WatchingTest, AStreamThatDoesNotOpenAsOneIsDropped) {
    Pair();
    std::vector<Sent> answer = Datagram(kHost, WriteStream(hostToken, 0, 0, Bytes("airbrawl watch 1\ndelay 99\n")));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Read(answer[0]).error, ErrorCode::Malformed);
    // The offset is 0 again: after the refusal the host begins anew and does not continue behind
    // the bad bytes.
    answer = Datagram(kHost, WriteStream(hostToken, 0, 0, StreamOf(30, 10)));
    EXPECT_EQ(Read(answer.at(0)).type, Type::StreamAck) << "a good head after it starts the stream afresh";
}

TEST_F(WatchingTest, WatchersAreBoundedAndThoseThatStopAskingAreNoLongerCounted) {
    Limits limits;
    limits.watchersPerAddress = 3;
    limits.watchersPerRoom = 5;
    // A server of its own, as the fixture's has the default limits. It shares the fixture's io and
    // clock, so the lambdas below stand in for Datagram and CookieFor.
    RoomServer bounded(io, limits, kKey);
    auto datagram = [&](const Address& from, std::vector<uint8_t> bytes) {
        bounded.OnDatagram(from, bytes, now);
        return io.Take();
    };
    auto cookie = [&](const Address& from) { return Read(datagram(from, WriteHello()).at(0)).cookie; };
    Message created = Read(datagram(kHost, WriteCreate(cookie(kHost), {})).at(0));
    auto watch = [&](const std::string& from) {
        Address at = A(from.c_str());
        std::vector<Sent> answer = datagram(at, WriteWatch(cookie(at), created.code, 0));
        return Read(answer.at(0));
    };
    for (int port = 1; port <= 3; port++) EXPECT_EQ(watch("192.0.2.1:" + std::to_string(port)).type, Type::WatchData);
    // The room has just three of its five watchers here, so only the bound on the address can
    // refuse this one.
    EXPECT_EQ(watch("192.0.2.1:4").error, ErrorCode::WatchersFull) << "a fourth from one address";
    EXPECT_EQ(watch("192.0.2.2:1").type, Type::WatchData);
    EXPECT_EQ(watch("192.0.2.3:1").type, Type::WatchData);
    // This address has no watcher yet, so only the bound on the room can refuse it.
    EXPECT_EQ(watch("192.0.2.4:1").error, ErrorCode::WatchersFull) << "a sixth in one room";
    EXPECT_EQ(bounded.watchers(), 5u);
    // Exactly the limit, not a millisecond more: a watcher silent for just that long is already
    // dropped.
    now += limits.watcherSilenceMs;
    // The host is heard at the new time before the tick, so the silence is the watchers' alone and
    // the room is there for the last ask.
    datagram(kHost, WriteKeepAlive(created.token));
    bounded.Tick(now);
    EXPECT_EQ(bounded.watchers(), 0u);
    EXPECT_EQ(watch("192.0.2.1:4").type, Type::WatchData) << "room again once the others went";
}

}  // namespace
