// The real airbrawl-server on 127.0.0.1: rooms met over UDP, the relay
// UDP<->UDP and WebSocket<->UDP, /stats and the page's files, and bad
// input of every kind answered as documented while it stays up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

#include "server/protocol.h"
#include "server/room_client.h"
#include "server/room_server.h"
#include "server/server_process.h"
#include "support/run_airbrawl.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using namespace server;
using server_test::ServerProcess;
using server_test::UdpSocket;
using std::chrono::milliseconds;

int64_t NowMs() {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A native player: its room client on its own UDP socket.
struct Native {
    explicit Native(const Address& server) : client(false, server, Address{}), server(server) {}
    UdpSocket socket;
    RoomClient client;
    Address server;
    std::vector<std::vector<uint8_t>> received;

    void Step() {
        for (const Outgoing& out : client.Poll(NowMs())) socket.SendTo(out.toServer ? server : out.to, out.bytes);
        Address from;
        while (auto bytes = socket.Receive(milliseconds(1), &from)) {
            if (auto game = client.Receive(from, *bytes, NowMs())) received.emplace_back(game->begin(), game->end());
        }
    }
};

bool RunUntil(const std::function<bool()>& done, std::vector<Native*> players,
              milliseconds limit = milliseconds(5000)) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        for (Native* p : players) p->Step();
        if (done()) return true;
    }
    return false;
}

// A page: a WebSocket on /ws.
struct Page {
    asio::io_context context;
    websocket::stream<beast::tcp_stream> socket{context};

    explicit Page(uint16_t port) {
        beast::get_lowest_layer(socket).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        socket.handshake("127.0.0.1:" + std::to_string(port), "/ws");
        socket.binary(true);
    }
    void Send(const std::vector<uint8_t>& bytes) { socket.write(asio::buffer(bytes)); }
    std::vector<uint8_t> Receive() {
        beast::get_lowest_layer(socket).expires_after(std::chrono::seconds(5));
        beast::flat_buffer buffer;
        socket.read(buffer);
        auto data = buffer.cdata();
        return {static_cast<const uint8_t*>(data.data()), static_cast<const uint8_t*>(data.data()) + data.size()};
    }
};

struct Reply {
    int status = 0;
    std::string contentType, body;
};

Reply Get(uint16_t port, const std::string& target) {
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    stream.expires_after(std::chrono::seconds(5));
    http::read(stream, buffer, response);
    return {static_cast<int>(response.result_int()), std::string(response[http::field::content_type]), response.body()};
}

Message Read(const std::optional<std::vector<uint8_t>>& bytes) {
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    ReadResult read = ReadMessage(*bytes);
    EXPECT_TRUE(read.message);
    return read.message.value_or(Message{});
}

// Two native players in one room; their tokens are the clients' own, used through Relay by hand.
struct Room {
    Native host, guest;
    explicit Room(const Address& server) : host(server), guest(server) {
        host.client.Create(NowMs());
        EXPECT_TRUE(RunUntil([&] { return host.client.state() == ClientState::Waiting; }, {&host}));
        guest.client.Join(host.client.code(), NowMs());
        EXPECT_TRUE(RunUntil(
            [&] {
                return host.client.state() == ClientState::Connected && guest.client.state() == ClientState::Connected;
            },
            {&host, &guest}));
    }
};

TEST(ServerProgram, TwoNativePlayersMeetAndTheRelayCarriesBothWays) {
    ServerProcess server;
    ASSERT_NE(server.port(), 0) << server.Log();
    Room room(server.address());
    EXPECT_EQ(room.host.client.path(), RoomPath::Direct) << "on one machine the holes open at once";
    EXPECT_EQ(room.host.client.directAddress(), room.guest.socket.address());

    // The relay, as a pair whose holes stayed shut would use it.
    std::vector<uint8_t> there(600, 0x5A), back = {7, 7, 7};
    Native& host = room.host;
    Native& guest = room.guest;
    auto viaRelay = [](Native& from, const std::vector<uint8_t>& payload) {
        from.socket.SendTo(from.server, WriteRelay(from.client.token(), payload));
    };
    viaRelay(host, there);
    EXPECT_TRUE(RunUntil([&] { return !guest.received.empty(); }, {&host, &guest}));
    viaRelay(guest, back);
    EXPECT_TRUE(RunUntil([&] { return !host.received.empty(); }, {&host, &guest}));
    ASSERT_EQ(guest.received.size(), 1u);
    EXPECT_EQ(guest.received[0], there);
    ASSERT_EQ(host.received.size(), 1u);
    EXPECT_EQ(host.received[0], back);

    Reply stats = Get(server.port(), "/stats");
    EXPECT_EQ(stats.status, 200);
    EXPECT_EQ(stats.contentType, "application/json");
    EXPECT_EQ(
        stats.body,
        R"({"rooms":1,"players":2,"relayedDatagrams":2,"relayedBytes":603,"connections":1,"watchers":0,"streamBytes":0})"
        "\n");
    std::string log = server.Log();
    EXPECT_NE(log.find(" created by 127.0.0.1:" + std::to_string(host.socket.address().port)), std::string::npos)
        << log;
    EXPECT_NE(log.find(" joined by 127.0.0.1:" + std::to_string(guest.socket.address().port)), std::string::npos)
        << log;
}

TEST(ServerProgram, APageAndANativePlayerRelayThroughIt) {
    ServerProcess server;
    ASSERT_NE(server.port(), 0) << server.Log();
    Native host(server.address());
    host.client.Create(NowMs());
    ASSERT_TRUE(RunUntil([&] { return host.client.state() == ClientState::Waiting; }, {&host}));

    Page page(server.port());
    RoomClient pageClient(true, Address{}, Address{});
    pageClient.Join(host.client.code(), NowMs());
    for (const Outgoing& out : pageClient.Poll(NowMs())) page.Send(out.bytes);
    for (int i = 0; i < 2; i++) {
        std::vector<uint8_t> bytes = page.Receive();
        pageClient.Receive(Address{}, bytes, NowMs());
    }
    ASSERT_EQ(pageClient.state(), ClientState::Connected);
    EXPECT_EQ(pageClient.path(), RoomPath::Relayed);
    ASSERT_TRUE(RunUntil([&] { return host.client.state() == ClientState::Connected; }, {&host}));
    EXPECT_EQ(host.client.path(), RoomPath::Relayed) << "a page has no straight path";

    std::vector<uint8_t> fromPage = {1, 2, 3, 4}, fromHost(1200, 0xA5);
    page.Send(pageClient.Wrap(fromPage).bytes);
    ASSERT_TRUE(RunUntil([&] { return !host.received.empty(); }, {&host}));
    EXPECT_EQ(host.received[0], fromPage);
    Outgoing out = host.client.Wrap(fromHost);
    ASSERT_TRUE(out.toServer);
    host.socket.SendTo(server.address(), out.bytes);
    std::vector<uint8_t> relayed = page.Receive();
    auto game = pageClient.Receive(Address{}, relayed, NowMs());
    ASSERT_TRUE(game);
    EXPECT_EQ(std::vector<uint8_t>(game->begin(), game->end()), fromHost);

    // The page closes: the native side is told at once.
    beast::get_lowest_layer(page.socket).socket().close();
    ASSERT_TRUE(RunUntil([&] { return host.client.state() == ClientState::PeerLeft; }, {&host}));
    EXPECT_NE(server.Log().find("closed its WebSocket"), std::string::npos) << server.Log();
}

TEST(ServerProgram, TwoPagesPlayThroughIt) {
    ServerProcess server;
    ASSERT_NE(server.port(), 0) << server.Log();
    Page host(server.port()), guest(server.port());
    RoomClient hostClient(true, Address{}, Address{}), guestClient(true, Address{}, Address{});
    auto exchange = [](Page& page, RoomClient& client, int answers) {
        for (const Outgoing& out : client.Poll(NowMs())) page.Send(out.bytes);
        for (int i = 0; i < answers; i++) {
            std::vector<uint8_t> bytes = page.Receive();
            client.Receive(Address{}, bytes, NowMs());
        }
    };
    hostClient.Create(NowMs());
    exchange(host, hostClient, 1);
    ASSERT_EQ(hostClient.state(), ClientState::Waiting);
    guestClient.Join(hostClient.code(), NowMs());
    exchange(guest, guestClient, 2);
    exchange(host, hostClient, 1);
    ASSERT_EQ(hostClient.path(), RoomPath::Relayed);
    ASSERT_EQ(guestClient.path(), RoomPath::Relayed);
    for (auto [from, to, fromClient, toClient] :
         {std::tuple{&host, &guest, &hostClient, &guestClient}, std::tuple{&guest, &host, &guestClient, &hostClient}}) {
        std::vector<uint8_t> payload = {static_cast<uint8_t>(from == &host ? 1 : 2), 42};
        from->Send(fromClient->Wrap(payload).bytes);
        std::vector<uint8_t> bytes = to->Receive();
        auto game = toClient->Receive(Address{}, bytes, NowMs());
        ASSERT_TRUE(game);
        EXPECT_EQ(std::vector<uint8_t>(game->begin(), game->end()), payload);
    }
    EXPECT_NE(Get(server.port(), "/stats").body.find("\"relayedDatagrams\":2,"), std::string::npos);
}

TEST(ServerProgram, ServesThePageAndNothingOutsideItsFolder) {
    fs::path base = fs::temp_directory_path() / ("airbrawl-web-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "web");
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    write(base / "web/index.html", "<title>Airbrawl</title>");
    write(base / "web/airbrawl.js", "var Module;");
    write(base / "web/airbrawl.wasm", std::string("\0asm\1\0\0\0", 8));
    write(base / "web/airbrawl.data", "data");
    write(base / "web/.hidden", "hidden");
    write(base / "secret.txt", "secret");
    fs::create_symlink(base / "secret.txt", base / "web/link.txt");
    ServerProcess server({"--web", (base / "web").string()});
    ASSERT_NE(server.port(), 0) << server.Log();
    struct Case {
        const char* target;
        int status;
        const char* type;
        std::string body;
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<title>Airbrawl</title>"},
        {"/?room=K7PQ2M", 200, "text/html; charset=utf-8", "<title>Airbrawl</title>"},
        {"/airbrawl.js", 200, "text/javascript; charset=utf-8", "var Module;"},
        {"/airbrawl.wasm", 200, "application/wasm", std::string("\0asm\1\0\0\0", 8)},
        {"/airbrawl.data", 200, "application/octet-stream", "data"},
        {"/../secret.txt", 404, nullptr, ""},
        {"/%2e%2e/secret.txt", 404, nullptr, ""},
        {"/web/../../secret.txt", 404, nullptr, ""},
        {"/link.txt", 404, nullptr, ""},
        {"/.hidden", 404, nullptr, ""},
        {"//etc/passwd", 404, nullptr, ""},
        {"/missing.js", 404, nullptr, ""},
    };
    for (const Case& c : cases) {
        Reply reply = Get(server.port(), c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        if (c.type) {
            EXPECT_EQ(reply.contentType, c.type) << c.target;
        }
        if (c.status == 200) {
            EXPECT_EQ(reply.body, c.body) << c.target;
        }
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
    }
    fs::remove_all(base);
}

// Each bad input gets its documented answer (or none), and the server answers a Hello after all of them.
TEST(ServerProgram, BadInputIsAnsweredAsDocumentedAndTheServerStaysUp) {
    ServerProcess server;
    ASSERT_NE(server.port(), 0) << server.Log();
    UdpSocket stranger;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<ErrorCode> error;  // nullopt: no answer at all
    };
    std::vector<uint8_t> hugeRelay = WriteRelay(Token{}, std::vector<uint8_t>(3000, 1));
    const Case cases[] = {
        {"garbage", {0x13, 0x37, 0, 1, 2, 3, 4, 5, 6, 7}, std::nullopt},
        {"an empty datagram", {}, std::nullopt},
        {"a truncated header", {'A', 'B', 1}, std::nullopt},
        {"a truncated Join", {'A', 'B', 1, 0x03, 0, 0, 0, 0, 0}, ErrorCode::Malformed},
        {"another version", {'A', 'B', 9, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorCode::BadVersion},
        {"an unknown type", {'A', 'B', 1, 0x55, 0, 0}, ErrorCode::Malformed},
        {"the server's own answer", WritePeerLeft(), std::nullopt},
        {"a relay too large", hugeRelay, ErrorCode::TooLarge},
        {"a relay of no seat", WriteRelay(Token{1}, std::vector<uint8_t>{1}), ErrorCode::NotInRoom},
        {"a join with a wrong cookie", WriteJoin(Cookie{}, {'2', '2', '2', '2', '2', '2'}, {}), ErrorCode::StaleCookie},
    };
    for (const Case& c : cases) {
        stranger.SendTo(server.address(), c.bytes);
        auto answer = stranger.Receive(milliseconds(c.error ? 2000 : 200));
        if (!c.error) {
            EXPECT_FALSE(answer) << c.what;
            continue;
        }
        Message m = Read(answer);
        EXPECT_EQ(m.type, Type::Error) << c.what;
        EXPECT_EQ(m.error, *c.error) << c.what;
        EXPECT_LE(answer->size(), c.bytes.size()) << c.what;
    }

    // A third player, and a flood of room requests from one address.
    Room room(server.address());
    Native third(server.address());
    third.client.Join(room.host.client.code(), NowMs());
    ASSERT_TRUE(RunUntil([&] { return third.client.state() == ClientState::Failed; }, {&third}));
    EXPECT_EQ(third.client.refusal(), ErrorCode::RoomFull);
    std::vector<std::unique_ptr<UdpSocket>> flood;
    for (int i = 0; i < 40; i++) flood.push_back(std::make_unique<UdpSocket>("127.0.0.2"));
    std::map<std::string, int> answers;
    for (auto& socket : flood) {
        socket->SendTo(server.address(), WriteHello());
        Message hello = Read(socket->Receive(milliseconds(2000)));
        if (hello.type == Type::Cookie) {
            // Again and again, as a flood would: one address and port has one waiting room.
            for (int i = 0; i < 5; i++) socket->SendTo(server.address(), WriteCreate(hello.cookie, {}));
            hello = Read(socket->Receive(milliseconds(2000)));
            while (socket->Receive(milliseconds(20))) {
            }
        }
        answers[hello.type == Type::Created ? "created" : RefusalText(hello.error)]++;
    }
    EXPECT_EQ(answers["created"], Limits{}.roomsPerAddress);
    EXPECT_EQ(
        answers["created"] + answers[RefusalText(ErrorCode::ServerFull)] + answers[RefusalText(ErrorCode::RateLimited)],
        40);
    EXPECT_NE(Get(server.port(), "/stats").body.find("\"rooms\":17,"), std::string::npos);

    // Oversized and text WebSocket messages close their connection with 1009 and 1003.
    for (auto [message, code] : {std::pair{std::string(kMaxMessage + 1, 'x'), websocket::close_code::too_big},
                                 std::pair{std::string("hello"), websocket::close_code::bad_payload}}) {
        Page page(server.port());
        page.socket.binary(code == websocket::close_code::too_big);
        page.socket.write(asio::buffer(message));
        beast::flat_buffer buffer;
        beast::error_code ec;
        page.socket.read(buffer, ec);
        EXPECT_EQ(ec, websocket::error::closed);
        EXPECT_EQ(page.socket.reason().code, code);
    }

    // Connections past an address's limit are closed before a byte is read.
    {
        asio::io_context context;
        std::vector<std::unique_ptr<beast::tcp_stream>> held;
        for (int i = 0; i < Limits{}.connectionsPerAddress + 1; i++) {
            held.push_back(std::make_unique<beast::tcp_stream>(context));
            held.back()->connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
        }
        // Closed at once: readable within a second, and at its end (the server's idle limit is 30 s).
        pollfd closed{held.back()->socket().native_handle(), POLLIN, 0};
        ASSERT_EQ(poll(&closed, 1, 1000), 1) << "the one past the limit is not closed";
        char byte;
        EXPECT_EQ(recv(closed.fd, &byte, 1, 0), 0);
        held.pop_back();
        EXPECT_TRUE(held.front()->socket().is_open());
    }
    // Closed connections give their places back, once the server has seen them close.
    bool servedAgain = false;
    for (int attempt = 0; attempt < 100 && !servedAgain; attempt++) {
        try {
            servedAgain = Get(server.port(), "/stats").status == 200;
        } catch (const boost::system::system_error&) {
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    EXPECT_TRUE(servedAgain);

    // A player who vanishes without a word leaves the server as it was.
    {
        Native vanishing(server.address());
        vanishing.client.Create(NowMs());
        vanishing.Step();
    }
    EXPECT_TRUE(server.running());
    stranger.SendTo(server.address(), WriteHello());
    EXPECT_EQ(Read(stranger.Receive(milliseconds(2000))).type, Type::Cookie);
    EXPECT_EQ(Get(server.port(), "/stats").status, 200);
}

TEST(ServerProgram, ABadOptionOrABusyPortEndsItWithItsCode) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* says;
    };
    ServerProcess holder;
    ASSERT_NE(holder.port(), 0);
    const Case cases[] = {
        {{}, 2, "--listen is needed"},
        {{"--listen", "localhost:6470"}, 2, "not a numeric ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:0", "--loud"}, 2, "unknown option --loud"},
        {{"--listen", "127.0.0.1:" + std::to_string(holder.port())}, 4, "TCP 127.0.0.1:"},
        {{"--listen", "127.0.0.1:0", "--web", "/nonexistent/web"}, 4, "/nonexistent/web"},
    };
    for (const Case& c : cases) {
        fs::path err = fs::temp_directory_path() / ("airbrawl-server-option-" + std::to_string(getpid()));
        std::vector<std::string> command = {AIRBRAWL_SERVER_BINARY};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        test::ChildProcess child(command, test::ChildOptions{{}, {}, "/dev/null", err});
        test::ExitStatus status = child.Wait();
        EXPECT_EQ(status.code, c.code) << c.says;
        EXPECT_NE(test::ReadText(err).find(c.says), std::string::npos) << test::ReadText(err);
        fs::remove(err);
    }
}

// The manual page and the package's settings cannot drift from the program: each option --help
// lists has its entry, and the default address the service is given is one the program takes.
TEST(ServerProgram, TheManualPageAndThePackagesDefaultsMatchTheProgram) {
    fs::path help = fs::temp_directory_path() / ("airbrawl-server-help-" + std::to_string(getpid()));
    test::ChildProcess child({AIRBRAWL_SERVER_BINARY, "--help"}, test::ChildOptions{{}, {}, help, "/dev/null"});
    ASSERT_EQ(child.Wait().code, 0);
    std::string options = test::ReadText(help);
    fs::remove(help);
    std::string page = test::ReadText(fs::path(AIRBRAWL_SOURCE_DIR) / "packaging/airbrawl-server.6");
    page = page.substr(std::min(page.find(".SH OPTIONS"), page.size()));
    int found = 0;
    for (size_t at = options.find("--"); at != std::string::npos; at = options.find("--", at + 2)) {
        std::string option = options.substr(at, options.find_first_of(" ,\n", at) - at);
        EXPECT_NE(page.find("\\-\\-" + option.substr(2)), std::string::npos) << option << " has no entry";
        found++;
    }
    EXPECT_GE(found, 4);
    std::string defaults = test::ReadText(fs::path(AIRBRAWL_SOURCE_DIR) / "debian/airbrawl-server.default");
    const std::string key = "\nAIRBRAWL_SERVER_LISTEN=";
    size_t at = defaults.find(key);
    ASSERT_NE(at, std::string::npos);
    std::string listen = defaults.substr(at + key.size(), defaults.find('\n', at + key.size()) - at - key.size());
    EXPECT_TRUE(ParseAddress(listen)) << listen;
}

}  // namespace
