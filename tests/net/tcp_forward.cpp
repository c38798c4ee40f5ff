/*
 * Relays TCP between callers of a loopback port picked by the system and a target port. The
 * constructor opens the listener and, for a nonzero target, starts one thread, whose poll loop
 * accepts callers, connects each onward and copies bytes both ways. The connection pairs belong to
 * that loop alone; the destructor shares only stop_ and the listener with it.
 */
#include "net/tcp_forward.h"
#include "support/loopback_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace online_test {

namespace {

constexpr int kPollMs = 10;  // how often the loop looks at stop_

// Small messages each way at once, as the WebSocket's own sockets send them.
void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The caller owns the returned socket; on failure it is closed here and -1 returned.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = test::LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

// What `from` has goes to `to`; false once either end has closed.
bool Pass(int from, int to) {
    char buffer[4096];
    // One read a call: anything beyond 4096 bytes stays queued, and the next poll reports it
    // again.
    ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (ssize_t sent = 0; sent < got;) {
        // A send may take only part of the bytes, hence the loop; without MSG_NOSIGNAL a closed
        // peer would raise SIGPIPE and end the test process.
        ssize_t wrote = ::send(to, buffer + sent, got - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return false;
        sent += wrote;
    }
    return true;
}

}  // namespace

TcpForward::TcpForward(int targetPort) : targetPort_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = test::LoopbackAddress(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    ::listen(listener_, 16);
    // Binding to port 0 let the system choose, so the real port has to be read back.
    socklen_t length = sizeof any;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &length);
    port_ = ntohs(any.sin_port);
    if (targetPort_ != 0) thread_ = std::thread([this] { Run(); });
}

TcpForward::~TcpForward() {
    stop_ = true;
    // Joined before the listener closes, because Run still polls it; with target 0 there is no
    // thread to join.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

void TcpForward::Run() {
    std::vector<std::pair<int, int>> pairs;  // the caller's end and the server's
    while (!stop_) {
        // Rebuilt each pass: the listener is entry 0 and pair i has entries 1 + 2i and 2 + 2i, so
        // pair 1 has 3 and 4.
        std::vector<pollfd> waits = {{listener_, POLLIN, 0}};
        for (auto [near, far] : pairs) {
            waits.push_back({near, POLLIN, 0});
            waits.push_back({far, POLLIN, 0});
        }
        if (::poll(waits.data(), waits.size(), kPollMs) <= 0) continue;
        for (size_t i = 0; i < pairs.size();) {
            auto [near, far] = pairs[i];
            bool open = true;
            if (waits[1 + 2 * i].revents) open = Pass(near, far);
            if (open && waits[2 + 2 * i].revents) open = Pass(far, near);
            if (open) {
                i++;
                continue;
            }
            ::close(near);
            ::close(far);
            pairs.erase(pairs.begin() + static_cast<long>(i));
            // Keeps the entries in step with pairs: after pair 0 goes, the next pair's entries
            // move from 3 and 4 to 1 and 2, and i stays 0.
            waits.erase(waits.begin() + static_cast<long>(1 + 2 * i), waits.begin() + static_cast<long>(3 + 2 * i));
        }
        // Accepting comes after the walk, since a new pair has no entries in waits yet.
        if (waits[0].revents & POLLIN) {
            int near = ::accept(listener_, nullptr, nullptr);
            if (near < 0) continue;
            NoDelay(near);
            int far = ConnectTo(targetPort_);
            if (far < 0) {
                ::close(near);
                continue;
            }
            pairs.emplace_back(near, far);
        }
    }
    for (auto [near, far] : pairs) {
        ::close(near);
        ::close(far);
    }
}

}  // namespace online_test
