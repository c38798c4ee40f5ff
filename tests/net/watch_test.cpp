// Watchers of an online duel through a real airbrawl-server on 127.0.0.1:
// from the start or late, each shows the host's very frames at the frames
// its script captures; a hundred reach the end, with what the server spent on
// them printed; and watchers that are wrong, garbled or try to play are
// answered as documented while the server stays up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "e2e/duel_script.h"
#include "net/online.h"
#include "net/online_run.h"
#include "server/protocol.h"
#include "server/server_process.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;
using namespace online_test;
using namespace std::chrono_literals;

// The duel: player 1 starts it, both fly and fire, Escape ends it, F10 quits.
const std::vector<std::string> kCaptures = {"690 capture menu", "900 capture flying", "1000 capture later",
                                            "1350 capture back"};

std::vector<std::string> WithCaptures(std::vector<std::string> lines) {
    lines.insert(lines.end(), kCaptures.begin(), kCaptures.end());
    return duel_e2e::InFrameOrder(lines);
}

std::vector<std::string> HostScript() {
    return WithCaptures({"1 tap l", "701 tap f1", "800 down up", "830 up up", "840 down right", "870 up right",
                         "850 down rshift", "852 up rshift", "1100 down esc", "1300 up esc", "1400 tap f10"});
}

std::vector<std::string> JoinerScript() {
    return WithCaptures(
        {"1 tap a", "790 down up", "820 up up", "850 down left", "880 up left", "860 down rshift", "862 up rshift"});
}

// The capture files a side wrote are the host's, byte for byte.
void ExpectTheHostsFrames(const Side& host, const Side& watcher) {
    std::vector<std::string> names = CaptureNames(host.directory());
    ASSERT_EQ(names.size(), kCaptures.size()) << host.directory();
    EXPECT_EQ(CaptureNames(watcher.directory()), names) << watcher.directory() << ": " << watcher.Err();
    for (const std::string& name : names) {
        EXPECT_EQ(test::ReadBytes(host.directory() / name), test::ReadBytes(watcher.directory() / name))
            << name << ": " << watcher.directory();
    }
}

// A duel hosted in a room of `server`, the two players at the machine's own pace.
struct Duel {
    explicit Duel(const server_test::ServerProcess& server, const std::string& delay = "2")
        : at("127.0.0.1:" + std::to_string(server.port())),
          host("watched-host", HostScript(),
               Arguments({"--realtime", "--host", "--server", at, "--watch-delay", delay})),
          code(RoomCode(host)) {}
    void Join() {
        joiner = std::make_unique<Side>("watched-joiner", JoinerScript(),
                                        Arguments({"--realtime", "--join", code, "--server", at}));
    }
    std::unique_ptr<Side> Watcher(const std::string& name) const {
        return std::make_unique<Side>(name, kCaptures, Arguments({"--watch", code, "--server", at}));
    }

    std::string at;
    Side host;
    std::string code;
    std::unique_ptr<Side> joiner;
};

struct Spent {
    double cpuSeconds = 0;
    long peakKilobytes = 0;
};

// What the server process has used so far, from /proc.
Spent SpentBy(pid_t pid) {
    Spent spent;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) user = std::stoul(field);
        if (i == 15) system = std::stoul(field);
    }
    spent.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) spent.peakKilobytes = std::atol(line.c_str() + 6);
    }
    return spent;
}

TEST(Watching, TenFromTheStartAndOneLateShowTheHostsFramesAndTheHostCountsThem) {
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    Duel duel(server);
    ASSERT_EQ(duel.code.size(), 6u) << duel.host.Err();
    std::vector<std::unique_ptr<Side>> watchers;
    for (int i = 0; i < 10; i++) watchers.push_back(duel.Watcher("watcher-" + std::to_string(i)));
    auto started = std::chrono::steady_clock::now();
    duel.Join();
    // As late as the duel allows: its last second (it lasts 21 s), so that nearly all of it is caught up.
    std::this_thread::sleep_until(started + 19s);
    std::unique_ptr<Side> late = duel.Watcher("watcher-late");
    EXPECT_EQ(duel.host.Wait(), 0) << duel.host.Err();
    EXPECT_EQ(duel.joiner->Wait(), 0) << duel.joiner->Err();
    watchers.push_back(std::move(late));
    for (const std::unique_ptr<Side>& watcher : watchers) {
        EXPECT_EQ(watcher->Wait(60s), 0) << watcher->Err();
        EXPECT_NE(watcher->Err().find("watching room " + duel.code + ", 2 s behind the players"), std::string::npos)
            << watcher->Err();
        EXPECT_NE(watcher->Err().find("played whole"), std::string::npos) << watcher->Err();
        ExpectTheHostsFrames(duel.host, *watcher);
    }
    EXPECT_NE(duel.host.Err().find("airbrawl: 11 watching"), std::string::npos) << duel.host.Err();
    // The other player hears the count from the server every 2 s: the ten at least.
    std::string joinerSays = duel.joiner->Err();
    size_t counted = joinerSays.find(" watching\n");
    ASSERT_NE(counted, std::string::npos) << joinerSays;
    EXPECT_GE(std::atoi(joinerSays.c_str() + joinerSays.rfind(' ', counted - 1) + 1), 10) << joinerSays;
    EXPECT_TRUE(server.running());
}

TEST(Watching, AHundredWatchersReachTheEndAndWhatTheServerSpentOnThemIsPrinted) {
    constexpr int kWatchers = 100;
    server_test::ServerProcess server({"--watchers-per-address", "128"});
    ASSERT_GT(server.port(), 0) << server.Log();
    Duel duel(server, "0");
    ASSERT_EQ(duel.code.size(), 6u) << duel.host.Err();
    Spent before = SpentBy(server.child().pid());
    std::vector<std::unique_ptr<Side>> watchers;
    for (int i = 0; i < kWatchers; i++) watchers.push_back(duel.Watcher("crowd-" + std::to_string(i)));
    duel.Join();
    EXPECT_EQ(duel.host.Wait(), 0) << duel.host.Err();
    int whole = 0;
    for (const std::unique_ptr<Side>& watcher : watchers) {
        EXPECT_EQ(watcher->Wait(60s), 0) << watcher->Err();
        ExpectTheHostsFrames(duel.host, *watcher);
        whole += watcher->Err().find("played whole") != std::string::npos;
    }
    EXPECT_EQ(whole, kWatchers);
    Spent after = SpentBy(server.child().pid());
    std::printf("server for %d watchers of a 21 s duel: %.2f s of CPU (%.2f s before they came), peak memory %ld KB\n",
                kWatchers, after.cpuSeconds - before.cpuSeconds, before.cpuSeconds, after.peakKilobytes);
    EXPECT_NE(duel.host.Err().find("airbrawl: 100 watching"), std::string::npos) << duel.host.Err();
    EXPECT_EQ(duel.joiner->Wait(), 0) << duel.joiner->Err();
}

TEST(Watching, WrongGarbledAndMeddlingWatchersAreAnsweredAndTheServerStaysUp) {
    using namespace server;
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    // A room, made by a player of the test's own, who must hear nothing of any watcher.
    server_test::UdpSocket player;
    auto ask = [&](const server_test::UdpSocket& from, const std::vector<uint8_t>& bytes) {
        from.SendTo(server.address(), bytes);
        std::optional<std::vector<uint8_t>> answer = from.Receive(2s);
        return answer ? ReadMessage(*answer).message : std::nullopt;
    };
    std::optional<Message> cookie = ask(player, WriteHello());
    ASSERT_TRUE(cookie);
    std::optional<Message> created = ask(player, WriteCreate(cookie->cookie, {}));
    ASSERT_TRUE(created && created->type == Type::Created);
    std::string code(created->code.begin(), created->code.end());

    // A wrong code: refused at once, exit 5.
    std::string at = "127.0.0.1:" + std::to_string(server.port());
    Code wrong = created->code;
    wrong[0] = wrong[0] == 'Z' ? 'Y' : 'Z';
    auto begun = std::chrono::steady_clock::now();
    Side stranger("watch-wrong", kCaptures,
                  Arguments({"--watch", std::string(wrong.begin(), wrong.end()), "--server", at}));
    EXPECT_EQ(stranger.Wait(10s), net::kExitNoGame) << stranger.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s) << "at once, not after the server's silence";
    EXPECT_NE(stranger.Err().find("no room has that code"), std::string::npos) << stranger.Err();

    // Garbage, and the watcher's own messages mangled: no answer, or Error 8, never a crash.
    server_test::UdpSocket meddler("127.0.0.2");
    std::vector<uint8_t> shortWatch = WriteWatch(Cookie{}, created->code, 0);
    shortWatch.pop_back();
    for (const std::vector<uint8_t>& junk :
         {std::vector<uint8_t>{'A', 'B'}, std::vector<uint8_t>(1500, 0x41), shortWatch, std::vector<uint8_t>{0xff}}) {
        meddler.SendTo(server.address(), junk);
    }
    std::optional<std::vector<uint8_t>> answer = meddler.Receive(300ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ReadMessage(*answer).message->error, ErrorCode::Malformed);

    // A watcher of the room tries to play: its Relay and Stream name no seat of it, and go nowhere.
    std::optional<Message> watcherCookie = ask(meddler, WriteWatch(Cookie{}, created->code, 0));
    ASSERT_TRUE(watcherCookie && watcherCookie->type == Type::Cookie);
    std::optional<Message> watching = ask(meddler, WriteWatch(watcherCookie->cookie, created->code, 0));
    ASSERT_TRUE(watching && watching->type == Type::WatchData);
    for (const std::vector<uint8_t>& input :
         {WriteRelay(Token{1, 2, 3, 4, 5, 6, 7, 8}, std::vector<uint8_t>{0x1e, 0x9e}),
          WriteStream(Token{8, 7, 6, 5, 4, 3, 2, 1}, 0, 0, std::vector<uint8_t>{'x'}),
          WriteKeepAlive(Token{1, 1, 1, 1, 1, 1, 1, 1})}) {
        std::optional<Message> refused = ask(meddler, input);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->type, Type::Error);
        EXPECT_EQ(refused->error, ErrorCode::NotInRoom);
    }
    EXPECT_FALSE(player.Receive(300ms)) << "nothing a watcher sent reached the player";
    EXPECT_TRUE(server.running());
    std::optional<Message> kept = ask(player, WriteKeepAlive(created->token));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, Type::KeptAlive) << "and the room still stands";
}

}  // namespace
