#pragma once
// The transport of the game: ENet over UDP, with the one peer it plays with.
// A hosting side refuses every other peer that connects; datagrams that fail
// ENet's checksum and floods are dropped before they reach us.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/transport.h"
#include "server/protocol.h"
#include "server/room_client.h"

namespace net {

// What a joiner's ENet connection carries: "ABR2", a joiner that asked for its cookie first.
constexpr uint32_t kConnectData = 0x41425232;

// Hosting: binds `port` (0: any free one) on every address and says which in `bound`. A third
// side that connects is sent `refusal` (a reliable datagram) and let go.
std::unique_ptr<Transport> HostOverUdp(uint16_t port, std::vector<uint8_t> refusal, uint16_t& bound,
                                       std::string& error);
// Joining: starts connecting to `address`:`port`; the host's Arrived says it answered.
std::unique_ptr<Transport> JoinOverUdp(const std::string& address, uint16_t port, std::string& error);

// Where ENet's datagrams go, once the guest of the socket knows.
struct GuestRoute {
    enum class Kind { Unknown, Direct, Relayed } kind = Kind::Unknown;
    server::Address direct;  // Direct: the other player's address
};

// What shares the game's UDP socket with ENet: the room protocol, so that the holes it
// punches are the duel's own.
class SocketGuest {
public:
    virtual ~SocketGuest() = default;
    // Every datagram before ENet sees it: nullopt when it was the guest's own, else the ENet
    // datagram it is or (from the relay) carries, as a view into `bytes`.
    virtual std::optional<std::span<const uint8_t>> Arrived(const server::Address& from,
                                                            std::span<const uint8_t> bytes) = 0;
    // What the guest has to send by now.
    virtual std::vector<server::Outgoing> Due() = 0;
    virtual GuestRoute Route() const = 0;
    // One of ENet's datagrams, wrapped for the relay.
    virtual server::Outgoing Wrap(std::span<const uint8_t> datagram) const = 0;
};

// ENet on a socket of any free port with `guest` beside it; its port in `bound`. Joining, it
// connects as soon as the guest has a route; a relayed route goes through a loopback socket of
// its own, whose datagrams the guest wraps for the relay.
std::unique_ptr<Transport> OverSharedUdp(bool hosting, std::shared_ptr<SocketGuest> guest, std::vector<uint8_t> refusal,
                                         uint16_t& bound, std::string& error);

}  // namespace net
