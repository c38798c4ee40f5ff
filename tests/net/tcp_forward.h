#pragma once
// The room server's TCP at a port of 127.0.0.1 where its UDP is not: each connection to port()
// goes on to the server's port, both ways, byte for byte, while a datagram to port() finds no
// one. So a game pointed there hears no answer over UDP and must take the WebSocket.
#include <atomic>
#include <thread>

namespace online_test {

class TcpForward {
public:
    // `targetPort` 0: connections are taken into the backlog and never answered.
    explicit TcpForward(int targetPort);
    ~TcpForward();
    TcpForward(const TcpForward&) = delete;
    TcpForward& operator=(const TcpForward&) = delete;
    int port() const { return port_; }

private:
    void Run();
    int listener_ = -1;
    int port_ = 0;
    int targetPort_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace online_test
