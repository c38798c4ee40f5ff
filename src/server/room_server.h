#pragma once
// The server's whole logic without a socket: rooms, the rendezvous, the
// relay, the limits and the counts. The program hands it each datagram and
// WebSocket message with the time, and it answers through `ServerIo`; so a
// test drives it on a clock of its own.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/cookie.h"
#include "server/protocol.h"
#include "server/rate_limit.h"

namespace server {

// What the server may spend, and how long it waits; the defaults are the program's.
struct Limits {
    size_t maxRooms = 50'000;            // open rooms on this server
    int roomsPerAddress = 16;            // open rooms one address made
    size_t maxConnections = 4096;        // TCP connections open at once
    int connectionsPerAddress = 16;      // a page takes about five
    size_t maxAddresses = 200'000;       // addresses whose rates are kept
    BucketRule datagrams{2000, 4000};    // a second, from one address: a few pairs behind one router
    BucketRule requests{1.0 / 3, 20};    // Hello, Create and Join a second
    BucketRule wrongCodes{1.0 / 10, 5};  // joins that name no room: guesses
    // A player not heard from for this long has vanished.
    int64_t playerSilenceMs = kPlayerSilenceMs;
    int64_t waitingRoomMs = 10 * 60'000;  // a room with one player for this long expires
    int64_t addressQuietMs = 120'000;     // then an address's rates are forgotten
    size_t maxWatchers = 10'000;          // watchers on this server
    size_t watchersPerRoom = 256;         // watchers of one duel
    int watchersPerAddress = 16;          // watchers from one address: a few households behind one router
    size_t streamBytesInAll = 256 << 20;  // every duel's stream the server holds
    int64_t watcherSilenceMs = 5000;      // a watcher that has not asked for this long has gone
    int64_t streamLingerMs = 60'000;      // a stream is kept this long past its end and its delay, for late watchers
};

// Where the server's answers go.
class ServerIo {
public:
    virtual ~ServerIo() = default;
    virtual void SendDatagram(const Address& to, std::span<const uint8_t> bytes) = 0;
    virtual void SendWeb(uint64_t connection, std::span<const uint8_t> bytes) = 0;
    // One line of the log: a room event.
    virtual void Log(std::string_view line) = 0;
};

struct ServerCounts {
    uint64_t relayedDatagrams = 0;  // game datagrams and messages passed on
    uint64_t relayedBytes = 0;      // their payload bytes
    uint64_t streamBytes = 0;       // watched duels' bytes received from their hosts
    uint64_t watchedBytes = 0;      // and sent to watchers
};

class RoomServer {
public:
    RoomServer(ServerIo& io, const Limits& limits = {});
    // With a given cookie key (tests).
    RoomServer(ServerIo& io, const Limits& limits, const std::array<uint8_t, 16>& cookieKey);
    ~RoomServer();

    // A UDP datagram; the relay writes its answer over the bytes it came in.
    void OnDatagram(const Address& from, std::span<uint8_t> bytes, int64_t nowMs);

    // A TCP connection from `from`: false when it may not stay open.
    bool AdmitConnection(const Address& from, int64_t nowMs);
    void ReleaseConnection(const Address& from);
    // A WebSocket message on connection `connection`, and its end.
    void OnWebMessage(uint64_t connection, const Address& from, std::span<const uint8_t> bytes, int64_t nowMs);
    void OnWebGone(uint64_t connection);

    // Expires silent players and waiting rooms; the program calls it every second.
    void Tick(int64_t nowMs);

    // {"rooms":...,"players":...,"relayedDatagrams":...,"relayedBytes":...,"connections":...,"watchers":...}
    std::string StatsJson() const;
    size_t rooms() const;
    size_t players() const;
    size_t watchers() const;
    const ServerCounts& counts() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace server
