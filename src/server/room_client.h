#pragma once
// The player's side of the room protocol, without a socket of its own: the
// game's transport hands it what arrives and sends what it gives, on the same
// UDP socket the duel then uses (so the holes punched are that socket's) or on
// the page's WebSocket. It asks for a room or joins one, learns the other
// player's addresses, punches towards both at once and, when no answer comes
// within kDirectDeadlineMs, takes the relay.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/protocol.h"

namespace server {

constexpr int64_t kRequestRetryMs = 250;     // a request unanswered this long is sent again
constexpr int kRequestTries = 12;            // then the server has not answered (3 s)
constexpr int64_t kKeepAliveMs = 2000;       // to the server, well within its silence limit
constexpr int64_t kPunchEveryMs = 100;       // punches to each of the other player's addresses
constexpr int64_t kDirectDeadlineMs = 1500;  // no direct answer by then: the relay

enum class ClientState {
    Idle,
    Greeting,    // a Hello out, for the cookie
    Requesting,  // Create or Join out
    Waiting,     // in a room: the room's maker waits for the other player, the joiner for the Peer
    Punching,    // both known, holes being punched
    Connected,   // a path is taken: path() says which
    PeerLeft,    // the other player left or vanished
    Failed,      // fault() says why
};

enum class RoomPath { None, Direct, Relayed };

enum class ClientFault { None, NoAnswer, Refused, RoomClosed };

// A datagram or message to send: to the server (its UDP address, or the WebSocket) or to `to`.
struct Outgoing {
    bool toServer = true;
    Address to;
    std::vector<uint8_t> bytes;
};

class RoomClient {
public:
    // `overWebSocket`: every message goes to the server on the page's connection, and the relay at once.
    // `local`: the address this side's socket is bound to as the player's own machine sees it.
    RoomClient(bool overWebSocket, const Address& server, const Address& local);

    void Create(int64_t nowMs);
    void Join(const Code& code, int64_t nowMs);
    // Something arrived from `from` (over a WebSocket: from the server whatever `from` is). Returns the
    // other player's game datagram it carries, relayed or straight, as a view into `bytes`.
    std::optional<std::span<const uint8_t>> Receive(const Address& from, std::span<const uint8_t> bytes, int64_t nowMs);
    // What is due by now: retries, punches, keep-alives, answers to punches; and the path, when its time comes.
    std::vector<Outgoing> Poll(int64_t nowMs);
    // A game datagram for the other player by the path taken (straight, or through the relay).
    Outgoing Wrap(std::span<const uint8_t> payload) const;
    // The goodbye to the server; the client is Idle after it.
    Outgoing Leave();

    ClientState state() const { return state_; }
    RoomPath path() const { return path_; }
    ClientFault fault() const { return fault_; }
    ErrorCode refusal() const { return refusal_; }  // when fault() is Refused
    const Code& code() const { return code_; }
    const Token& token() const { return token_; }  // this side's seat, as Relay and KeepAlive carry it
    const PeerInfo& peer() const { return peer_; }
    const Address& directAddress() const { return direct_; }
    uint16_t watching() const { return watching_; }  // the room's watchers, as the last KeptAlive said

private:
    Outgoing ToServer(std::vector<uint8_t> bytes) const { return Outgoing{true, server_, std::move(bytes)}; }
    std::vector<uint8_t> Request() const;
    void Send(int64_t nowMs);
    void Fail(ClientFault fault, ErrorCode refusal = ErrorCode::Malformed);
    void FromServer(const Message& m, int64_t nowMs);
    bool FromPeer(const Address& from, const Message& m);
    bool KnownPeerAddress(const Address& from) const;

    bool web_;
    Address server_, local_;
    ClientState state_ = ClientState::Idle;
    RoomPath path_ = RoomPath::None;
    ClientFault fault_ = ClientFault::None;
    ErrorCode refusal_ = ErrorCode::Malformed;
    bool joining_ = false;
    Cookie cookie_{};
    Token token_{};
    Code code_{};
    PeerInfo peer_;
    Address direct_;
    std::vector<Address> heardFrom_;  // where valid punches came from: the peer as its router shows it
    std::vector<Outgoing> due_;
    int tries_ = 0;
    uint16_t watching_ = 0;
    int64_t nextSendMs_ = 0, nextKeepAliveMs_ = 0, nextPunchMs_ = 0, punchStartMs_ = 0;
};

// What a refusal says to a player, in the game's words.
std::string RefusalText(ErrorCode code);

}  // namespace server
