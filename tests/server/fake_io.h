#pragma once
// A ServerIo that keeps what the server sends and logs, for tests of the
// server's logic on a clock of their own.
#include <string>
#include <vector>

#include "server/room_server.h"

namespace server_test {

struct Sent {
    bool web = false;
    server::Address to;       // over UDP
    uint64_t connection = 0;  // over WebSocket
    std::vector<uint8_t> bytes;
};

class FakeIo : public server::ServerIo {
public:
    void SendDatagram(const server::Address& to, std::span<const uint8_t> bytes) override {
        sent.push_back(Sent{false, to, 0, {bytes.begin(), bytes.end()}});
    }
    void SendWeb(uint64_t connection, std::span<const uint8_t> bytes) override {
        sent.push_back(Sent{true, {}, connection, {bytes.begin(), bytes.end()}});
    }
    void Log(std::string_view line) override { log.emplace_back(line); }

    // What was sent since the last call.
    std::vector<Sent> Take() {
        std::vector<Sent> taken;
        taken.swap(sent);
        return taken;
    }

    std::vector<Sent> sent;
    std::vector<std::string> log;
};

}  // namespace server_test
