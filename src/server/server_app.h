#pragma once
// The program around RoomServer: one io_context on one thread, the UDP
// socket and the TCP acceptor on one port, the second's tick, the log, and
// the WebSocket connections the relay writes to.
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/datagram_batch.h"
#include "server/protocol.h"
#include "server/room_server.h"

namespace server {

// After a wake the socket is left to fill this long, so that the next wake reads dozens of
// datagrams for the one system call and wake that a few would cost: a datagram may wait this
// much more on its way, a small part of a frame.
constexpr auto kGatherTime = std::chrono::microseconds(500);

// A WebSocket connection as the relay sees it.
class WebPeer {
public:
    virtual ~WebPeer() = default;
    virtual void Send(std::span<const uint8_t> bytes) = 0;
};

struct ServerOptions {
    Address listen;
    std::string webFolder;  // empty: no page served
    Limits limits;
};

class ServerApp : public ServerIo {
public:
    // Opens both sockets and the web folder; throws std::runtime_error saying which failed.
    explicit ServerApp(const ServerOptions& options);
    ~ServerApp() override;

    // The port both sockets listen on (the one asked for, or the kernel's pick for 0).
    uint16_t port() const { return port_; }
    // Serves until SIGINT or SIGTERM, or Stop.
    void Run();
    // Ends Run from any thread (the benchmark's).
    void Stop() { context_.stop(); }

    // ServerIo
    void SendDatagram(const Address& to, std::span<const uint8_t> bytes) override;
    void SendWeb(uint64_t connection, std::span<const uint8_t> bytes) override;
    void Log(std::string_view line) override;

    // What the TCP sessions use.
    RoomServer& rooms() { return rooms_; }
    int webFolderFd() const { return webFolderFd_; }
    int64_t NowMs() const;
    uint64_t AddWebPeer(std::weak_ptr<WebPeer> peer);
    void RemoveWebPeer(uint64_t connection);

private:
    void Accept();
    void WaitForDatagrams();
    void ServeDatagrams();
    // What a read of a few batches left: nothing was there, it emptied the socket, or more waits.
    enum class Drain { Empty, Drained, More };
    Drain ReadDatagrams();
    void Tick();

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int udpFd_ = -1;                                  // the UDP socket, read and written by hand
    boost::asio::posix::stream_descriptor udpReady_;  // an epoll reporting udpFd_ readable, once an arming
    boost::asio::steady_timer ticker_;
    boost::asio::steady_timer gather_;  // the pause between a wake and the next wait
    boost::asio::signal_set signals_;
    RoomServer rooms_;
    uint16_t port_ = 0;
    bool udpV6_ = false;  // a dual-stack socket sends to IPv4 through mapped addresses
    int webFolderFd_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    DatagramBatch batch_;
    bool inBatch_ = false;  // answers are held for one sendmmsg while a batch is handled
    std::unordered_map<uint64_t, std::weak_ptr<WebPeer>> webPeers_;
    uint64_t nextConnection_ = 1;
};

Address FromEndpoint(const boost::asio::ip::address& ip, uint16_t port);

}  // namespace server
