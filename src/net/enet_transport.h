#pragma once
// The transport of the game: ENet over UDP, with the one peer it plays with.
// A hosting side refuses every other peer that connects; datagrams that fail
// ENet's checksum and floods are dropped before they reach us.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/transport.h"

namespace net {

// What a joiner's ENet connection carries: "ABR2", a joiner that asked for its cookie first.
constexpr uint32_t kConnectData = 0x41425232;

// Hosting: binds `port` (0: any free one) on every address and says which in `bound`. A third
// side that connects is sent `refusal` (a reliable datagram) and let go.
std::unique_ptr<Transport> HostOverUdp(uint16_t port, std::vector<uint8_t> refusal, uint16_t& bound,
                                       std::string& error);
// Joining: starts connecting to `address`:`port`; the host's Arrived says it answered.
std::unique_ptr<Transport> JoinOverUdp(const std::string& address, uint16_t port, std::string& error);

}  // namespace net
