#include "net/handshake.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace net {

namespace {

constexpr int kPings = 5;  // round trips timed; the middle one counts
// From the connection to the start, for all of it: a hello, five timed round trips and the start,
// one after another, which at a 300 ms round trip with a few losses (ENet's resends back off from
// half a second) take 3 to 6 s.
constexpr uint32_t kHandshakeMilliseconds = 10000;
constexpr uint32_t kReachMilliseconds = 5000;       // for the host to answer the connection
constexpr uint32_t kPollMilliseconds = 10;          // a stop signal is seen within a frame
constexpr uint64_t kFramePairMicroseconds = 28535;  // two frames of 1/70.086 s
constexpr uint64_t kMostChosenDelay = 2;            // frames: past it, guessing the other side costs less
constexpr int kStartCopies = 2;                     // unreliable, before the reliable start

using Deadline = std::chrono::microseconds;  // on the transport's clock
Deadline After(const Transport& link, uint32_t milliseconds) {
    return link.Now() + std::chrono::milliseconds(milliseconds);
}

// What a side waits with: its own options, and the player's wish to stop.
struct Waits {
    const HandshakeOptions& options;
    const StopSignal& stopSignal;
};

bool Stopped(const Waits& waits) { return waits.stopSignal && waits.stopSignal() != 0; }

// The next message from the partner before `deadline`; nullopt when it left, kept silent or
// the player stopped the program.
std::optional<Message> Await(Transport& link, Deadline deadline, const Waits& waits) {
    while (link.connected() && link.Now() < deadline && !Stopped(waits)) {
        std::optional<LinkEvent> event = Poll(link, kPollMilliseconds);
        if (event && event->kind == LinkEvent::Kind::Message) return event->message;
    }
    return std::nullopt;
}

std::optional<Refusal> Check(const Hello& hello, const HandshakeOptions& options) {
    if (hello.version != options.version) return Refusal::Version;
    if (hello.dataHash != options.dataHash) return Refusal::Data;
    if (hello.build != options.build) return Refusal::Build;
    return std::nullopt;
}

// The middle of kPings round trips; nullopt when a pong did not come.
std::optional<uint32_t> TimeRoundTrip(Transport& link, Deadline deadline, const Waits& waits) {
    std::vector<uint32_t> trips;
    for (uint32_t sequence = 0; sequence < kPings; sequence++) {
        std::chrono::microseconds sent = link.Now();
        Send(link, MakePing(sequence, false));
        std::optional<Message> answer;
        do {
            answer = Await(link, deadline, waits);
        } while (answer &&
                 !(answer->kind == Message::Kind::Ping && answer->ping.answer && answer->ping.sequence == sequence));
        if (!answer) return std::nullopt;
        trips.push_back(static_cast<uint32_t>((link.Now() - sent).count()));
    }
    std::sort(trips.begin(), trips.end());
    return trips[kPings / 2];
}

// One joining side from its hello to the start; nullopt when it was refused or went away.
std::optional<Agreement> Welcome(Transport& link, const Waits& waits) {
    const HandshakeOptions& options = waits.options;
    Deadline deadline = After(link, kHandshakeMilliseconds);
    std::optional<Message> hello = Await(link, deadline, waits);
    if (!hello || hello->kind != Message::Kind::Hello) return std::nullopt;
    if (std::optional<Refusal> why = Check(hello->hello, options)) {
        std::fprintf(stderr, "airbrawl: refused a player: %s\n", RefusalText(*why));
        Refuse(link, *why);
        return std::nullopt;
    }
    std::optional<uint32_t> trip = TimeRoundTrip(link, deadline, waits);
    if (!trip) return std::nullopt;
    Agreement agreement{0, options.inputDelay, *trip};
    if (!agreement.delay) agreement.delay = hello->hello.wantedDelay;
    if (!agreement.delay) agreement.delay = DelayForRoundTrip(*trip);
    // Copies go first, each in a datagram of its own (ENet holds an unreliable one sent after a
    // reliable one until that arrives): a lost start alone would begin the joiner a resend, a
    // round trip, late, past what the host may guess, and the host's first frames would wait.
    Message start = MakeStart(agreement.delay, *trip);
    for (int copy = 0; copy < kStartCopies; copy++) {
        SendUnreliable(link, start);
        link.Flush();
    }
    Send(link, start);
    link.Lock();
    return agreement;
}

}  // namespace

uint8_t DelayForRoundTrip(uint32_t roundTripMicroseconds) {
    uint64_t oneWayFrames = roundTripMicroseconds / kFramePairMicroseconds;
    return static_cast<uint8_t>(std::min<uint64_t>(oneWayFrames, kMostChosenDelay));
}

std::optional<Agreement> HostGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal) {
    Waits waits{options, stopSignal};
    while (!Stopped(waits)) {
        std::optional<LinkEvent> event = Poll(link, kPollMilliseconds);
        if (!event || event->kind != LinkEvent::Kind::Connected) continue;
        if (std::optional<Agreement> agreement = Welcome(link, waits)) return agreement;
        link.Drop();
    }
    error = "hosting stopped";
    return std::nullopt;
}

std::optional<Agreement> JoinGame(Transport& link, const HandshakeOptions& options, std::string& error,
                                  const StopSignal& stopSignal) {
    Waits waits{options, stopSignal};
    Deadline reach = After(link, kReachMilliseconds);
    while (!link.connected() && link.Now() < reach && !Stopped(waits)) {
        // A host that has its players may say so before the connection proper.
        std::optional<LinkEvent> event = Poll(link, kPollMilliseconds);
        if (event && event->kind == LinkEvent::Kind::Message && event->message.kind == Message::Kind::Refuse) {
            error = std::string("the host refused: ") + RefusalText(event->message.refuse.why);
            return std::nullopt;
        }
    }
    if (Stopped(waits)) {
        error = "joining stopped";
        return std::nullopt;
    }
    if (!link.connected()) {
        error = "no answer from the host";
        return std::nullopt;
    }
    Send(link, MakeHello(options.version, options.dataHash, options.inputDelay, options.build));
    Deadline deadline = After(link, kHandshakeMilliseconds);
    for (;;) {
        std::optional<Message> message = Await(link, deadline, waits);
        if (!message) {
            if (Stopped(waits)) {
                error = "joining stopped";
            } else {
                error = link.connected() ? "the host did not answer" : "the host closed the connection";
            }
            return std::nullopt;
        }
        if (message->kind == Message::Kind::Ping && !message->ping.answer) {
            Send(link, MakePing(message->ping.sequence, true));
        }
        if (message->kind == Message::Kind::Refuse) {
            error = std::string("the host refused: ") + RefusalText(message->refuse.why);
            return std::nullopt;
        }
        if (message->kind == Message::Kind::Start) {
            return Agreement{1, message->start.delay, message->start.roundTripMicroseconds};
        }
    }
}

}  // namespace net
