#pragma once
// 127.0.0.1 at a port, as the network tests' own sockets send to it and bind to it.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace test {

// Port 0 binds to a free port.
inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace test
