// A stop signal ends an online airbrawl wherever it waits: for a player, in the
// handshake, for the other side's frame; with its exit code and its outputs whole.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "net/enet_transport.h"
#include "net/online_run.h"
#include "net/wire.h"
#include "support/run_airbrawl.h"
#include "support/wav_file.h"

namespace {

using namespace online_test;
using namespace std::chrono_literals;

constexpr auto kPromptly = 2s;  // a frame or two, and a process's start and end

std::vector<std::string> WithOutputs(std::vector<std::string> online) {
    online.insert(online.end(), {"--wav", "music.wav", "--record", "recording.txt"});
    return Arguments(online);
}

// Signals `side` and checks that it ended promptly with `signal`'s code and both outputs whole.
void ExpectStoppedBy(Side& side, int signal) {
    auto sent = std::chrono::steady_clock::now();
    side.Signal(signal);
    EXPECT_EQ(side.Wait(30s), 128 + signal) << side.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, kPromptly);
    EXPECT_NE(side.Err().find("airbrawl: stopped by signal " + std::to_string(signal)), std::string::npos)
        << side.Err();
    test::ReadWav(side.directory() / "music.wav");
    std::string recorded = test::ReadText(side.directory() / "recording.txt");
    std::string last = test::LastRecordedEvent(recorded);
    EXPECT_TRUE(last.ends_with(" close")) << recorded;
}

TEST(OnlineStop, AHostWaitingForAPlayerEndsOnEitherSignal) {
    for (int signal : {SIGINT, SIGTERM}) {
        Side host("host", {}, WithOutputs({"--host", "0"}));
        ASSERT_GT(host.HostPort(), 0) << host.Err();
        std::this_thread::sleep_for(200ms);
        ExpectStoppedBy(host, signal);
    }
}

TEST(OnlineStop, AJoinerWaitingForTheStartEndsOnASignal) {
    // The test hosts: it takes the connection and the hello, and never answers.
    uint16_t port = 0;
    std::string error;
    std::unique_ptr<net::Transport> silent =
        net::HostOverUdp(0, net::Encode(net::MakeRefuse(net::Refusal::Full)), port, error);
    ASSERT_TRUE(silent) << error;
    std::atomic<bool> done = false;
    std::atomic<bool> heard = false;
    std::thread service([&] {
        while (!done) {
            if (std::optional<net::TransportEvent> event = silent->Poll(10)) {
                if (event->kind == net::TransportEvent::Kind::Datagram) heard = true;
            }
        }
    });
    Side joiner("joiner", {}, WithOutputs({"--join", "127.0.0.1:" + std::to_string(port)}));
    for (int i = 0; i < 400 && !heard; i++) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(heard) << joiner.Err();
    ExpectStoppedBy(joiner, SIGINT);
    done = true;
    service.join();
}

TEST(OnlineStop, AFrameWaitingForTheOtherSideEndsOnASignal) {
    Side host("host", {"1 tap l", "701 tap f1"}, WithOutputs({"--host", "0", "--input-delay", "2"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("joiner", {}, Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(host.WaitForText("playing online", 20s)) << host.Err();
    std::this_thread::sleep_for(500ms);
    joiner.Signal(SIGSTOP);  // there, and silent: the host's frame waits for it
    std::this_thread::sleep_for(300ms);
    ExpectStoppedBy(host, SIGTERM);
    joiner.Kill();
}

}  // namespace
