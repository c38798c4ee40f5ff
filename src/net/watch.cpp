#include "net/watch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/online.h"
#include "net/server_address.h"
#include "server/room_client.h"
#include "server/room_code.h"

namespace net {

namespace {

constexpr int kWatchSliceMs = 20;  // how often a wait looks at the stop signals and the window

sockaddr_in ToSockaddr(const server::Address& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.port);
    std::memcpy(&to.sin_addr, address.bytes.data(), 4);
    return to;
}

std::string WhyNot(const server::WatchClient& client) {
    if (client.fault() == server::WatchFault::Refused) {
        return "the room server refused: " + server::RefusalText(client.refusal());
    }
    return "the room server stopped answering";
}

}  // namespace

WatchFeed::WatchFeed(int socket, const server::Address& server, const server::Code& code, StopSignal stopSignal)
    : socket_(socket), server_(server), client_(code, 0), stopSignal_(std::move(stopSignal)) {}

WatchFeed::~WatchFeed() { close(socket_); }

int64_t WatchFeed::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

std::unique_ptr<WatchFeed> WatchFeed::Start(const WatchOptions& options, std::string& error) {
    std::optional<server::Code> code = server::ParseCode(options.code);
    if (!code) {
        error = "\"" + options.code + "\" is not a room code";
        return nullptr;
    }
    std::optional<server::Address> address = ResolveServer(options.server, options.serverPort);
    if (!address) {
        error = "cannot find the room server " + options.server;
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("no UDP socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_in to = ToSockaddr(*address);
    // Connected: only the server's datagrams reach it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = "cannot reach the room server " + options.server + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    std::unique_ptr<WatchFeed> feed(new WatchFeed(fd, *address, *code, options.stopSignal));
    while (!feed->reader_.headRead()) {
        if (!feed->Pump(kWatchSliceMs, error)) return nullptr;
        if (feed->stopSignal_ && feed->stopSignal_()) {
            error = "stopped while waiting for the duel";
            return nullptr;
        }
    }
    std::fprintf(stderr, "airbrawl: watching room %s, %d s behind the players\n", options.code.c_str(),
                 feed->delaySeconds());
    return feed;
}

host::Replay WatchFeed::Replay() {
    host::Replay replay;
    reader_.MoveInto(replay);
    return replay;
}

bool WatchFeed::Pump(int milliseconds, std::string& why) {
    int64_t now = NowMs();
    for (const std::vector<uint8_t>& ask : client_.Poll(now)) send(socket_, ask.data(), ask.size(), MSG_DONTWAIT);
    pollfd ready{socket_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) > 0) {
        uint8_t bytes[server::kMaxMessage + 1];
        for (ssize_t got; (got = recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) {
            client_.Receive(std::span(bytes, static_cast<size_t>(got)), NowMs());
        }
    }
    std::vector<uint8_t> fresh = client_.TakeBytes();
    if (!reader_.Feed(fresh, why)) {
        why = "the duel's stream is damaged: " + why;
        return false;
    }
    if (client_.state() == server::WatchState::Failed) {
        why = WhyNot(client_);
        return false;
    }
    if (client_.state() == server::WatchState::Complete && !reader_.ended()) {
        why = "the duel's stream ended before the duel did";
        return false;
    }
    return true;
}

bool WatchFeed::Await(uint64_t frame, host::Replay& replay, host::WaitingHost* waiting, std::string& why,
                      int& exitCode) {
    auto start = std::chrono::steady_clock::now();
    bool waited = false;
    for (;;) {
        reader_.MoveInto(replay);
        if (reader_.knownBefore() > frame || reader_.ended()) break;
        if (int signal = stopSignal_ ? stopSignal_() : 0) {
            why = "stopped while watching";
            exitCode = 128 + signal;
            return false;
        }
        if (waiting && !waiting->KeepAlive()) break;  // the window closed: its close ends the run
        if (!Pump(kWatchSliceMs, why)) {
            exitCode = kExitNoGame;
            return false;
        }
        waited = true;
    }
    // Whatever else has come is taken too, without waiting: the live edge moves on.
    if (!waited && !Pump(0, why)) {
        exitCode = kExitNoGame;
        return false;
    }
    reader_.MoveInto(replay);
    if (waited && waiting) waiting->Waited(std::chrono::steady_clock::now() - start);
    return true;
}

uint64_t WatchFeed::Ahead(uint64_t frame) const {
    uint64_t known = std::min(reader_.knownBefore(), host::kReplayLargestFrame);
    return known > frame ? known - frame : 0;
}

}  // namespace net
