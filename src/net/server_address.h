#pragma once
// The room server's address, from its name or its numeric IPv4 address.
#include <cstdint>
#include <optional>
#include <string>

#include "server/protocol.h"

namespace net {

// IPv4 only, as ENet 1.3 speaks; nullopt when the name finds no address.
std::optional<server::Address> ResolveServer(const std::string& name, uint16_t port);

}  // namespace net
