/*
 * Meets the other player through a room server and returns the transport the game then plays over,
 * with the room protocol and ENet sharing one UDP socket. A guest object sorts what arrives
 * between the two and adds the room client's messages and the watchers' stream to what goes out.
 * The meeting loop polls the inner transport, which drives the guest, until the room client is
 * connected or the wait ends in an error. ENet events that come meanwhile are kept and handed out
 * first. The guest is shared between the transport and, if asked for, the caller's watchers
 * handle.
 */
#include "net/room_meeting.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

#include "net/enet_transport.h"
#include "server/room_client.h"
#include "server/room_code.h"
#include "server/stream_sender.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMeetSliceMilliseconds = 20;  // how often the wait looks at the room and the stop signals

// A player the server has not heard from for a while, the path dead, keeps its seat and relay.
static_assert(server::kPlayerSilenceMs > int64_t{kSilenceMilliseconds} + server::kKeepAliveMs,
              "the room server forgets a silent player before the duel gives up on it");

int64_t NowMs(Clock::time_point epoch) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count();
}

// The room protocol on the game's socket, and the host's stream for watchers beside it.
class RoomGuest : public SocketGuest, public RoomWatchers {
public:
    // The client is built from the parameters, not from server_ and overWebSocket_: those are
    // declared after client_ and so are not yet initialised here. It has an empty local address
    // until Start replaces it.
    RoomGuest(const server::Address& server, bool overWebSocket, bool relayOnly)
        : client_(overWebSocket, server, server::Address{}),
          server_(server),
          overWebSocket_(overWebSocket),
          relayOnly_(relayOnly) {}

    server::RoomClient& client() { return client_; }
    int64_t now() const { return NowMs(epoch_); }
    bool heard() const { return heard_; }  // the server has answered
    void Start(const server::Address& local, const std::optional<server::Code>& code) {
        // A fresh client, as the local address can be worked out only once the socket has its
        // port. The clock is not restarted: now() still counts from the guest's construction.
        client_ = server::RoomClient(overWebSocket_, server_, local);
        if (code) {
            client_.Join(*code, now());
        } else {
            client_.Create(now());
        }
    }

    // Returns the bytes ENet is to have, or nothing when the datagram was used up here. What is
    // not a room message passes through unchanged; one that fails to read for another reason is
    // dropped.
    std::optional<std::span<const uint8_t>> Arrived(const server::Address& from,
                                                    std::span<const uint8_t> bytes) override {
        server::ReadResult read = server::ReadMessage(bytes);
        if (!read.message && read.fault == server::ReadFault::NotOurs) return bytes;  // ENet's
        if (!read.message) return std::nullopt;
        // Over the WebSocket the room client takes all it is given for the server's: only the server's is.
        if (overWebSocket_ && from != server_) return std::nullopt;
        if (from == server_) heard_ = true;
        // Before the room client sees it, so that a refusal of the stream alone is not handed to
        // the client as an error of the room.
        if (from == server_ && StreamAnswer(*read.message)) return std::nullopt;
        bool punch = read.message->type == server::Type::Punch || read.message->type == server::Type::PunchAck;
        if (punch && relayOnly_) return std::nullopt;  // no direct path is ever taken
        return client_.Receive(from, bytes, now());
    }

    std::vector<server::Outgoing> Due() override {
        std::vector<server::Outgoing> due = client_.Poll(now());
        // Read after Poll, which may have moved the client on.
        server::ClientState state = client_.state();
        bool seated = state == server::ClientState::Waiting || state == server::ClientState::Punching ||
                      state == server::ClientState::Connected;
        // The other player may leave first: the server still takes the rest of the stream for a while.
        bool streams = seated || state == server::ClientState::PeerLeft;
        if (streams && !streamRefused_) {
            for (std::vector<uint8_t>& chunk : stream_.Due(client_.token(), now())) {
                due.push_back(server::Outgoing{true, server_, std::move(chunk)});
            }
        }
        // Leave() only sets the flag; the message goes out at the next sending, and only while a
        // seat is held.
        if (leaving_ && seated) due.push_back(client_.Leave());
        return due;
    }

    // RoomWatchers
    void Send(std::span<const uint8_t> bytes) override {
        // The flag makes the message below appear once, however many more bytes come, and stops
        // Due from sending chunks.
        if (stream_.Append(bytes) || streamRefused_) return;
        streamRefused_ = true;
        std::fprintf(stderr, "airbrawl: the duel is too long to stream to watchers; they see no more of it\n");
    }
    // The host hears it with each acknowledgement of its stream, both players with each KeptAlive.
    uint16_t watching() const override { return stream_.size() ? stream_.watchers() : client_.watching(); }
    void Finish() override { stream_.Finish(); }
    // A refused stream counts as delivered, since no more of it will be sent and waiting for the
    // rest would not end.
    bool delivered() const override { return streamRefused_ || stream_.delivered(); }
    // The room closes at once for the server, instead of after its silence limit.
    void Leave() { leaving_ = true; }

    GuestRoute Route() const override {
        if (client_.state() != server::ClientState::Connected) return {};
        if (client_.path() == server::RoomPath::Direct) return {GuestRoute::Kind::Direct, client_.directAddress()};
        return {GuestRoute::Kind::Relayed, {}};
    }

    server::Outgoing Wrap(std::span<const uint8_t> datagram) const override {
        return server::Outgoing{true, server_, server::WriteRelay(client_.token(), datagram)};
    }

private:
    // The server's answers to the stream: true when `m` was one.
    bool StreamAnswer(const server::Message& m) {
        if (m.type == server::Type::StreamAck) {
            stream_.Acknowledged(m.offset, m.watchers, now());
            return true;
        }
        // Errors about anything but the stream are left to the room client.
        if (m.type != server::Type::Error || m.about != server::Type::Stream) return false;
        if (!streamRefused_) {
            std::fprintf(stderr, "airbrawl: the room server takes no more of the duel for watchers: %s\n",
                         server::RefusalText(m.error).c_str());
        }
        streamRefused_ = true;
        return true;
    }

    Clock::time_point epoch_ = Clock::now();
    server::RoomClient client_;
    server::StreamSender stream_;
    bool streamRefused_ = false;
    server::Address server_;
    bool overWebSocket_;
    bool relayOnly_;
    bool leaving_ = false;
    bool heard_ = false;
};

// The events ENet gave while the room was still being met, handed out first.
class RoomTransport : public ForwardingTransport {
public:
    RoomTransport(std::unique_ptr<Transport> inner, std::shared_ptr<RoomGuest> guest)
        : ForwardingTransport(std::move(inner)), guest_(std::move(guest)) {}
    // This also runs when the meeting gives up halfway: each early return there destroys the
    // transport, so a seat already taken is given back.
    ~RoomTransport() override { Close(); }

    void Keep(TransportEvent event) { early_.push_back(std::move(event)); }
    using ForwardingTransport::inner;

    std::optional<TransportEvent> Poll(uint32_t milliseconds) override {
        // Kept events come out in order of arrival and without waiting: with two kept, the first
        // two calls return at once whatever `milliseconds` says, and the third polls the socket.
        if (early_.empty()) return inner().Poll(milliseconds);
        TransportEvent event = std::move(early_.front());
        early_.pop_front();
        return event;
    }
    void Close() override {
        inner().Close();
        // Must come before the Poll below, whose sending round picks the flag up.
        guest_->Leave();
        inner().Poll(0);  // puts the goodbye on its way
    }

private:
    std::shared_ptr<RoomGuest> guest_;
    std::deque<TransportEvent> early_;
};

std::string WhyNoRoom(const server::RoomClient& client) {
    switch (client.fault()) {
        case server::ClientFault::NoAnswer:
            return "the room server did not answer";
        case server::ClientFault::Refused:
            return "the room server refused: " + server::RefusalText(client.refusal());
        case server::ClientFault::RoomClosed:
        case server::ClientFault::None:
            break;
    }
    return "the room has closed";
}

}  // namespace

std::unique_ptr<Transport> MeetOnSharedSocket(const RoomOptions& options, const MeetingSide& side,
                                              std::vector<uint8_t> refusal, std::string& path, std::string& error,
                                              std::shared_ptr<RoomWatchers>* watchers) {
    std::optional<server::Code> code;
    // Checked before a socket is opened. A host leaves `code` empty, which makes Start create a
    // room instead of joining one.
    if (!options.hosting && !(code = server::ParseCode(options.code))) {
        error = "\"" + options.code + "\" is not a room code";
        return nullptr;
    }
    auto guest = std::make_shared<RoomGuest>(side.server, side.overWebSocket, options.relay);
    uint16_t port = 0;
    std::unique_ptr<Transport> shared = OverSharedUdp(options.hosting, guest, std::move(refusal), port, error);
    if (!shared) return nullptr;
    if (side.opened) side.opened(port);
    // Only now is `port` filled in, and the local address depends on it.
    guest->Start(side.localAddress ? side.localAddress(port) : server::Address{}, code);
    auto room = std::make_unique<RoomTransport>(std::move(shared), guest);
    bool told = false;
    for (;;) {
        // The one call in this loop that moves the room client on; the checks below look at what
        // it changed.
        if (std::optional<TransportEvent> early = room->inner().Poll(kMeetSliceMilliseconds)) room->Keep(*early);
        const server::RoomClient& client = guest->client();
        if (client.state() == server::ClientState::Failed || client.state() == server::ClientState::PeerLeft) {
            error =
                client.state() == server::ClientState::PeerLeft ? "the other player left the room" : WhyNoRoom(client);
            return nullptr;
        }
        // Compares by the order of the states; the failed ones have returned above. Standing
        // before the Connected check, it still tells the code when one slice takes the client from
        // no seat straight to Connected.
        if (options.hosting && !told && client.state() >= server::ClientState::Waiting) {
            if (side.roomMade) side.roomMade(server::ToString(client.code()));
            told = true;
        }
        if (client.state() == server::ClientState::Connected) break;
        // Applies until the server's first readable message, whatever it says. With firstAnswerMs
        // at 3000, the wait ends at the first check from 3000 ms on, about one 20 ms slice later
        // at most.
        if (side.unanswered && !guest->heard() && guest->now() >= side.firstAnswerMs) {
            side.unanswered();
            error = "the room server did not answer";
            return nullptr;
        }
        if (side.lost) {
            if (std::string why = side.lost(); !why.empty()) {
                error = why;
                return nullptr;
            }
        }
        if (options.stopSignal && options.stopSignal() != 0) {
            error = "stopped while waiting for the other player";
            return nullptr;
        }
    }
    path = guest->client().path() == server::RoomPath::Direct ? "direct" : "relayed";
    const char* by = side.overWebSocket ? " through the room server's WebSocket" : "";
    std::fprintf(stderr, "airbrawl: connected to the other player, %s%s\n", path.c_str(), by);
    // Shares ownership, so the caller's handle stays valid even after the transport is destroyed.
    if (watchers) *watchers = guest;
    return room;
}

}  // namespace net
