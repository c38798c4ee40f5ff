// The bridge between the game's UDP socket and the room server's WebSocket, against the real
// server on 127.0.0.1: what the game's socket sends crosses and the answers come back to it, no
// other sender gets on, and what the game sent last still reaches the server as the bridge closes.
#include "net/websocket_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/protocol.h"
#include "server/server_process.h"

namespace {

using namespace std::chrono_literals;

constexpr int kBurst = 100;  // datagrams sent just before the bridge closes, within its queue's bound

std::optional<server::Message> Answer(const server_test::UdpSocket& socket, server::Address* from = nullptr) {
    std::optional<std::vector<uint8_t>> bytes = socket.Receive(500ms, from);
    if (!bytes) return std::nullopt;
    server::ReadResult read = server::ReadMessage(*bytes);
    return read.message;
}

bool LogSays(const server_test::ServerProcess& server, const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
        if (server.Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(WebSocketBridge, CarriesTheGamesSocketOnlyAndDeliversItsLastWordAsItCloses) {
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    std::string error;
    std::unique_ptr<net::WebSocketBridge> bridge =
        net::WebSocketBridge::Open(server.address(), "127.0.0.1:" + std::to_string(server.port()), {}, error);
    ASSERT_TRUE(bridge) << error;
    server_test::UdpSocket game, stranger;
    bridge->Serve(game.address().port);

    // Over the WebSocket a Create needs no cookie: had the stranger's crossed, a room would answer.
    stranger.SendTo(bridge->address(), server::WriteCreate(server::Cookie{}, server::Address{}));
    EXPECT_FALSE(Answer(stranger));
    EXPECT_FALSE(Answer(game));

    game.SendTo(bridge->address(), server::WriteCreate(server::Cookie{}, server::Address{}));
    server::Address from;
    std::optional<server::Message> created = Answer(game, &from);
    ASSERT_TRUE(created && created->type == server::Type::Created);
    EXPECT_EQ(from, bridge->address()) << "the server's answers come from where the game sent";
    std::string code(created->code.begin(), created->code.end());
    ASSERT_TRUE(LogSays(server, "room " + code + " created by")) << server.Log();

    // A burst still on its way when the game is done, the goodbye last.
    for (int i = 0; i < kBurst; i++) game.SendTo(bridge->address(), server::WriteKeepAlive(created->token));
    game.SendTo(bridge->address(), server::WriteLeave(created->token));
    bridge.reset();
    EXPECT_TRUE(LogSays(server, "room " + code + " closed: ")) << server.Log();
    EXPECT_NE(server.Log().find("(WebSocket) left"), std::string::npos) << server.Log();
}

}  // namespace
