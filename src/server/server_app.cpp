#include "server/server_app.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "server/web_session.h"

namespace server {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

constexpr int kBatchesPerWake = 4;  // read in a row before the TCP side gets its turn
constexpr auto kTickPeriod = std::chrono::seconds(1);
constexpr int kListenBacklog = 512;
constexpr int kUdpBufferBytes = 4 << 20;  // asked of the kernel for each way: a burst of thousands of pairs' frames

asio::ip::address ToIp(const Address& a) {
    if (a.family == 4) {
        asio::ip::address_v4::bytes_type b;
        std::memcpy(b.data(), a.bytes.data(), 4);
        return asio::ip::address_v4(b);
    }
    asio::ip::address_v6::bytes_type b;
    std::memcpy(b.data(), a.bytes.data(), 16);
    return asio::ip::address_v6(b);
}

}  // namespace

Address FromEndpoint(const asio::ip::address& ip, uint16_t port) {
    Address a;
    a.port = port;
    asio::ip::address plain = ip;
    if (ip.is_v6() && ip.to_v6().is_v4_mapped()) plain = asio::ip::make_address_v4(asio::ip::v4_mapped, ip.to_v6());
    if (plain.is_v4()) {
        a.family = 4;
        auto b = plain.to_v4().to_bytes();
        std::memcpy(a.bytes.data(), b.data(), 4);
    } else {
        a.family = 6;
        auto b = plain.to_v6().to_bytes();
        std::memcpy(a.bytes.data(), b.data(), 16);
    }
    return a;
}

ServerApp::ServerApp(const ServerOptions& options)
    : acceptor_(context_),
      udpReady_(context_),
      ticker_(context_),
      gather_(context_),
      signals_(context_, SIGINT, SIGTERM),
      rooms_(*this, options.limits) {
    asio::ip::address ip = ToIp(options.listen);
    boost::system::error_code ec;
    tcp::endpoint where(ip, options.listen.port);
    acceptor_.open(where.protocol(), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec && ip.is_v6()) acceptor_.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor_.bind(where, ec);
    if (!ec) acceptor_.listen(kListenBacklog, ec);
    if (ec) throw std::runtime_error("TCP " + ToString(options.listen) + ": " + ec.message());
    port_ = acceptor_.local_endpoint().port();
    udp::endpoint udpWhere(ip, port_);
    udp::socket udp(context_);
    udp.open(udpWhere.protocol(), ec);
    if (!ec && ip.is_v6()) udp.set_option(asio::ip::v6_only(false), ec);
    if (!ec) udp.bind(udpWhere, ec);
    if (!ec) udp.non_blocking(true, ec);
    // The kernel may give less (net.core.rmem_max); that is only a smaller cushion.
    boost::system::error_code ignored;
    udp.set_option(asio::socket_base::receive_buffer_size(kUdpBufferBytes), ignored);
    udp.set_option(asio::socket_base::send_buffer_size(kUdpBufferBytes), ignored);
    udpV6_ = ip.is_v6();
    // Out of Asio's reactor, which would wake on every datagram while the socket gathers; its
    // readiness comes through an epoll of its own that reports it once for each wait.
    if (!ec) udpFd_ = udp.release(ec);
    int readyPoll = ec ? -1 : epoll_create1(EPOLL_CLOEXEC);
    epoll_event wanted{};
    wanted.data.fd = udpFd_;
    if (readyPoll < 0 || epoll_ctl(readyPoll, EPOLL_CTL_ADD, udpFd_, &wanted) != 0) {
        if (!ec) ec.assign(errno, boost::system::system_category());
        if (readyPoll >= 0) close(readyPoll);
        if (udpFd_ >= 0) close(udpFd_);  // the destructor does not run for a constructor that throws
    } else {
        udpReady_.assign(readyPoll);
    }
    if (ec) throw std::runtime_error("UDP port " + std::to_string(port_) + ": " + ec.message());
    if (!options.webFolder.empty()) {
        webFolderFd_ = open(options.webFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (webFolderFd_ < 0) throw std::runtime_error(options.webFolder + ": " + std::strerror(errno));
    }
}

ServerApp::~ServerApp() {
    if (udpFd_ >= 0) close(udpFd_);
    if (webFolderFd_ >= 0) close(webFolderFd_);
}

int64_t ServerApp::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void ServerApp::Run() {
    signals_.async_wait([this](const boost::system::error_code& ec, int signal) {
        if (ec) return;
        Log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        context_.stop();
    });
    Accept();
    WaitForDatagrams();
    Tick();
    context_.run();
}

void ServerApp::Accept() {
    acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (!ec) {
            boost::system::error_code peerError;
            tcp::endpoint peer = socket.remote_endpoint(peerError);
            if (!peerError) {
                Address from = FromEndpoint(peer.address(), peer.port());
                // A page's game datagrams are small messages that must go at once, never held
                // back for the acknowledgement of the one before (Nagle's wait, some 40 ms).
                socket.set_option(tcp::no_delay(true), peerError);
                // Over its limits a connection is closed at once, before it is read.
                if (rooms_.AdmitConnection(from, NowMs())) StartHttpSession(*this, std::move(socket), from);
            }
        }
        Accept();
    });
}

void ServerApp::WaitForDatagrams() {
    udpReady_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& ec) {
        if (ec) return;
        epoll_event ready;
        epoll_wait(udpReady_.native_handle(), &ready, 1, 0);  // taken, so that the next arming reports anew
        ServeDatagrams();
    });
    // Armed after the wait is queued: a datagram already there reports at once.
    epoll_event wanted{};
    wanted.events = EPOLLIN | EPOLLONESHOT;
    wanted.data.fd = udpFd_;
    epoll_ctl(udpReady_.native_handle(), EPOLL_CTL_MOD, udpFd_, &wanted);
}

// Under load the socket is read on the gathering timer alone, one wake each time; only when a
// read finds it empty is readiness waited for again.
void ServerApp::ServeDatagrams() {
    switch (ReadDatagrams()) {
        case Drain::Empty:
            return WaitForDatagrams();
        case Drain::More:
            return asio::post(context_, [this] { ServeDatagrams(); });  // after the TCP side's turn
        case Drain::Drained:
            gather_.expires_after(kGatherTime);
            return gather_.async_wait([this](const boost::system::error_code& ec) {
                if (!ec) ServeDatagrams();
            });
    }
}

ServerApp::Drain ServerApp::ReadDatagrams() {
    int fd = udpFd_;
    inBatch_ = true;
    int total = 0, got = kBatchSize;
    for (int round = 0; round < kBatchesPerWake && got == kBatchSize; round++) {
        got = batch_.Receive(fd);
        int64_t now = NowMs();
        for (int i = 0; i < got; i++) rooms_.OnDatagram(batch_.From(i), batch_.Bytes(i), now);
        batch_.Flush(fd);
        total += got;
    }
    inBatch_ = false;
    if (total == 0) return Drain::Empty;
    return got == kBatchSize ? Drain::More : Drain::Drained;
}

void ServerApp::Tick() {
    rooms_.Tick(NowMs());
    ticker_.expires_after(kTickPeriod);
    ticker_.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) Tick();
    });
}

void ServerApp::SendDatagram(const Address& to, std::span<const uint8_t> bytes) {
    if (inBatch_) return batch_.Queue(udpFd_, udpV6_, to, bytes);
    sockaddr_storage where;
    socklen_t size = ToSockaddr(to, udpV6_, where);
    // A full socket buffer drops the datagram, as the network may.
    sendto(udpFd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&where), size);
}

void ServerApp::SendWeb(uint64_t connection, std::span<const uint8_t> bytes) {
    auto found = webPeers_.find(connection);
    if (found == webPeers_.end()) return;
    if (std::shared_ptr<WebPeer> peer = found->second.lock()) peer->Send(bytes);
}

void ServerApp::Log(std::string_view line) {
    std::fprintf(stderr, "airbrawl-server: %.*s\n", static_cast<int>(line.size()), line.data());
}

uint64_t ServerApp::AddWebPeer(std::weak_ptr<WebPeer> peer) {
    uint64_t connection = nextConnection_++;
    webPeers_[connection] = std::move(peer);
    return connection;
}

void ServerApp::RemoveWebPeer(uint64_t connection) {
    webPeers_.erase(connection);
    rooms_.OnWebGone(connection);
}

}  // namespace server
