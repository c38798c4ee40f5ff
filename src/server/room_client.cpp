/*
 * Runs one player's side of a room session as a state machine, with the clock and the traffic
 * supplied by the caller. Create or Join starts it, Receive moves it on as the server or the other
 * player answers, and Poll applies the timeouts, so Poll must be called regularly even when
 * nothing arrives. Messages other than those from Wrap and Leave wait in due_ until the next Poll.
 * Over UDP the course is Hello, cookie, request, waiting, punching, then a direct or relayed path;
 * a WebSocket skips the Hello and the punching.
 */
#include "server/room_client.h"

#include <algorithm>

namespace server {

namespace {

constexpr size_t kMaxHeardFrom = 4;  // addresses of the other player kept from its punches

}  // namespace

RoomClient::RoomClient(bool overWebSocket, const Address& server, const Address& local)
    : web_(overWebSocket), server_(server), local_(overWebSocket ? Address{} : local) {}

// Built afresh from the current state for each send, so a retry carries the latest cookie.
std::vector<uint8_t> RoomClient::Request() const {
    if (state_ == ClientState::Greeting) return WriteHello();
    return joining_ ? WriteJoin(cookie_, code_, local_) : WriteCreate(cookie_, local_);
}

// tries_ is left alone here, so the Hello and the request after it share one allowance of tries.
void RoomClient::Send(int64_t nowMs) {
    due_.push_back(ToServer(Request()));
    nextSendMs_ = nowMs + kRequestRetryMs;
}

void RoomClient::Create(int64_t nowMs) {
    joining_ = false;
    tries_ = 0;
    state_ = web_ ? ClientState::Requesting : ClientState::Greeting;  // TCP has checked the page's address
    Send(nowMs);
}

void RoomClient::Join(const Code& code, int64_t nowMs) {
    code_ = code;
    joining_ = true;
    tries_ = 0;
    state_ = web_ ? ClientState::Requesting : ClientState::Greeting;
    Send(nowMs);
}

void RoomClient::Fail(ClientFault fault, ErrorCode refusal) {
    state_ = ClientState::Failed;
    fault_ = fault;
    refusal_ = refusal;
}

void RoomClient::FromServer(const Message& m, int64_t nowMs) {
    switch (m.type) {
        case Type::Cookie:
            if (state_ != ClientState::Greeting) return;
            cookie_ = m.cookie;
            state_ = ClientState::Requesting;
            return Send(nowMs);
        case Type::Created:
        case Type::Joined:
            // A retry can bring the same answer twice; the second must not throw a punching or
            // connected client back to Waiting.
            if (state_ != ClientState::Requesting) return;
            code_ = m.code;
            token_ = m.token;
            state_ = ClientState::Waiting;
            nextKeepAliveMs_ = nowMs + kKeepAliveMs;
            return;
        case Type::Peer:
            if (state_ != ClientState::Waiting) return;
            peer_ = m.peer;
            // Punching needs a UDP socket at both ends, so one player on a page is enough to send
            // both to the relay.
            if (web_ || (peer_.flags & kPeerOnWeb)) {
                state_ = ClientState::Connected;
                path_ = RoomPath::Relayed;
                return;
            }
            state_ = ClientState::Punching;
            // The next Poll punches at once, and the deadline counts from here: a Peer at 10000 ms
            // means the relay at 11500 if no answer comes.
            punchStartMs_ = nextPunchMs_ = nowMs;
            return;
        case Type::KeptAlive:
            watching_ = m.watchers;
            return;
        case Type::PeerLeft:
            if (state_ == ClientState::Punching || state_ == ClientState::Connected) state_ = ClientState::PeerLeft;
            return;
        case Type::Error:
            // Back to the Hello for a new cookie; joining_ and code_ are kept, so the same request
            // follows it.
            if (m.error == ErrorCode::StaleCookie && state_ == ClientState::Requesting) {
                state_ = ClientState::Greeting;
                return Send(nowMs);
            }
            if (state_ == ClientState::Requesting) return Fail(ClientFault::Refused, m.error);
            // Idle and Failed are left out so that a late error cannot revive a finished session
            // or overwrite its first fault.
            if (m.error == ErrorCode::NotInRoom && state_ != ClientState::Idle && state_ != ClientState::Failed) {
                return Fail(ClientFault::RoomClosed, m.error);
            }
            return;
        default:
            return;
    }
}

bool RoomClient::KnownPeerAddress(const Address& from) const {
    if (state_ != ClientState::Punching && state_ != ClientState::Connected) return false;
    if (from == peer_.publicAddress || (peer_.localAddress.family && from == peer_.localAddress)) return true;
    return std::find(heardFrom_.begin(), heardFrom_.end(), from) != heardFrom_.end();
}

// A punch or its answer; false when it is not one of the other player's.
bool RoomClient::FromPeer(const Address& from, const Message& m) {
    if (state_ != ClientState::Punching && state_ != ClientState::Connected) return false;
    // The server puts the receiver's own seat in peer_.seat, so a genuine punch carries the pair's
    // key and the other seat number.
    if (m.pairKey != peer_.pairKey || m.seat == peer_.seat) return false;
    if (std::find(heardFrom_.begin(), heardFrom_.end(), from) == heardFrom_.end() &&
        heardFrom_.size() < kMaxHeardFrom) {
        heardFrom_.push_back(from);
    }
    // Punches are answered even once Connected, as the other side may still be waiting for its
    // answer. An answer proves the way works in both directions, so the first one fixes direct_;
    // after the relay is taken, a late one changes nothing.
    if (m.type == Type::Punch) {
        due_.push_back(Outgoing{false, from, WritePunch(Type::PunchAck, peer_.pairKey, peer_.seat)});
    } else if (state_ == ClientState::Punching) {
        state_ = ClientState::Connected;
        path_ = RoomPath::Direct;
        direct_ = from;
    }
    return true;
}

std::optional<std::span<const uint8_t>> RoomClient::Receive(const Address& from, std::span<const uint8_t> bytes,
                                                            int64_t nowMs) {
    ReadResult read = ReadMessage(bytes);
    bool fromServer = web_ || from == server_;
    if (fromServer) {
        if (!read.message) return std::nullopt;
        if (read.message->type == Type::Relayed) {
            // Relayed data is taken while still Punching, because the other side may reach its
            // deadline and use the relay first.
            if (state_ != ClientState::Connected && state_ != ClientState::Punching) return std::nullopt;
            return read.message->payload;
        }
        FromServer(*read.message, nowMs);
        return std::nullopt;
    }
    if (read.message && (read.message->type == Type::Punch || read.message->type == Type::PunchAck) &&
        FromPeer(from, *read.message)) {
        return std::nullopt;
    }
    // Anything else from the other player is its game's own datagram, sent straight.
    if (KnownPeerAddress(from)) return bytes;
    return std::nullopt;
}

std::vector<Outgoing> RoomClient::Poll(int64_t nowMs) {
    bool requesting = state_ == ClientState::Greeting || state_ == ClientState::Requesting;
    if (requesting && nowMs >= nextSendMs_) {
        // With no answer at all, the first send at 0 ms is followed by eleven retries up to 2750,
        // and the twelfth count at 3000 fails.
        if (++tries_ >= kRequestTries) {
            Fail(ClientFault::NoAnswer);
        } else {
            Send(nowMs);
        }
    }
    bool inRoom = state_ == ClientState::Waiting || state_ == ClientState::Punching || state_ == ClientState::Connected;
    // Keep-alives go on over a direct path too, since the server closes a room when one of its
    // seats falls silent.
    if (inRoom && nowMs >= nextKeepAliveMs_) {
        due_.push_back(ToServer(WriteKeepAlive(token_)));
        nextKeepAliveMs_ = nowMs + kKeepAliveMs;
    }
    // Tested before the punches below, so the Poll that gives up sends no more of them.
    if (state_ == ClientState::Punching && nowMs - punchStartMs_ >= kDirectDeadlineMs) {
        state_ = ClientState::Connected;
        path_ = RoomPath::Relayed;
    }
    if (state_ == ClientState::Punching && nowMs >= nextPunchMs_) {
        std::vector<uint8_t> punch = WritePunch(Type::Punch, peer_.pairKey, peer_.seat);
        due_.push_back(Outgoing{false, peer_.publicAddress, punch});
        // A player with no router between has the same address twice, and one punch is enough.
        if (peer_.localAddress.family && peer_.localAddress != peer_.publicAddress) {
            due_.push_back(Outgoing{false, peer_.localAddress, punch});
        }
        nextPunchMs_ = nowMs + kPunchEveryMs;
    }
    std::vector<Outgoing> out;
    out.swap(due_);
    return out;
}

// Every path but Direct goes through the server, which knows the seat by token_.
Outgoing RoomClient::Wrap(std::span<const uint8_t> payload) const {
    if (path_ == RoomPath::Direct)
        return Outgoing{false, direct_, std::vector<uint8_t>(payload.begin(), payload.end())};
    return ToServer(WriteRelay(token_, payload));
}

// Handed back rather than queued, so the caller can send it without another Poll.
Outgoing RoomClient::Leave() {
    state_ = ClientState::Idle;
    path_ = RoomPath::None;
    return ToServer(WriteLeave(token_));
}

// The switch has no default, so a compiler can warn of an ErrorCode without words; the last return
// covers values outside the list.
std::string RefusalText(ErrorCode code) {
    switch (code) {
        case ErrorCode::NoSuchRoom:
            return "no room has that code (a wrong code, or the room has expired)";
        case ErrorCode::RoomFull:
            return "the room already has two players";
        case ErrorCode::RateLimited:
            return "the server asks to wait a little before trying again";
        case ErrorCode::StaleCookie:
            return "the server did not recognise this address";
        case ErrorCode::BadVersion:
            return "the server speaks another version of the room protocol";
        case ErrorCode::ServerFull:
            return "the server has no room for another room";
        case ErrorCode::NotInRoom:
            return "the room has closed";
        case ErrorCode::Malformed:
            return "the server could not read the request";
        case ErrorCode::TooLarge:
            return "a datagram was too large for the relay, or the duel's stream past its bound";
        case ErrorCode::WatchersFull:
            return "the server takes no more watchers (for this room, this address or in all)";
    }
    return "the server refused";
}

}  // namespace server
