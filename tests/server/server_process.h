#pragma once
// The real airbrawl-server on 127.0.0.1, as the tests and the benchmark run
// it: started on a free port (which its one line of output names), with a
// page folder of its own, stopped and reaped at the end.
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/protocol.h"
#include "support/child_process.h"

namespace server_test {

class ServerProcess {
public:
    // Starts it with `arguments` after --listen 127.0.0.1:0; port() is 0 when it did not start.
    explicit ServerProcess(const std::vector<std::string>& arguments = {});
    ~ServerProcess();

    uint16_t port() const { return port_; }
    server::Address address() const;
    const std::filesystem::path& directory() const { return directory_; }
    std::string Log() const;
    bool running() { return !child_.Wait(std::chrono::milliseconds(0)); }
    test::ChildProcess& child() { return child_; }

private:
    std::filesystem::path directory_;
    test::ChildProcess child_;
    uint16_t port_ = 0;
};

// A UDP socket on 127.0.0.1 (or another loopback address), for a player or a stranger.
class UdpSocket {
public:
    explicit UdpSocket(const char* loopback = "127.0.0.1");
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void SendTo(const server::Address& to, std::span<const uint8_t> bytes) const;
    // The next datagram within `limit`, with where it came from; nullopt when none came.
    std::optional<std::vector<uint8_t>> Receive(std::chrono::milliseconds limit, server::Address* from = nullptr) const;
    const server::Address& address() const { return address_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    server::Address address_;
};

}  // namespace server_test
