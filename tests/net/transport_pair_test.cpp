// The in-process line the online tests play over: it loses, delays, reorders and
// duplicates as told, the same way for the same seed, on virtual time.
#include "support/transport_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace std::chrono_literals;
using test::LineConditions;
using test::LineFigures;
using test::TransportPair;

constexpr int kDatagrams = 1000;

// One datagram as the joiner saw it, stamped with the joiner's virtual clock; equality covers
// number and time, so whole runs can be compared.
struct Arrival {
    uint32_t number;
    std::chrono::microseconds at;
    bool operator==(const Arrival&) const = default;
};

// Both ends connected: the arrivals taken, as a game's sides do before they talk.
void Connect(TransportPair& pair) {
    pair.Connect();
    for (int side : {TransportPair::kHost, TransportPair::kJoiner}) {
        ASSERT_EQ(pair.side(side).Poll(1000)->kind, net::TransportEvent::Kind::Arrived);
    }
}

// The host sends kDatagrams numbered datagrams, one a millisecond; then whatever reaches the joiner.
std::vector<Arrival> SendNumbered(TransportPair& pair, net::Delivery delivery) {
    net::Transport& host = pair.side(TransportPair::kHost);
    net::Transport& joiner = pair.side(TransportPair::kJoiner);
    std::vector<Arrival> arrivals;
    // Takes events until a wait of the given length brings none; with 0 it takes only what is
    // already due.
    auto take = [&](uint32_t milliseconds) {
        while (std::optional<net::TransportEvent> event = joiner.Poll(milliseconds)) {
            EXPECT_EQ(event->kind, net::TransportEvent::Kind::Datagram);
            uint32_t number = 0;
            std::copy_n(event->bytes.begin(), sizeof number, reinterpret_cast<uint8_t*>(&number));
            arrivals.push_back({number, joiner.Now()});
        }
    };
    for (uint32_t number = 0; number < kDatagrams; number++) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&number);
        host.Send({bytes, sizeof number}, delivery);
        // This wait is what moves the virtual clock, so datagram n leaves n milliseconds after the
        // first.
        EXPECT_FALSE(host.Poll(1));  // the host hears nothing: a millisecond passes
        take(0);
    }
    // Collects the stragglers still on the line after the last send, until ten virtual seconds
    // pass without one.
    take(10000);
    return arrivals;
}

// Each case switches on one fault and must show that effect and no other, both in what arrived and
// in the line's own figures.
TEST(TransportPair, UnreliableDatagramsSufferWhatTheLineIsToldToDo) {
    struct Case {
        const char* what;
        LineConditions line;
        bool lost, duplicated, reordered;
    } cases[] = {
        {"a clean line", {}, false, false, false},
        {"loss", {.loss = 0.2}, true, false, false},
        {"duplication", {.duplication = 0.2}, false, true, false},
        {"reordering", {.reordering = 0.2}, false, false, true},
        {"jitter beyond the gap between two", {.jitter = 5ms}, false, false, true},
    };
    for (const Case& c : cases) {
        TransportPair pair(c.line, 7);
        Connect(pair);
        std::vector<Arrival> arrivals = SendNumbered(pair, net::Delivery::Unreliable);
        // Separates loss from duplication: if four datagrams arrive as 0, 1, 1, 3, three are
        // distinct, so one was lost and one came twice.
        std::set<uint32_t> distinct;
        bool inOrder = true;
        for (size_t i = 0; i < arrivals.size(); i++) {
            distinct.insert(arrivals[i].number);
            // A repeated number also counts as out of order here, which is why the reordering
            // check below leaves out the duplication case.
            if (i && arrivals[i].number <= arrivals[i - 1].number) inOrder = false;
            // A lower bound only: faults may make a datagram later, but none may arrive sooner
            // than its sending time plus the delay.
            EXPECT_GE(arrivals[i].at, std::chrono::milliseconds(arrivals[i].number) + c.line.delay) << c.what;
        }
        EXPECT_EQ(distinct.size() < kDatagrams, c.lost) << c.what << ": " << distinct.size();
        EXPECT_EQ(arrivals.size() > distinct.size(), c.duplicated) << c.what;
        EXPECT_EQ(!inOrder && !c.duplicated, c.reordered) << c.what;
        // The figures are asked of the joiner, the receiving side, and must equal the counts made
        // from the arrivals.
        LineFigures figures = pair.figures(TransportPair::kJoiner);
        EXPECT_EQ(kDatagrams - distinct.size(), figures.lost) << c.what;
        EXPECT_EQ(arrivals.size() - distinct.size(), figures.duplicated) << c.what;
    }
}

TEST(TransportPair, ReliableDatagramsAllArriveInOrderLateByTheirLosses) {
    TransportPair pair({.loss = 0.3, .reordering = 0.5, .delay = 20ms, .jitter = 10ms}, 3);
    Connect(pair);
    std::vector<Arrival> arrivals = SendNumbered(pair, net::Delivery::Reliable);
    // Stops the test on a wrong count, because the loop below indexes all the arrivals. With the
    // count right, finding number i at place i rules out gaps, repeats and swaps.
    ASSERT_EQ(arrivals.size(), size_t{kDatagrams});
    std::chrono::microseconds latest{0};
    for (uint32_t i = 0; i < kDatagrams; i++) {
        EXPECT_EQ(arrivals[i].number, i);
        std::chrono::microseconds late = arrivals[i].at - std::chrono::milliseconds(i);
        EXPECT_GE(late, 20ms);
        latest = std::max(latest, late);
    }
    // Shows that the line did lose some, so the complete arrival above is the work of resending
    // and not of a lucky seed.
    EXPECT_GT(pair.figures(TransportPair::kJoiner).lost, 0u);
    // The bound is 50 ms, above the 30 ms that one crossing takes with its delay and full jitter.
    EXPECT_GT(latest, 2 * 20ms + 10ms) << "a lost one goes again a round trip later";
}

TEST(TransportPair, TheSameSeedGivesTheSameLineAndAnotherAnother) {
    const LineConditions bad{.loss = 0.1, .duplication = 0.05, .reordering = 0.05, .delay = 10ms, .jitter = 8ms};
    std::vector<Arrival> runs[3];
    for (int run = 0; run < 3; run++) {
        // Runs 0 and 1 share seed 11 and run 2 has 12, so the first two must match in every number
        // and time and the third must differ.
        TransportPair pair(bad, run < 2 ? 11 : 12);
        Connect(pair);
        runs[run] = SendNumbered(pair, net::Delivery::Unreliable);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

// Vanishing cuts a side off without a word, while closing tells the other side, after whatever was
// sent before it.
TEST(TransportPair, AVanishedSideIsSilentAndAClosedOneDeparts) {
    {
        TransportPair pair({.delay = 5ms}, 1);
        Connect(pair);
        const uint8_t byte = 1;
        pair.side(TransportPair::kJoiner).Send({&byte, 1}, net::Delivery::Reliable);  // on its way already
        pair.Vanish(TransportPair::kJoiner);
        // This and the host's send below come after the vanishing, so neither may arrive: the host
        // gets just the one datagram sent earlier, and the joiner gets nothing.
        pair.side(TransportPair::kJoiner).Send({&byte, 1}, net::Delivery::Reliable);
        pair.side(TransportPair::kHost).Send({&byte, 1}, net::Delivery::Reliable);
        std::optional<net::TransportEvent> first = pair.side(TransportPair::kHost).Poll(60000);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->kind, net::TransportEvent::Kind::Datagram);
        EXPECT_FALSE(pair.side(TransportPair::kHost).Poll(60000)) << "no departure, nothing after";
        // With no departure delivered, the host still counts itself connected even after a virtual
        // minute of silence.
        EXPECT_TRUE(pair.side(TransportPair::kHost).connected());
        EXPECT_FALSE(pair.side(TransportPair::kJoiner).Poll(1000));
    }
    {
        TransportPair pair({.delay = 5ms}, 1);
        Connect(pair);
        const uint8_t byte = 2;
        // Sent just before the close, so it is still on the line then; the host must get it first
        // and the departure second.
        pair.side(TransportPair::kJoiner).Send({&byte, 1}, net::Delivery::Reliable);
        pair.side(TransportPair::kJoiner).Close();
        EXPECT_FALSE(pair.side(TransportPair::kJoiner).connected());
        EXPECT_EQ(pair.side(TransportPair::kHost).Poll(1000)->kind, net::TransportEvent::Kind::Datagram);
        EXPECT_EQ(pair.side(TransportPair::kHost).Poll(1000)->kind, net::TransportEvent::Kind::Departed);
        EXPECT_FALSE(pair.side(TransportPair::kHost).connected());
    }
}

// Two threads: time moves only while both wait, so a ping-pong costs exactly its round trips.
TEST(TransportPair, TwoDrivenSidesShareOneVirtualClock) {
    // Must stay within uint8_t, since the host sends the round number as its one byte and expects
    // that byte back.
    constexpr int kRounds = 100;
    TransportPair pair({.delay = 15ms}, 1);
    // Only the line is connected here; each side's function takes its own Arrived event once both
    // are running.
    pair.Connect();
    int answered = 0;
    pair.Run(
        [&](net::Transport& host) {
            ASSERT_EQ(host.Poll(1000)->kind, net::TransportEvent::Kind::Arrived);
            for (uint8_t round = 0; round < kRounds; round++) {
                host.Send({&round, 1}, net::Delivery::Unreliable);
                std::optional<net::TransportEvent> answer = host.Poll(1000);
                ASSERT_TRUE(answer);
                EXPECT_EQ(answer->bytes, std::vector<uint8_t>{round});
                answered++;
            }
        },
        [&](net::Transport& joiner) {
            ASSERT_EQ(joiner.Poll(1000)->kind, net::TransportEvent::Kind::Arrived);
            for (int round = 0; round < kRounds; round++) {
                std::optional<net::TransportEvent> ping = joiner.Poll(1000);
                ASSERT_TRUE(ping);
                joiner.Send(ping->bytes, net::Delivery::Unreliable);
            }
        });
    EXPECT_EQ(answered, kRounds);
    // The first 15 ms bring the Arrived event, then 100 rounds cost 15 ms each way: 15 + 3000 =
    // 3015 ms exactly. Any time passing while a side is busy would show up here.
    EXPECT_EQ(pair.side(TransportPair::kHost).Now(), 15ms + kRounds * 30ms);
}

// Two threads talking over a bad line, each answering what it hears and sending on its own
// timer: what each side sees, and when, is the same run after run.
TEST(TransportPair, TwoDrivenSidesOverABadLineSeeTheSameRunEveryTime) {
    const LineConditions bad{.loss = 0.1, .duplication = 0.1, .reordering = 0.1, .delay = 7ms, .jitter = 9ms};
    using Log = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;
    // Both sides run this at once, mixing their own sends with answers, so a result that depended
    // on how the threads are scheduled would show in the logs.
    auto talk = [](net::Transport& link, Log& log) {
        while (!link.connected()) link.Poll(100);
        for (uint8_t step = 0; step < 200; step++) {
            const uint8_t mine[] = {step};
            // Every third step, from step 0, goes reliably and the others unreliably, so both
            // kinds share the line.
            link.Send(mine, step % 3 ? net::Delivery::Unreliable : net::Delivery::Reliable);
            // Waits 0 to 3 ms by step, and afresh after each event; steps with a wait of 0 take
            // only what is due.
            while (std::optional<net::TransportEvent> event = link.Poll(step % 4)) {
                log.push_back({link.Now().count(), event->bytes});
                // Ends the exchange: each answer is a byte longer, so a message of one byte grows
                // to two, three and four and is then left unanswered. Without this limit the
                // answers would go back and forth endlessly.
                if (event->bytes.size() < 4) {
                    std::vector<uint8_t> answer = event->bytes;
                    answer.push_back(step);
                    link.Send(answer, net::Delivery::Unreliable);
                }
            }
        }
    };
    Log runs[3][2];
    for (Log(&run)[2] : runs) {
        TransportPair pair(bad, 21);
        pair.Connect();
        // Each side writes a log of its own, so the two threads share none.
        pair.Run([&](net::Transport& link) { talk(link, run[0]); }, [&](net::Transport& link) { talk(link, run[1]); });
        // Guards against a comparison of nearly empty logs, which would match without proving
        // much.
        EXPECT_GT(run[0].size(), 200u);
    }
    // The host's log is compared only with the host's of other runs, and the joiner's likewise,
    // since the two sides hear different things.
    for (int side = 0; side < 2; side++) {
        EXPECT_EQ(runs[0][side], runs[1][side]) << side;
        EXPECT_EQ(runs[0][side], runs[2][side]) << side;
    }
}

}  // namespace
