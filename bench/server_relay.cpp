// How many matches one core of airbrawl-server relays, and what the relay
// adds to a datagram's way: the server's own code (ServerApp) on one thread
// pinned to one core, and simulated pairs on loopback, each player sending a
// 64-byte game datagram 70 times a second to the other through the relay.
// The server's CPU time over the run gives the share of its core the load
// takes; the same pairs sending straight, socket to socket, give the way
// without the relay.
//
//   bench-server-relay [PAIRS...]        (default: 250 1000 2000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/protocol.h"
#include "server/server_app.h"

namespace {

using namespace server;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 70;               // datagrams a second each way, a frame's input each
constexpr size_t kPayload = 64;         // bytes of one game datagram
constexpr int kPlayersPerAddress = 16;  // loopback sources share a 127.0.x.y within the server's limits
constexpr int kClientThreads = 4;       // the simulated players' own threads
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kIdleSleep = std::chrono::microseconds(50);  // a client thread's pause when it has nothing to do
constexpr auto kMeasured = std::chrono::seconds(4);
constexpr int kServerCore = -1;  // the core the server keeps to; -1: where the scheduler puts it

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

sockaddr_in ToSockaddr(const Address& a) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, a.bytes.data(), 4);
    to.sin_port = htons(a.port);
    return to;
}

// The i-th loopback source address: 127.0.x.y from 127.0.0.2 on.
Address Loopback(int i) {
    Address a = *ParseAddress("127.0.0.0:0");
    int n = i + 2;
    a.bytes[2] = static_cast<uint8_t>(n / 250);
    a.bytes[3] = static_cast<uint8_t>(1 + n % 250);
    return a;
}

struct Player {
    int fd = -1;
    Address address;
    Token token{};
    Address peer;  // the other player's socket, for the straight runs
};

int OpenSocket(Address& address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in here = ToSockaddr(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0) throw std::runtime_error("bind");
    socklen_t size = sizeof here;
    getsockname(fd, reinterpret_cast<sockaddr*>(&here), &size);
    address.port = ntohs(here.sin_port);
    return fd;
}

// One request and its answer of `type`, blocking with a timeout.
Message Ask(int fd, const Address& server, const std::vector<uint8_t>& request, Type type) {
    sockaddr_in to = ToSockaddr(server);
    for (int attempt = 0; attempt < 20; attempt++) {
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        timeval wait{0, 200'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        uint8_t bytes[2048];
        for (;;) {
            ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got < 0) break;
            ReadResult read = ReadMessage(std::span(bytes, static_cast<size_t>(got)));
            if (read.message && read.message->type == type) return *read.message;
        }
    }
    throw std::runtime_error("the server did not answer");
}

// Pairs on addresses no earlier run used, so that the server's limits per address see fresh ones.
std::vector<std::pair<Player, Player>> MakePairs(const Address& server, int pairs) {
    static int firstAddress = 0;
    std::vector<std::pair<Player, Player>> made;
    for (int i = 0; i < pairs; i++) {
        Player host, guest;
        host.address = Loopback(firstAddress + (2 * i) / kPlayersPerAddress);
        guest.address = Loopback(firstAddress + (2 * i + 1) / kPlayersPerAddress);
        host.fd = OpenSocket(host.address);
        guest.fd = OpenSocket(guest.address);
        Cookie hostCookie = Ask(host.fd, server, WriteHello(), Type::Cookie).cookie;
        Message created = Ask(host.fd, server, WriteCreate(hostCookie, {}), Type::Created);
        Cookie guestCookie = Ask(guest.fd, server, WriteHello(), Type::Cookie).cookie;
        Message joined = Ask(guest.fd, server, WriteJoin(guestCookie, created.code, {}), Type::Joined);
        host.token = created.token;
        guest.token = joined.token;
        host.peer = guest.address;
        guest.peer = host.address;
        made.emplace_back(host, guest);
    }
    firstAddress += (2 * pairs) / kPlayersPerAddress + 1;
    return made;
}

struct Tally {
    uint64_t sent = 0, received = 0;
    std::vector<int64_t> delays;  // ns, from send to receipt, of the measured part
};

// One client thread: its players each send kRate a second, spread over each frame, and read all that comes.
Tally Drive(std::vector<Player*> players, const Address& server, bool straight, Clock::time_point start,
            Clock::time_point measureFrom, Clock::time_point end) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int c = 0; c < static_cast<int>(std::thread::hardware_concurrency()); c++) {
        if (c != kServerCore) CPU_SET(c, &cores);
    }
    pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
    int poller = epoll_create1(EPOLL_CLOEXEC);
    for (Player* p : players) {
        epoll_event wanted{EPOLLIN, {.fd = p->fd}};
        epoll_ctl(poller, EPOLL_CTL_ADD, p->fd, &wanted);
    }
    sockaddr_in toServer = ToSockaddr(server);
    std::vector<sockaddr_in> toPeer;
    for (Player* p : players) toPeer.push_back(ToSockaddr(p->peer));
    Tally tally;
    const auto frame = std::chrono::nanoseconds(1'000'000'000 / kRate);
    size_t next = 0;
    int64_t frames = 0;
    uint8_t bytes[2048];
    while (Clock::now() < end) {
        // Each player's turn comes at its own fraction of the frame.
        auto due = start + frames * frame + frame * static_cast<int64_t>(next) / static_cast<int64_t>(players.size());
        if (Clock::now() >= due) {
            Player& p = *players[next];
            std::vector<uint8_t> payload(kPayload, 0);
            int64_t sentAt = NowNs();
            std::memcpy(payload.data(), &sentAt, sizeof sentAt);
            std::vector<uint8_t> datagram = straight ? payload : WriteRelay(p.token, payload);
            const sockaddr_in& to = straight ? toPeer[next] : toServer;
            sendto(p.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            tally.sent++;
            if (++next == players.size()) {
                next = 0;
                frames++;
            }
            continue;
        }
        epoll_event ready[64];
        int n = epoll_wait(poller, ready, 64, 0);
        for (int i = 0; i < n; i++) {
            for (;;) {
                ssize_t got = recv(ready[i].data.fd, bytes, sizeof bytes, MSG_DONTWAIT);
                if (got <= 0) break;
                size_t offset = straight ? 0 : kHeaderSize;
                if (static_cast<size_t>(got) < offset + sizeof(int64_t)) continue;
                int64_t sentAt;
                std::memcpy(&sentAt, bytes + offset, sizeof sentAt);
                tally.received++;
                if (Clock::now() >= measureFrom) tally.delays.push_back(NowNs() - sentAt);
            }
        }
        // Nothing to read and the next send not yet due: a short sleep leaves the cores to the server.
        if (n == 0) std::this_thread::sleep_for(kIdleSleep);
    }
    close(poller);
    return tally;
}

// The server's relayed count, from its /stats page.
uint64_t RelayedSoFar(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Address here = *ParseAddress("127.0.0.1:0");
    here.port = port;
    sockaddr_in to = ToSockaddr(here);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect");
    std::string request = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), 0);
    std::string reply;
    char bytes[4096];
    for (ssize_t got; (got = recv(fd, bytes, sizeof bytes, 0)) > 0;) reply.append(bytes, static_cast<size_t>(got));
    close(fd);
    const std::string key = "\"relayedDatagrams\":";
    size_t at = reply.find(key);
    return at == std::string::npos ? 0 : std::stoull(reply.substr(at + key.size()));
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Run {
    double serverShare = 0;  // of one core, over the measured part
    double lossPercent = 0;
    double serverLossPercent = 0;  // of what was sent, what the server never passed on
    double relayedPerSecond = 0;   // what the server passed on, over the measured part
    double medianUs = 0, p99Us = 0;
};

Run Measure(ServerApp& app, clockid_t serverClock, std::vector<std::pair<Player, Player>>& pairs, bool straight) {
    Address server = *ParseAddress("127.0.0.1:0");
    server.port = app.port();
    std::vector<std::vector<Player*>> shares(kClientThreads);
    for (size_t i = 0; i < pairs.size(); i++) {
        shares[i % kClientThreads].push_back(&pairs[i].first);
        shares[i % kClientThreads].push_back(&pairs[i].second);
    }
    auto start = Clock::now() + std::chrono::milliseconds(50);
    auto measureFrom = start + kWarmUp, end = measureFrom + kMeasured;
    std::vector<Tally> tallies(kClientThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; t++) {
        threads.emplace_back([&, t] { tallies[t] = Drive(shares[t], server, straight, start, measureFrom, end); });
    }
    uint64_t relayedBefore = RelayedSoFar(app.port());
    std::this_thread::sleep_until(measureFrom);
    double cpuFrom = CpuSeconds(serverClock);
    std::this_thread::sleep_until(end);
    double cpuTo = CpuSeconds(serverClock);
    for (std::thread& t : threads) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint64_t relayed = RelayedSoFar(app.port()) - relayedBefore;
    Run run;
    run.serverShare = (cpuTo - cpuFrom) / std::chrono::duration<double>(kMeasured).count();
    Tally all;
    for (Tally& t : tallies) {
        all.sent += t.sent;
        all.received += t.received;
        all.delays.insert(all.delays.end(), t.delays.begin(), t.delays.end());
    }
    // Counted at the end, the last frame's few still in flight count as lost: a small excess.
    run.lossPercent = all.sent ? 100.0 * static_cast<double>(all.sent - std::min(all.sent, all.received)) /
                                     static_cast<double>(all.sent)
                               : 0;
    run.relayedPerSecond = static_cast<double>(relayed) / std::chrono::duration<double>(end - start).count();
    if (!straight && all.sent) {
        run.serverLossPercent =
            100.0 * static_cast<double>(all.sent - std::min(all.sent, relayed)) / static_cast<double>(all.sent);
    }
    std::sort(all.delays.begin(), all.delays.end());
    if (!all.delays.empty()) {
        run.medianUs = static_cast<double>(all.delays[all.delays.size() / 2]) / 1000.0;
        run.p99Us = static_cast<double>(all.delays[all.delays.size() * 99 / 100]) / 1000.0;
    }
    // Drain what is left in flight before the next run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint8_t bytes[2048];
    for (auto& [host, guest] : pairs) {
        while (recv(host.fd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
        }
        while (recv(guest.fd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
        }
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> series;
    for (int i = 1; i < argc; i++) series.push_back(std::atoi(argv[i]));
    if (series.empty()) series = {250, 1000, 2000};

    ServerOptions options;
    options.listen = *ParseAddress("127.0.0.1:0");
    ServerApp app(options);
    std::thread serverThread([&] {
        if (kServerCore >= 0) {
            cpu_set_t core;
            CPU_ZERO(&core);
            CPU_SET(kServerCore, &core);
            pthread_setaffinity_np(pthread_self(), sizeof core, &core);
        }
        pthread_setname_np(pthread_self(), "bench-server");  // its own name in perf and top
        app.Run();
    });
    clockid_t serverClock;
    pthread_getcpuclockid(serverThread.native_handle(), &serverClock);
    Address server = *ParseAddress("127.0.0.1:0");
    server.port = app.port();

    std::printf(
        "pairs  datagrams/s  server core  matches/core  lost    relayed median  p99      straight median  added\n");
    for (int pairs : series) {
        auto made = MakePairs(server, pairs);
        Run relayed = Measure(app, serverClock, made, false);
        Run straight = Measure(app, serverClock, made, true);
        // Matches by what the server did pass on: a server that drops does not get credit for the load.
        double matches = relayed.relayedPerSecond / (2 * kRate);
        double perCore = relayed.serverShare > 0 ? matches / relayed.serverShare : 0;
        std::printf("%5d  %11d  %10.1f%%  %12.0f  %5.2f%% (%5.2f%%)  %11.0f us  %5.0f us  %12.0f us  %5.0f us\n", pairs,
                    pairs * 2 * kRate, 100 * relayed.serverShare, perCore, relayed.lossPercent,
                    relayed.serverLossPercent, relayed.medianUs, relayed.p99Us, straight.medianUs,
                    relayed.medianUs - straight.medianUs);
        std::fflush(stdout);
        for (auto& [host, guest] : made) {
            close(host.fd);
            close(guest.fd);
        }
        // Their rooms go silent and close on the server's own time; the next run uses other ports.
    }
    app.Stop();
    serverThread.join();
}
