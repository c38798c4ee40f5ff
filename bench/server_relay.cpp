// How many matches one core of airbrawl-server relays, and what the relay
// adds to a datagram's way: the server's own code (ServerApp) on one thread,
// and simulated pairs on loopback, each player sending a 64-byte game
// datagram 70 times a second to the other through the relay. The server
// thread's CPU clock over the run, divided by the datagrams it passed on,
// gives its CPU time per datagram, and matches a core follow from that; the
// same pairs through a bare relay (no protocol, the same system calls) give
// the kernel's floor on this machine, and sending straight, socket to
// socket, the way without any relay.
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
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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
    uint64_t measuredSent = 0;    // sent in the measured part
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
            if (Clock::now() >= measureFrom && Clock::now() < end) tally.measuredSent++;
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

// The least a relay can do on this socket API: the same wakes, pauses, recvmmsg and sendmmsg as
// the server, each Relay passed on as Relayed to the sender's partner from a table made before it
// starts, with no protocol, limit or count. Its CPU time per datagram is the kernel's floor on
// this machine, the figure the server's is compared with.
class BareRelay {
public:
    explicit BareRelay(const std::vector<std::pair<Player, Player>>& pairs) {
        address_ = *ParseAddress("127.0.0.1:0");
        fd_ = OpenSocket(address_);
        int bytes = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        for (const auto& [host, guest] : pairs) {
            partners_.emplace_back(Key(host.address), ToSockaddr(guest.address));
            partners_.emplace_back(Key(guest.address), ToSockaddr(host.address));
        }
        std::sort(partners_.begin(), partners_.end(), [](auto& a, auto& b) { return a.first < b.first; });
        runner_ = std::thread([this] { Run(); });
        pthread_getcpuclockid(runner_.native_handle(), &clock_);
        while (!thread_) std::this_thread::yield();
    }
    ~BareRelay() {
        stop_ = true;
        runner_.join();
        close(fd_);
    }
    const Address& address() const { return address_; }
    clockid_t clock() const { return clock_; }
    pid_t thread() const { return thread_; }
    uint64_t relayed() const { return relayed_; }

private:
    static constexpr int kBatch = 64;

    static uint64_t Key(const Address& a) {
        uint32_t ip;
        std::memcpy(&ip, a.bytes.data(), 4);
        return uint64_t{ip} << 16 | a.port;
    }
    static uint64_t Key(const sockaddr_in& a) { return uint64_t{a.sin_addr.s_addr} << 16 | ntohs(a.sin_port); }

    void Run() {
        pthread_setname_np(pthread_self(), "bench-bare");
        thread_ = gettid();
        int poller = epoll_create1(EPOLL_CLOEXEC);
        epoll_event wanted{EPOLLIN, {.fd = fd_}};
        epoll_ctl(poller, EPOLL_CTL_ADD, fd_, &wanted);
        std::vector<std::array<uint8_t, 2048>> in(kBatch);
        sockaddr_in from[kBatch];
        iovec inVectors[kBatch], outVectors[kBatch];
        mmsghdr inHeaders[kBatch], outHeaders[kBatch];
        while (!stop_) {
            epoll_event ready;
            if (epoll_wait(poller, &ready, 1, 100) <= 0) continue;
            for (;;) {
                for (int i = 0; i < kBatch; i++) {
                    inVectors[i] = iovec{in[i].data(), in[i].size()};
                    inHeaders[i] = mmsghdr{};
                    inHeaders[i].msg_hdr.msg_name = &from[i];
                    inHeaders[i].msg_hdr.msg_namelen = sizeof from[i];
                    inHeaders[i].msg_hdr.msg_iov = &inVectors[i];
                    inHeaders[i].msg_hdr.msg_iovlen = 1;
                }
                int got = recvmmsg(fd_, inHeaders, kBatch, MSG_DONTWAIT, nullptr);
                if (got <= 0) break;
                int out = 0;
                for (int i = 0; i < got; i++) {
                    if (inHeaders[i].msg_len < kRelayOverhead) continue;
                    auto found = std::lower_bound(partners_.begin(), partners_.end(), Key(from[i]),
                                                  [](auto& entry, uint64_t key) { return entry.first < key; });
                    if (found == partners_.end() || found->first != Key(from[i])) continue;
                    // Relayed: the header written over the token's end, as the server does.
                    uint8_t* relayed = in[i].data() + kTokenSize;
                    WriteHeader(std::span(relayed, kHeaderSize), Type::Relayed);
                    outVectors[out] = iovec{relayed, inHeaders[i].msg_len - kTokenSize};
                    outHeaders[out] = mmsghdr{};
                    outHeaders[out].msg_hdr.msg_name = &found->second;
                    outHeaders[out].msg_hdr.msg_namelen = sizeof found->second;
                    outHeaders[out].msg_hdr.msg_iov = &outVectors[out];
                    outHeaders[out].msg_hdr.msg_iovlen = 1;
                    out++;
                }
                for (int sent = 0; sent < out;) {
                    int n = sendmmsg(fd_, outHeaders + sent, static_cast<unsigned>(out - sent), MSG_DONTWAIT);
                    sent += n > 0 ? n : 1;
                }
                relayed_ += static_cast<uint64_t>(out);
                if (got < kBatch) break;
            }
            std::this_thread::sleep_for(kGatherTime);  // as the server lets its socket fill
        }
        close(poller);
    }

    Address address_;
    int fd_ = -1;
    std::vector<std::pair<uint64_t, sockaddr_in>> partners_;  // by the sender's address and port
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> relayed_{0};
    std::atomic<pid_t> thread_{0};
    std::thread runner_;
    clockid_t clock_{};
};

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

// A thread's CPU time split into its own code and the kernel's, in seconds (clock ticks).
struct CpuSplit {
    double user = 0, system = 0;
};

CpuSplit CpuOfThread(pid_t thread) {
    std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return {};
    char line[1024] = {};
    size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = 0;
    // The fields after the name in parentheses; utime and stime are the 14th and 15th of the line.
    const char* rest = std::strrchr(line, ')');
    unsigned long long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) {
        return {};
    }
    double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {static_cast<double>(user) / tick, static_cast<double>(system) / tick};
}

// A relay under measure: where the pairs send, its thread's clocks, and what it passed on so far.
struct Relay {
    const char* name;
    Address address;
    clockid_t clock;
    pid_t thread;
    std::function<uint64_t()> relayedSoFar;
};

struct Run {
    double relayShare = 0;        // of one core, over the measured part
    double userShare = 0;         // of that, its own code
    double usPerDatagram = 0;     // the relay's CPU time for each datagram it passed on
    double lossPercent = 0;       // of what was sent, what never came back
    double relayLossPercent = 0;  // of what was sent, what the relay never passed on
    double relayedPerSecond = 0;  // what the relay passed on, over the measured part
    double medianUs = 0, p99Us = 0;
};

Run Measure(const Relay& relay, std::vector<std::pair<Player, Player>>& pairs, bool straight) {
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
        threads.emplace_back(
            [&, t] { tallies[t] = Drive(shares[t], relay.address, straight, start, measureFrom, end); });
    }
    std::this_thread::sleep_until(measureFrom);
    uint64_t relayedFrom = relay.relayedSoFar();
    double cpuFrom = CpuSeconds(relay.clock);
    CpuSplit splitFrom = CpuOfThread(relay.thread);
    std::this_thread::sleep_until(end);
    uint64_t relayedTo = relay.relayedSoFar();
    double cpuTo = CpuSeconds(relay.clock);
    CpuSplit splitTo = CpuOfThread(relay.thread);
    for (std::thread& t : threads) t.join();
    Run run;
    double measured = std::chrono::duration<double>(kMeasured).count();
    uint64_t relayed = relayedTo - relayedFrom;
    run.relayShare = (cpuTo - cpuFrom) / measured;
    double ticks = (splitTo.user - splitFrom.user) + (splitTo.system - splitFrom.system);
    run.userShare = ticks > 0 ? (splitTo.user - splitFrom.user) / ticks : 0;
    run.relayedPerSecond = static_cast<double>(relayed) / measured;
    run.usPerDatagram = relayed ? 1e6 * (cpuTo - cpuFrom) / static_cast<double>(relayed) : 0;
    Tally all;
    uint64_t measuredSent = 0;
    for (Tally& t : tallies) {
        all.sent += t.sent;
        all.received += t.received;
        measuredSent += t.measuredSent;
        all.delays.insert(all.delays.end(), t.delays.begin(), t.delays.end());
    }
    // Counted at the end, the last frame's few still in flight count as lost: a small excess.
    run.lossPercent = all.sent ? 100.0 * static_cast<double>(all.sent - std::min(all.sent, all.received)) /
                                     static_cast<double>(all.sent)
                               : 0;
    if (!straight && measuredSent) {
        run.relayLossPercent = 100.0 * static_cast<double>(measuredSent - std::min(measuredSent, relayed)) /
                               static_cast<double>(measuredSent);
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

void PrintRun(int pairs, const char* name, const Run& run, const Run& straight) {
    // Matches by what the relay did pass on, over its CPU time: a relay that drops gets no credit for the load.
    double perCore = run.usPerDatagram > 0 ? 1e6 / (run.usPerDatagram * 2 * kRate) : 0;
    std::printf(
        "%5d  %-6s  %11d  %6.1f%% (%2.0f%% own)  %6.2f us  %12.0f  %5.2f%% (%5.2f%%)  %8.0f us  %7.0f us  %5.0f us\n",
        pairs, name, pairs * 2 * kRate, 100 * run.relayShare, 100 * run.userShare, run.usPerDatagram, perCore,
        run.lossPercent, run.relayLossPercent, run.medianUs, run.p99Us, run.medianUs - straight.medianUs);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> series;
    for (int i = 1; i < argc; i++) series.push_back(std::atoi(argv[i]));
    if (series.empty()) series = {250, 1000, 2000};

    ServerOptions options;
    options.listen = *ParseAddress("127.0.0.1:0");
    ServerApp app(options);
    std::atomic<pid_t> serverTid{0};
    std::thread serverThread([&] {
        if (kServerCore >= 0) {
            cpu_set_t core;
            CPU_ZERO(&core);
            CPU_SET(kServerCore, &core);
            pthread_setaffinity_np(pthread_self(), sizeof core, &core);
        }
        pthread_setname_np(pthread_self(), "bench-server");  // its own name in perf and top
        serverTid = gettid();
        app.Run();
    });
    Relay server{"server", *ParseAddress("127.0.0.1:0"), {}, 0, [&] { return RelayedSoFar(app.port()); }};
    server.address.port = app.port();
    pthread_getcpuclockid(serverThread.native_handle(), &server.clock);
    while (!serverTid) std::this_thread::yield();
    server.thread = serverTid;

    std::printf(
        "pairs  relay   datagrams/s  relay's core        CPU/datagram  matches/core  lost (by relay)   median       "
        "p99        added\n");
    for (int pairs : series) {
        auto made = MakePairs(server.address, pairs);
        Run straight = Measure(server, made, true);
        Run relayed = Measure(server, made, false);
        PrintRun(pairs, "server", relayed, straight);
        {
            BareRelay bare(made);
            Relay floor{"bare", bare.address(), bare.clock(), bare.thread(), [&] { return bare.relayed(); }};
            PrintRun(pairs, "bare", Measure(floor, made, false), straight);
        }
        std::printf("%5d  straight  median %.0f us, p99 %.0f us, %.2f%% lost\n", pairs, straight.medianUs,
                    straight.p99Us, straight.lossPercent);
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
