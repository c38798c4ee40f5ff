#pragma once
// The room protocol's messages, one layout for UDP datagrams and WebSocket
// messages alike (README.md has the table). Both the server and the game's
// room client read and write them here; nothing read is trusted: a length,
// a family or a code that is not exactly right makes no message at all.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

constexpr uint8_t kMagic0 = 'A';  // every message opens with "AB", then the version and the type
constexpr uint8_t kMagic1 = 'B';
constexpr uint8_t kProtocolVersion = 1;  // a server answers only its own version
constexpr size_t kHeaderSize = 4;        // magic, version, type
constexpr size_t kCookieSize = 8;        // the address check a Hello earns
constexpr size_t kTokenSize = 8;         // a player's secret name for its seat
constexpr size_t kPairKeySize = 8;       // shared by the two players of a room, for their punches
constexpr size_t kCodeLength = 6;        // characters of a room code
constexpr size_t kAddressSize = 19;      // family, 16 address bytes, port
constexpr size_t kHelloSize = 16;        // a Hello is padded to this, more than its Cookie answer
constexpr size_t kMaxPayload = 1200;     // bytes of one relayed game datagram
constexpr size_t kRelayOverhead = kHeaderSize + kTokenSize;
constexpr size_t kMaxMessage = kRelayOverhead + kMaxPayload;  // no message of ours is longer
constexpr size_t kErrorSize = kHeaderSize + 2;                // code and the type it answers
constexpr size_t kMaxStreamChunk = 1024;                      // bytes of a watched duel's stream in one message
constexpr size_t kMaxStreamBytes = 256 << 10;                 // a stream past this is refused: five times a long duel's
constexpr size_t kStreamOverhead = kHeaderSize + kTokenSize + 4 + 1;  // Stream: the token, the offset, the flags
constexpr size_t kWatchSize = kHeaderSize + kCookieSize + kCodeLength + 4;
constexpr size_t kWatchDataOverhead = kHeaderSize + 4 + 1;  // WatchData: the offset and the flags
// A player not heard from this long has vanished: its room closes. Long past what a duel waits
// out, so that a player whose path went dead for a while comes back to its seat.
constexpr int64_t kPlayerSilenceMs = 30'000;

enum class Type : uint8_t {
    // A player to the server.
    Hello = 0x01,
    Create = 0x02,
    Join = 0x03,
    KeepAlive = 0x05,
    Relay = 0x06,
    Leave = 0x07,
    Stream = 0x08,  // the host's duel as it grows, for watchers
    Watch = 0x09,   // a watcher asks for the stream from an offset
    // The server to a player.
    Cookie = 0x81,
    Created = 0x82,
    Joined = 0x83,
    Peer = 0x84,
    KeptAlive = 0x85,
    Relayed = 0x86,
    PeerLeft = 0x87,
    StreamAck = 0x88,
    WatchData = 0x89,
    Error = 0x8F,
    // One player to the other, straight, while punching holes.
    Punch = 0x10,
    PunchAck = 0x11,
};

enum class ErrorCode : uint8_t {
    NoSuchRoom = 1,     // no room has that code (never had, or it expired)
    RoomFull = 2,       // the room already has its two players
    RateLimited = 3,    // too many requests or wrong codes from this address: wait
    StaleCookie = 4,    // the cookie is not this address's, or too old: Hello again
    BadVersion = 5,     // the server speaks another version of the protocol
    ServerFull = 6,     // no room for another room, or this address holds too many
    NotInRoom = 7,      // the token names no seat (the room closed)
    Malformed = 8,      // a known type with the wrong length or fields
    TooLarge = 9,       // a relayed payload over kMaxPayload, or a stream past its bound
    WatchersFull = 10,  // the room, this address or the server has all the watchers it takes
};

// An IP address and port, as numbers; v4 in the first four bytes.
struct Address {
    uint8_t family = 0;  // 4, 6, or 0 for none
    std::array<uint8_t, 16> bytes{};
    uint16_t port = 0;
    // By hand: the browser build's C++ library has no three-way comparison for arrays.
    bool operator==(const Address&) const = default;
    bool operator<(const Address& other) const {
        if (family != other.family) return family < other.family;
        if (bytes != other.bytes) return bytes < other.bytes;
        return port < other.port;
    }
};

// "1.2.3.4:5" or "[::1]:5"; numeric only.
std::optional<Address> ParseAddress(std::string_view text);
std::string ToString(const Address& address);
// The same address without its port: what rates and counts are kept by.
Address HostOf(const Address& address);

using Cookie = std::array<uint8_t, kCookieSize>;
using Token = std::array<uint8_t, kTokenSize>;
using PairKey = std::array<uint8_t, kPairKeySize>;
using Code = std::array<char, kCodeLength>;

// Stream's flags.
constexpr uint8_t kStreamLast = 0x01;  // the stream ends with this message's bytes: the host sends no more
// WatchData's flags.
constexpr uint8_t kWatchComplete = 0x01;  // the stream ends with this message's bytes: no more will come

// What a Peer message tells a player of the other one.
constexpr uint8_t kPeerOnWeb = 0x01;  // the other player is a page: no direct path, relay at once

struct PeerInfo {
    PairKey pairKey{};
    uint8_t seat = 0;   // the receiver's own seat: 0 made the room, 1 joined it
    uint8_t flags = 0;  // kPeer...
    Address publicAddress;
    Address localAddress;
};

// A message read: its type, and the fields that type carries.
struct Message {
    Type type = Type::Hello;
    Cookie cookie{};
    Token token{};
    Code code{};
    Address localAddress;
    PeerInfo peer;
    uint8_t state = 0;  // KeptAlive: 0 waiting for a second player, 1 both there
    ErrorCode error = ErrorCode::Malformed;
    Type about = Type::Hello;          // Error: the type of the message it answers
    uint8_t seat = 0;                  // Punch, PunchAck
    PairKey pairKey{};                 // Punch, PunchAck
    uint32_t offset = 0;               // Stream, Watch, WatchData: where in the stream; StreamAck: its length
    uint16_t watchers = 0;             // StreamAck, KeptAlive: how many watch the room's duel
    uint8_t flags = 0;                 // Stream: kStream...; WatchData: kWatch...
    std::span<const uint8_t> payload;  // Relay, Relayed, Stream, WatchData: into the bytes read
};

// Why a message could not be read.
enum class ReadFault { NotOurs, BadVersion, UnknownType, BadLength };

struct ReadResult {
    std::optional<Message> message;
    ReadFault fault = ReadFault::NotOurs;  // when there is no message
    uint8_t type = 0;                      // the type byte, when there was one
};

// The one reader of the protocol's bytes.
ReadResult ReadMessage(std::span<const uint8_t> bytes);

// The writers, one a type; each gives the whole message.
std::vector<uint8_t> WriteHello();
std::vector<uint8_t> WriteCreate(const Cookie& cookie, const Address& local);
std::vector<uint8_t> WriteJoin(const Cookie& cookie, const Code& code, const Address& local);
std::vector<uint8_t> WriteKeepAlive(const Token& token);
std::vector<uint8_t> WriteRelay(const Token& token, std::span<const uint8_t> payload);
std::vector<uint8_t> WriteLeave(const Token& token);
std::vector<uint8_t> WriteStream(const Token& token, uint32_t offset, uint8_t flags, std::span<const uint8_t> payload);
std::vector<uint8_t> WriteWatch(const Cookie& cookie, const Code& code, uint32_t offset);
std::vector<uint8_t> WriteStreamAck(uint32_t length, uint16_t watchers);
std::vector<uint8_t> WriteWatchData(uint32_t offset, uint8_t flags, std::span<const uint8_t> payload);
std::vector<uint8_t> WriteCookie(const Cookie& cookie);
std::vector<uint8_t> WriteCreated(const Code& code, const Token& token);
std::vector<uint8_t> WriteJoined(const Code& code, const Token& token);
std::vector<uint8_t> WritePeer(const PeerInfo& peer);
std::vector<uint8_t> WriteKeptAlive(uint8_t state, uint16_t watchers);
std::vector<uint8_t> WriteRelayed(std::span<const uint8_t> payload);
std::vector<uint8_t> WritePeerLeft();
std::vector<uint8_t> WriteError(ErrorCode error, uint8_t about);
std::vector<uint8_t> WritePunch(Type type, const PairKey& pairKey, uint8_t seat);

// The header of a message of `type`, written into its first kHeaderSize bytes.
void WriteHeader(std::span<uint8_t> into, Type type);

}  // namespace server
