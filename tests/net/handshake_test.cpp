// The handshake in-process: the two sides agree on the input delay from a timed
// round trip, a side that does not agree is refused, and one that goes quiet,
// leaves or lies is let go while the host waits for another.
#include "net/handshake.h"

#include <gtest/gtest.h>

#include <csignal>

#include "support/transport_pair.h"

namespace {

using namespace std::chrono_literals;
using test::TransportPair;

constexpr uint64_t kData = 0xDA7A;
// The delay of 0 names no wish: the joiner's then counts, and if that is 0 too the round trip
// decides.
const net::HandshakeOptions kHost{"1.0", kData, 0};

// One side's result: an agreement, or none and the reason in `error`.
struct Outcome {
    std::optional<net::Agreement> agreement;
    std::string error;
};

// The host until it agrees with someone; the joiner's tries, each on a new connection.
struct Handshake {
    // The delay is for one way, so the default line gives a round trip of 80 ms, the 80000 us
    // expected below.
    explicit Handshake(test::LineConditions line = {.delay = 40ms}) : pair(line, 5) {}

    void Play(net::HandshakeOptions host, const std::vector<std::function<void(net::Transport&)>>& joiners) {
        // One call to HostGame covers all the joiners, since it refuses or drops a player and goes
        // on waiting. The list must therefore end with one the host accepts.
        pair.Run([&](net::Transport& link) { hosted.agreement = net::HostGame(link, host, hosted.error); },
                 [&](net::Transport& link) {
                     for (const auto& joiner : joiners) {
                         // Each try needs a connection of its own, as the one before ended with
                         // its joiner refused or let go.
                         pair.Connect();
                         joiner(link);
                     }
                 });
    }
    // A joiner that says hello with `options` and keeps what it was told.
    std::function<void(net::Transport&)> Joiner(net::HandshakeOptions options) {
        // The options are copied, but `this` is kept, so the Handshake must outlive the returned
        // function. The reference into `joined` holds because the joiners run one after another
        // and nothing is added during JoinGame.
        return [this, options](net::Transport& link) {
            Outcome& outcome = joined.emplace_back();
            outcome.agreement = net::JoinGame(link, options, outcome.error);
        };
    }

    TransportPair pair;
    Outcome hosted;
    std::vector<Outcome> joined;
};

TEST(Handshake, TheDelayComesFromTheRoundTripUnlessASideNamesOne) {
    struct Case {
        const char* what;
        uint8_t hostDelay, joinerDelay, agreed;
    } cases[] = {
        {"from an 80 ms round trip: 2 frames at most", 0, 0, 2},
        {"the joiner's wish", 0, 6, 6},
        {"the host's over the joiner's", 2, 6, 2},
    };
    for (const Case& c : cases) {
        Handshake handshake;
        handshake.Play({"1.0", kData, c.hostDelay}, {handshake.Joiner({"1.0", kData, c.joinerDelay})});
        ASSERT_TRUE(handshake.hosted.agreement) << c.what;
        ASSERT_TRUE(handshake.joined[0].agreement) << c.what << ": " << handshake.joined[0].error;
        const net::Agreement& host = *handshake.hosted.agreement;
        const net::Agreement& joiner = *handshake.joined[0].agreement;
        EXPECT_EQ(host.side, 0);
        EXPECT_EQ(joiner.side, 1);
        EXPECT_EQ(host.delay, c.agreed) << c.what;
        EXPECT_EQ(joiner.delay, c.agreed) << c.what;
        // The line has no jitter, so the measured trip is exactly twice 40 ms, and the joiner
        // holds the same figure as the host.
        EXPECT_EQ(host.roundTripMicroseconds, 80000u) << c.what;
        EXPECT_EQ(joiner.roundTripMicroseconds, 80000u) << c.what;
    }
}

TEST(Handshake, TheDelayIsHalfTheRoundTripInWholeFramesAtMostTwo) {
    // The cases put a frame at about 14268 us. Half of 28535 just makes one frame and half of
    // 57070 makes two, while 57069 still rounds down to one. Half of 300000 is over ten frames and
    // is cut to 2.
    const std::pair<uint32_t, uint8_t> cases[] = {{0, 0}, {28000, 0}, {28535, 1}, {57069, 1}, {57070, 2}, {300000, 2}};
    for (auto [trip, delay] : cases) EXPECT_EQ(net::DelayForRoundTrip(trip), delay) << trip << " us";
}

TEST(Handshake, BothSidesTakeOneRoundTripAndDelayThroughJitterAndLoss) {
    Handshake handshake({.loss = 0.3, .delay = 20ms, .jitter = 30ms});
    handshake.Play(kHost, {handshake.Joiner({"1.0", kData, 0})});
    ASSERT_TRUE(handshake.hosted.agreement);
    ASSERT_TRUE(handshake.joined[0].agreement) << handshake.joined[0].error;
    uint32_t trip = handshake.hosted.agreement->roundTripMicroseconds;
    // Jitter can only lengthen the trip, so two ways of 20 ms are the least it can be. The exact
    // figure depends on the line, so the delay is checked against the trip the host reports.
    EXPECT_GE(trip, 40000u);
    EXPECT_EQ(handshake.hosted.agreement->delay, net::DelayForRoundTrip(trip));
    EXPECT_EQ(handshake.joined[0].agreement->delay, handshake.hosted.agreement->delay);
}

TEST(Handshake, ASideThatDoesNotAgreeIsRefusedAndTheHostWaitsForAnother) {
    struct Case {
        const char* what;
        // Each joiner differs from kHost in one field only, so the message shows which check
        // refused it.
        net::HandshakeOptions joiner;
        const char* says;
    } cases[] = {
        {"version", {"0.9", kData, 0}, "the host refused: the other side runs a different version of Airbrawl"},
        {"data", {"1.0", kData + 1, 0}, "the host refused: the other side has different data files"},
        {"build", {"1.0", kData, 0, "another"}, "the host refused: the other side runs another build of Airbrawl"},
    };
    for (const Case& c : cases) {
        Handshake handshake;
        // The host names the refused player's fault on stderr, so the capture has to start before
        // Play.
        testing::internal::CaptureStderr();
        handshake.Play(kHost, {handshake.Joiner(c.joiner), handshake.Joiner({"1.0", kData, 0})});
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(handshake.joined.size(), 2u);
        EXPECT_FALSE(handshake.joined[0].agreement) << c.what;
        EXPECT_EQ(handshake.joined[0].error, c.says) << c.what;
        // The first 18 characters are "the host refused: ". Skipping them leaves the bare reason,
        // which must be the same in the host's own line.
        EXPECT_NE(err.find(std::string("airbrawl: refused a player: ") + (c.says + 18) + "\n"), std::string::npos)
            << c.what << ": " << err;
        EXPECT_TRUE(handshake.joined[1].agreement) << c.what << ": " << handshake.joined[1].error;
        EXPECT_TRUE(handshake.hosted.agreement) << c.what;
    }
}

// What a joiner that breaks off the handshake does; then an honest one comes.
TEST(Handshake, AJoinerThatVanishesLiesOrKeepsSilentIsLetGo) {
    auto send = [](net::Transport& link, const net::Message& message) { net::Send(link, message); };
    const std::vector<uint8_t> garbage = {0x41, 0x42, 0x52, 0x31, 0x09, 0xFF};
    // The waits of 11000 ms outlast the 10 s the host allows a handshake, so it is the host that
    // ends these connections.
    struct Case {
        const char* what;
        std::function<void(net::Transport&)> misbehave;
        bool stillPlays;  // the garbage before a good hello is as if never sent
    } cases[] = {
        {"says nothing", [](net::Transport& link) { net::Poll(link, 11000); }, false},
        {"sends input instead of a hello",
         [&](net::Transport& link) {
             send(link, net::MakeInput({}));
             net::Poll(link, 11000);
         },
         false},
        {"vanishes after its hello",
         [&](net::Transport& link) {
             send(link, net::MakeHello("1.0", kData, 0));
             link.Forget();
         },
         false},
        {"never answers a ping",
         [&](net::Transport& link) {
             send(link, net::MakeHello("1.0", kData, 0));
             // Every event, the host's pings included, is read and left unanswered until 11 s pass
             // without one.
             while (net::Poll(link, 11000)) {
             }
         },
         false},
        {"sends garbage before its hello",
         [&](net::Transport& link) {
             link.Send(garbage, net::Delivery::Reliable);
             link.Send(std::vector<uint8_t>(3000, 0xAA), net::Delivery::Reliable);
             std::string error;
             EXPECT_TRUE(net::JoinGame(link, {"1.0", kData, 0}, error)) << error;
         },
         true},
    };
    for (const Case& c : cases) {
        Handshake handshake;
        bool stillPlays = false;
        // This joiner does not go through Joiner, so it leaves no entry in `joined`; that is why
        // one fewer than the joiners is expected there.
        auto first = [&](net::Transport& link) {
            while (!link.connected()) net::Poll(link, 100);
            c.misbehave(link);
            stillPlays = link.connected();
            // A joiner that is still connected has finished its handshake, so its link must be
            // left alone; the host has its agreement and no other joiner follows.
            if (stillPlays) return;
            link.Forget();
            link.Poll(12000);  // long enough for the host to give up on it
        };
        std::vector<std::function<void(net::Transport&)>> joiners = {first};
        if (!c.stillPlays) joiners.push_back(handshake.Joiner({"1.0", kData, 0}));
        handshake.Play(kHost, joiners);
        EXPECT_EQ(stillPlays, c.stillPlays) << c.what;
        ASSERT_TRUE(handshake.hosted.agreement) << c.what;
        ASSERT_EQ(handshake.joined.size(), joiners.size() - 1);
        for (const Outcome& honest : handshake.joined) EXPECT_TRUE(honest.agreement) << c.what << ": " << honest.error;
    }
}

// A side that keeps talking without ever getting on: its own ping requests, never an answer.
void PingOnly(net::Transport& link, std::chrono::microseconds until) {
    uint32_t sequence = 0;
    while (link.connected() && link.Now() < until) {
        net::Send(link, net::MakePing(sequence++, false));
        // Whatever arrives, the other side's pings included, is read and dropped.
        net::Poll(link, 50);
    }
}

TEST(Handshake, ASideThatOnlyTalksIsLetGoAtOneDeadlineForTheWhole) {
    // If each message started the wait afresh, a ping every 50 ms would hold the other side for
    // the full 60 s given to PingOnly.
    constexpr auto kWhole = 10s;  // the handshake's one deadline
    // Room for the news of the drop to cross the line and for a poll of up to 50 ms to end.
    constexpr auto kSlack = 200ms;
    {
        // The joiner says hello, then only asks for pongs of its own: the host gives it up and takes the next.
        Handshake handshake;
        std::chrono::microseconds heldUntil{0};
        auto pinger = [&](net::Transport& link) {
            while (!link.connected()) net::Poll(link, 100);
            std::chrono::microseconds start = link.Now();
            net::Send(link, net::MakeHello("1.0", kData, 0));
            // The loop ends as soon as the host drops the link; the 60 s only keep a missed
            // deadline from hanging the test.
            PingOnly(link, start + 60s);
            heldUntil = link.Now() - start;
            link.Forget();
        };
        handshake.Play(kHost, {pinger, handshake.Joiner({"1.0", kData, 0})});
        EXPECT_LE(heldUntil, kWhole + kSlack);
        ASSERT_TRUE(handshake.hosted.agreement);
        ASSERT_EQ(handshake.joined.size(), 1u);
        EXPECT_TRUE(handshake.joined[0].agreement) << handshake.joined[0].error;
    }
    {
        // The host takes the hello and only asks for pongs: the joiner gives up.
        TransportPair pair({.delay = 10ms}, 2);
        // A bare pair, because the host's side here is not HostGame but one that never moves the
        // handshake on.
        pair.Connect();
        std::string error;
        std::chrono::microseconds took{0};
        pair.Run(
            [&](net::Transport& link) {
                while (!link.connected()) link.Poll(100);
                PingOnly(link, link.Now() + 60s);
            },
            [&](net::Transport& link) {
                std::chrono::microseconds start = link.Now();
                EXPECT_FALSE(net::JoinGame(link, {"1.0", kData, 0}, error));
                took = link.Now() - start;
                // Closing lets the host's PingOnly see the link go and stop well before its 60 s.
                link.Close();
            });
        EXPECT_EQ(error, "the host did not answer");
        EXPECT_LE(took, kWhole + kSlack);
    }
}

// A stop signal at `at` on the transport's clock.
net::StopSignal SignalAt(net::Transport& link, std::chrono::microseconds at) {
    // No real signal is raised: the waits call this function and stop once it returns something
    // other than 0. It refers to `link`, which must outlive it.
    return [&link, at] { return link.Now() >= at ? SIGTERM : 0; };
}

TEST(Handshake, EveryWaitEndsOnAStopSignalWithinAFrame) {
    constexpr auto kAt = 2s;
    // Slightly more than one frame of about 14.3 ms, so a wait that looks at the signal less than
    // once a frame fails.
    constexpr auto kFrame = 15ms;
    enum class Stops { Host, Joiner };
    struct Case {
        const char* what;
        Stops stops;
        bool connect;
        std::function<void(net::Transport&)> other;  // what the side that is not stopped does
        const char* says;
    } cases[] = {
        {"a host waiting for a player", Stops::Host, false, [](net::Transport& link) { link.Poll(4000); },
         "hosting stopped"},
        {"a host waiting for a hello", Stops::Host, true, [](net::Transport& link) { net::Poll(link, 4000); },
         "hosting stopped"},
        {"a host waiting for a pong", Stops::Host, true,
         [](net::Transport& link) {
             // With the hello sent, the host goes on to time the round trip, and its pings stay
             // unanswered. Poll can return early when one arrives, hence the loop up to 4 s.
             net::Send(link, net::MakeHello("1.0", kData, 0));
             while (link.Now() < 4s) link.Poll(100);
         },
         "hosting stopped"},
        {"a joiner waiting for the host to answer", Stops::Joiner, false, [](net::Transport& link) { link.Poll(4000); },
         "joining stopped"},
        {"a joiner waiting for the start", Stops::Joiner, true, [](net::Transport& link) { link.Poll(4000); },
         "joining stopped"},
    };
    for (const Case& c : cases) {
        TransportPair pair({.delay = 10ms}, 3);
        if (c.connect) pair.Connect();
        std::string error;
        std::chrono::microseconds ended{0};
        auto stopped = [&](net::Transport& link) {
            bool agreed = c.stops == Stops::Host ? !!net::HostGame(link, kHost, error, SignalAt(link, kAt))
                                                 : !!net::JoinGame(link, kHost, error, SignalAt(link, kAt));
            EXPECT_FALSE(agreed) << c.what;
            ended = link.Now();
        };
        // Run takes the host's part first and the joiner's second, so the side to be stopped
        // decides the order.
        if (c.stops == Stops::Host) {
            pair.Run(stopped, c.other);
        } else {
            pair.Run(c.other, stopped);
        }
        EXPECT_EQ(error, c.says) << c.what;
        // An end before kAt would mean that something other than the signal broke off the wait.
        EXPECT_GE(ended, kAt) << c.what;
        EXPECT_LE(ended, kAt + kFrame) << c.what;
    }
}

TEST(Handshake, AJoinerSaysWhyTheHostCouldNotBeHad) {
    // Two of the answers are close: "no answer from the host" means no connection was ever made,
    // "the host did not answer" that one was made but the handshake got nowhere.
    struct Case {
        const char* what;
        bool connect;
        bool hostCloses;
        const char* says;
    } cases[] = {
        {"nobody there", false, false, "no answer from the host"},
        {"the host closes", true, true, "the host closed the connection"},
        {"the host keeps silent", true, false, "the host did not answer"},
    };
    for (const Case& c : cases) {
        TransportPair pair({.delay = 10ms}, 1);
        if (c.connect) {
            pair.Connect();
            // The host has to take the arrival first, so that there is an established connection
            // to close or to keep silent on.
            ASSERT_TRUE(pair.side(TransportPair::kHost).Poll(1000));
            if (c.hostCloses) pair.side(TransportPair::kHost).Close();
        }
        std::string error;
        EXPECT_FALSE(net::JoinGame(pair.side(TransportPair::kJoiner), {"1.0", kData, 0}, error)) << c.what;
        EXPECT_EQ(error, c.says) << c.what;
    }
}

}  // namespace
