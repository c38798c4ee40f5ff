#include "net/handshake.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace net {

namespace {

constexpr int kPings = 5;                       // round trips timed; the middle one counts
constexpr uint32_t kAnswerMilliseconds = 5000;  // for a hello, a pong or the start
constexpr uint32_t kReachMilliseconds = 5000;   // for the host to answer the connection
constexpr uint32_t kPollMilliseconds = 100;
constexpr uint64_t kFramePairMicroseconds = 28535;  // two frames of 1/70.086 s

using Deadline = std::chrono::microseconds;  // on the transport's clock
Deadline After(const Transport& link, uint32_t milliseconds) {
    return link.Now() + std::chrono::milliseconds(milliseconds);
}

// The next message from the partner before `deadline`; nullopt when it left or kept silent.
std::optional<Message> Await(Transport& link, Deadline deadline) {
    while (link.connected() && link.Now() < deadline) {
        std::optional<LinkEvent> event = Poll(link, kPollMilliseconds);
        if (event && event->kind == LinkEvent::Kind::Message) return event->message;
    }
    return std::nullopt;
}

std::optional<Refusal> Check(const Hello& hello, const HandshakeOptions& options) {
    if (hello.version != options.version) return Refusal::Version;
    if (hello.dataHash != options.dataHash) return Refusal::Data;
    return std::nullopt;
}

// The middle of kPings round trips; nullopt when a pong did not come.
std::optional<uint32_t> TimeRoundTrip(Transport& link) {
    std::vector<uint32_t> trips;
    for (uint32_t sequence = 0; sequence < kPings; sequence++) {
        std::chrono::microseconds sent = link.Now();
        Send(link, MakePing(sequence, false));
        std::optional<Message> answer;
        do {
            answer = Await(link, After(link, kAnswerMilliseconds));
        } while (answer &&
                 !(answer->kind == Message::Kind::Ping && answer->ping.answer && answer->ping.sequence == sequence));
        if (!answer) return std::nullopt;
        trips.push_back(static_cast<uint32_t>((link.Now() - sent).count()));
    }
    std::sort(trips.begin(), trips.end());
    return trips[kPings / 2];
}

// One joining side from its hello to the start; nullopt when it was refused or went away.
std::optional<Agreement> Welcome(Transport& link, const HandshakeOptions& options) {
    std::optional<Message> hello = Await(link, After(link, kAnswerMilliseconds));
    if (!hello || hello->kind != Message::Kind::Hello) return std::nullopt;
    if (std::optional<Refusal> why = Check(hello->hello, options)) {
        std::fprintf(stderr, "airbrawl: refused a player: %s\n", RefusalText(*why));
        Refuse(link, *why);
        return std::nullopt;
    }
    std::optional<uint32_t> trip = TimeRoundTrip(link);
    if (!trip) return std::nullopt;
    Agreement agreement{0, options.inputDelay, *trip};
    if (!agreement.delay) agreement.delay = hello->hello.wantedDelay;
    if (!agreement.delay) agreement.delay = DelayForRoundTrip(*trip);
    Send(link, MakeStart(agreement.delay, *trip));
    link.Lock();
    return agreement;
}

}  // namespace

uint8_t DelayForRoundTrip(uint32_t roundTripMicroseconds) {
    uint64_t pairs = (roundTripMicroseconds + kFramePairMicroseconds - 1) / kFramePairMicroseconds;
    return static_cast<uint8_t>(std::min<uint64_t>(1 + pairs, kMaxInputDelay));
}

std::optional<Agreement> HostGame(Transport& link, const HandshakeOptions& options, std::string& error) {
    for (;;) {
        std::optional<LinkEvent> event = Poll(link, kPollMilliseconds);
        if (!event || event->kind != LinkEvent::Kind::Connected) continue;
        if (std::optional<Agreement> agreement = Welcome(link, options)) return agreement;
        link.Drop();
    }
    error = "hosting stopped";
    return std::nullopt;
}

std::optional<Agreement> JoinGame(Transport& link, const HandshakeOptions& options, std::string& error) {
    Deadline reach = After(link, kReachMilliseconds);
    while (!link.connected() && link.Now() < reach) Poll(link, kPollMilliseconds);
    if (!link.connected()) {
        error = "no answer from the host";
        return std::nullopt;
    }
    Send(link, MakeHello(options.version, options.dataHash, options.inputDelay));
    for (;;) {
        std::optional<Message> message = Await(link, After(link, kAnswerMilliseconds));
        if (!message) {
            error = link.connected() ? "the host did not answer" : "the host closed the connection";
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
