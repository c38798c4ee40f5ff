/*
 * Looks a name up through the system resolver and keeps its first IPv4 result.
 */
#include "net/server_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace net {

std::optional<server::Address> ResolveServer(const std::string& name, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    server::Address address;
    address.family = 4;
    std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
    address.port = port;
    freeaddrinfo(found);
    return address;
}

}  // namespace net
