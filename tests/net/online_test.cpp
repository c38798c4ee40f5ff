// Two airbrawl processes play one duel over 127.0.0.1, and one local run of
// their merged input must show the very same frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "build_id.h"
#include "e2e/duel_script.h"
#include "host/common/replay.h"
#include "host/common/replay_folder.h"
#include "net/agreement.h"
#include "net/echo_peer.h"
#include "net/enet_transport.h"
#include "net/handshake.h"
#include "net/online.h"
#include "net/online_run.h"
#include "net/relay.h"
#include "net/tcp_forward.h"
#include "net/websocket_bridge.h"
#include "pc/exit.h"
#include "pc/fiber.h"  // AIRBRAWL_ADDRESS_SANITIZER
#include "pc/hardware.h"
#include "server/server_process.h"
#include "support/loopback_address.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;

using namespace online_test;
using namespace std::chrono_literals;

const std::vector<std::string> kCaptures = {"690 capture menu", "760 capture start", "900 capture flying",
                                            "1000 capture later", "1350 capture back"};

// Player 1 answers the sound dialog, starts the duel, flies and fires with the grey keys, then quits.
std::vector<std::string> HostScript() {
    std::vector<std::string> lines = {"1 tap l",        "701 tap f1",   "800 down up",     "830 up up",
                                      "840 down right", "870 up right", "850 down rshift", "852 up rshift",
                                      "1100 down esc",  "1300 up esc",  "1400 tap f10"};
    lines.insert(lines.end(), kCaptures.begin(), kCaptures.end());
    return duel_e2e::InFrameOrder(lines);
}

// Player 2 flies with the grey keys too, which reach the game as its own scheme's R, G, F, D
// and left Shift; its "a" in the sound dialog is not its to give.
std::vector<std::string> JoinerScript() {
    std::vector<std::string> lines = {"1 tap a",     "790 down up",     "820 up up",    "850 down left",
                                      "880 up left", "860 down rshift", "862 up rshift"};
    lines.insert(lines.end(), kCaptures.begin(), kCaptures.end());
    return duel_e2e::InFrameOrder(lines);
}

// What both machines took, as one script: each side's input D frames on, player 2's as its scheme's keys.
std::vector<std::string> MergedScript(int delay) {
    std::vector<std::string> player2 = {"790 down r", "820 up r",        "850 down d",
                                        "880 up d",   "860 down lshift", "862 up lshift"};
    std::vector<std::string> host = HostScript(), lines;
    for (const std::string& line : ShiftInput(host, delay)) {
        if (line.find("capture") == std::string::npos) lines.push_back(line);
    }
    for (const std::string& line : ShiftInput(player2, delay)) lines.push_back(line);
    lines.insert(lines.end(), kCaptures.begin(), kCaptures.end());
    return duel_e2e::InFrameOrder(lines);
}

void ExpectSameCaptures(const std::filesystem::path& a, const std::filesystem::path& b,
                        size_t count = kCaptures.size()) {
    std::vector<std::string> names = CaptureNames(a);
    ASSERT_EQ(names.size(), count) << a;
    EXPECT_EQ(names, CaptureNames(b)) << b;
    for (const std::string& name : names) {
        EXPECT_EQ(test::ReadBytes(a / name), test::ReadBytes(b / name)) << name << ": " << a << " and " << b;
    }
}

// Both sides play to the end with the same frames as one local run of their input moved by the delay,
// and the joiner's recording (made with --record recording.txt) plays the same duel again. Unless
// a test made them, the machines never came apart (a mend would leave the frames alike).
void ExpectTheSameDuel(Side& host, Side& joiner, bool cameApart = false) {
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
    for (const Side* side : {&host, &joiner}) {
        EXPECT_EQ(side->Err().find("the two sides disagree") == std::string::npos, !cameApart) << side->Err();
    }
    ExpectSameCaptures(host.directory(), joiner.directory());

    int delay = host.Delay();
    ASSERT_GE(delay, 0) << host.Err();
    EXPECT_EQ(delay, joiner.Delay());
    test::RunResult local = test::RunAirbrawl(MergedScript(delay));
    EXPECT_EQ(local.exitCode, 0) << local.err;
    ExpectSameCaptures(host.directory(), local.directory);

    // The joiner's recording holds both players' input: replayed alone it gives the same duel.
    std::istringstream recorded(test::ReadText(joiner.directory() / "recording.txt"));
    std::vector<std::string> replay(kCaptures.begin(), kCaptures.end());
    for (std::string line; std::getline(recorded, line);) replay.push_back(line);
    test::RunResult again = test::RunAirbrawl(duel_e2e::InFrameOrder(replay));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ExpectSameCaptures(host.directory(), again.directory);
}

// Plays the duel, the joiner reaching the host through `joinPort` (the host's own, or a relay's).
void PlayAndCompare(Side& host, int joinPort, const std::vector<std::string>& joinerOptions) {
    std::vector<std::string> join = {"--join", "127.0.0.1:" + std::to_string(joinPort), "--record", "recording.txt"};
    join.insert(join.end(), joinerOptions.begin(), joinerOptions.end());
    Side joiner("joiner", JoinerScript(), Arguments(join));
    ExpectTheSameDuel(host, joiner);
}

TEST(OnlineDuel, BothSidesAndTheMergedLocalRunShowTheSameFrames) {
    Side host("host", HostScript(), Arguments({"--host", "0", "--input-delay", "3"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    PlayAndCompare(host, port, {});
    EXPECT_EQ(host.Delay(), 3);
}

// The joiner's machine comes apart from the host's mid-duel (one byte of its text memory, which
// no picture shows): the host's state sets it right, each side says so once, and the duel goes on
// to the frames of the local run. A sanitizer build's states cannot leave their process, so
// there both sides stop with the report, the host saying why.
TEST(OnlineDuel, AMachineThatComesApartIsSetLikeTheHostsAndTheDuelGoesOn) {
    constexpr int kFaultAt = 880;
    Side host("host", HostScript(), Arguments({"--host", "0"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("joiner", JoinerScript(),
                Arguments({"--join", "127.0.0.1:" + std::to_string(port), "--record", "recording.txt",
                           "--test-disagree-at", std::to_string(kFaultAt)}));
    const std::string disagreed = "airbrawl: the two sides disagreed at frame ";
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    EXPECT_EQ(host.Wait(), pc::kExitMachinesDiffer) << host.Err();
    EXPECT_EQ(joiner.Wait(), pc::kExitMachinesDiffer) << joiner.Err();
    EXPECT_NE(host.Err().find("cannot be set alike: a sanitizer build's save state cannot leave its process"),
              std::string::npos)
        << host.Err();
    EXPECT_NE(joiner.Err().find("airbrawl: the two sides disagree at frame "), std::string::npos) << joiner.Err();
#else
    ExpectTheSameDuel(host, joiner, true);
    for (const Side* side : {&host, &joiner}) {
        std::string err = side->Err();
        size_t said = err.find(disagreed);
        ASSERT_NE(said, std::string::npos) << err;
        EXPECT_EQ(err.find(disagreed, said + 1), std::string::npos) << "said twice:\n" << err;
        EXPECT_GE(std::stoi(err.substr(said + disagreed.size())), kFaultAt) << err;
    }
    EXPECT_NE(host.Err().find("; the other side took this side's state of frame "), std::string::npos) << host.Err();
    EXPECT_NE(joiner.Err().find("; this side took the host's state of frame "), std::string::npos) << joiner.Err();
#endif
}

// The one replay a side kept in its kept/, decoded; its bytes in `bytes`.
host::Replay KeptReplay(const fs::path& directory, std::string& bytes) {
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(directory / "kept")) {
        if (host::IsReplayFileName(entry.path().filename().string())) replays.push_back(entry.path());
    }
    host::Replay replay;
    std::string why;
    EXPECT_EQ(replays.size(), 1u) << directory;
    if (replays.empty()) return replay;
    bytes = test::ReadText(replays[0]);
    EXPECT_TRUE(host::DecodeReplay(bytes, replay, why)) << why;
    return replay;
}

// Each side keeps the same run, both players' input in it; either, played back alone, is the host's duel.
TEST(OnlineDuel, EachSideKeepsAReplayThatPlaysBackToTheHostsFrames) {
    Side host("host", HostScript(), Arguments({"--host", "0", "--replay-dir", "kept"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("joiner", JoinerScript(),
                Arguments({"--join", "127.0.0.1:" + std::to_string(port), "--replay-dir", "kept"}));
    ASSERT_EQ(host.Wait(), 0) << host.Err();
    ASSERT_EQ(joiner.Wait(), 0) << joiner.Err();
    std::string hostBytes, joinerBytes;
    host::Replay hosts = KeptReplay(host.directory(), hostBytes), joiners = KeptReplay(joiner.directory(), joinerBytes);
    EXPECT_EQ(hosts.input, joiners.input);
    EXPECT_EQ(hosts.hashes, joiners.hashes);
    EXPECT_EQ(hosts.header.frames, joiners.header.frames);
    for (const std::string* bytes : {&hostBytes, &joinerBytes}) {
        fs::path file = fs::path(AIRBRAWL_TEST_OUTPUT_DIR) / ("online-" + std::to_string(getpid()) + ".replay");
        std::ofstream(file, std::ios::binary) << *bytes;
        test::RunResult played = test::RunAirbrawl(HostScript(), {"--replay", file.string()});
        EXPECT_EQ(played.exitCode, 0) << played.err;
        EXPECT_NE(played.err.find("played whole"), std::string::npos) << played.err;
        ExpectSameCaptures(host.directory(), played.directory);
    }
}

TEST(OnlineDuel, ThroughALossyReorderingRelayTheFramesStillAgree) {
    Side host("host", HostScript(), Arguments({"--host", "0"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Relay relay(port, RelayFaults{}, 1234);
    PlayAndCompare(host, relay.port(), {});
    EXPECT_GT(relay.dropped(), 0u);
    EXPECT_GT(host.Delay(), 1) << "a delay taken from a round trip of tens of milliseconds";
}

// The figures a side's closing line gives: frames waited, rollbacks, the longest rollback; all -1 without it.
struct OnlineCost {
    long waited = -1, rollbacks = -1, longest = -1;
};
OnlineCost CostOf(const std::string& err) {
    OnlineCost cost;
    size_t at = err.find("airbrawl: online: ");
    if (at != std::string::npos) {
        std::sscanf(err.c_str() + at,
                    "airbrawl: online: %ld frames waited, %*d ms in all, the longest %*d ms; %ld "
                    "rollbacks, the longest %ld frames",
                    &cost.waited, &cost.rollbacks, &cost.longest);
    }
    return cost;
}

// At the machine's own pace, as players play, through the lossy relay: the same duel as ever,
// with both sides' guesses put right, and each side's closing line says what it cost.
TEST(OnlineDuel, AtTheMachinesPaceThroughTheRelayTheFramesAgreeAndHardlyWait) {
    Side host("host", HostScript(), Arguments({"--host", "0", "--realtime"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Relay relay(port, RelayFaults{}, 99);
    Side joiner(
        "joiner", JoinerScript(),
        Arguments({"--join", "127.0.0.1:" + std::to_string(relay.port()), "--record", "recording.txt", "--realtime"}));
    ExpectTheSameDuel(host, joiner);
    constexpr long kFrames = 1400;  // the host's script ends the run there
    long rollbacks = 0;
    for (const std::string& err : {host.Err(), joiner.Err()}) {
        OnlineCost cost = CostOf(err);
        EXPECT_GE(cost.waited, 0) << err;
        EXPECT_LE(cost.waited, kFrames / 100) << err;
        EXPECT_LE(cost.longest, static_cast<long>(net::kMostGuessedFrames)) << err;
        rollbacks += cost.rollbacks;
    }
    EXPECT_GT(rollbacks, 0) << "nothing was guessed wrong through the relay";
}

TEST(OnlineDuel, RandomDatagramsToTheHostChangeNothing) {
    Side host("host", HostScript(), Arguments({"--host", "0", "--input-delay", "2"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = test::LoopbackAddress(port);
        std::mt19937 random(99);
        std::vector<uint8_t> bytes(1500);
        while (!stop) {
            size_t size = random() % bytes.size();
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            if (random() % 2) bytes[0] = 0, bytes[1] = static_cast<uint8_t>(random() % 4);  // looks like a peer of ours
            ::sendto(s, bytes.data(), size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(200us);
        }
        ::close(s);
    });
    Side joiner("joiner", JoinerScript(), Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
    stop = true;
    noise.join();
    ExpectSameCaptures(host.directory(), joiner.directory());
}

// Each side's bot flies its own player from its own machine's pictures, its keys seated and
// exchanged like a person's: both machines take the same input, which replays without bots.
TEST(OnlineDuel, ABotOnEachSideFliesItsOwnPlayerAndBothMachinesAgree) {
    const std::vector<std::string> captures = {"900 capture early", "1600 capture middle", "2400 capture late"};
    // Escape held longer than two explosions (52 frames each), which take no keys.
    std::vector<std::string> hostScript = {"1 tap l", "701 tap f1", "3000 down esc", "3200 up esc", "3300 tap f10"};
    hostScript.insert(hostScript.end(), captures.begin(), captures.end());
    Side host("host", duel_e2e::InFrameOrder(hostScript),
              Arguments({"--host", "0", "--input-delay", "2", "--bot", "1:hard", "--record", "recording.txt"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner(
        "joiner", captures,
        Arguments({"--join", "127.0.0.1:" + std::to_string(port), "--bot", "2:normal", "--record", "recording.txt"}));
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
    ExpectSameCaptures(host.directory(), joiner.directory(), captures.size());
    std::string recording = test::ReadText(host.directory() / "recording.txt");
    EXPECT_EQ(recording, test::ReadText(joiner.directory() / "recording.txt"));

    // Both bots flew: keys of each player's scheme in the duel (player 1's grey arrows and right
    // Shift, player 2's R, G, F, D and left Shift).
    int keys[2] = {0, 0};
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        uint64_t frame = 0;
        std::string verb, key;
        words >> frame >> verb >> key;
        if (frame < duel_e2e::kStartFrame || (verb != "down" && verb != "up")) continue;
        keys[0] += key == "up" || key == "down" || key == "left" || key == "right" || key == "rshift";
        keys[1] += key == "r" || key == "g" || key == "f" || key == "d" || key == "lshift";
    }
    EXPECT_GE(keys[0], 20) << recording;
    EXPECT_GE(keys[1], 20) << recording;

    std::vector<std::string> replay(captures.begin(), captures.end());
    std::istringstream recorded(recording);
    for (std::string line; std::getline(recorded, line);) replay.push_back(line);
    test::RunResult again = test::RunAirbrawl(duel_e2e::InFrameOrder(replay));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ExpectSameCaptures(host.directory(), again.directory, captures.size());
}

// A host whose script quits long after its partner has gone.
std::vector<std::string> LongHostScript() {
    return {"1 tap l", "701 tap f1", "2500 down esc", "2700 up esc", "2800 tap f10"};
}

// Headless, two sides on loopback run about 8,000 frames a second: a host's duel that must
// outlast what a test does to the other sides (a kill 300 ms in, a third side starting) lasts
// to frame 15000, or both may end first.
std::vector<std::string> OutlastingHostScript() {
    return {"1 tap l", "701 tap f1", "15000 down esc", "15200 up esc", "15300 tap f10"};
}

TEST(OnlineDuel, AJoinerKilledMidDuelIsReportedAndTheHostPlaysOn) {
    Side host("host", OutlastingHostScript(), Arguments({"--host", "0", "--input-delay", "2"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("joiner", {}, Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(host.WaitForText("playing online", 20s)) << host.Err();
    std::this_thread::sleep_for(300ms);
    joiner.Kill();
    auto killed = std::chrono::steady_clock::now();
    constexpr auto kSilence = std::chrono::milliseconds(net::kSilenceMilliseconds);
    ASSERT_TRUE(host.WaitForText("The other player has left", kSilence + 2s)) << host.Err();
    auto heard = std::chrono::steady_clock::now() - killed;
    EXPECT_GT(heard, kSilence - 500ms) << "a silence shorter than the rule is waited out";
    EXPECT_LT(heard, kSilence + 1s);
    EXPECT_EQ(host.Wait(), 0) << host.Err();
}

TEST(OnlineDuel, TheJoinersF10EndsItsGameAloneAndTheHostPlaysOn) {
    Side host("host", OutlastingHostScript(), Arguments({"--host", "0", "--input-delay", "2"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    Side joiner("joiner", {"900 tap f10"}, Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
    EXPECT_EQ(joiner.Wait(30s), 0) << joiner.Err();
    auto quit = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.WaitForText("The other player has left", 7s)) << host.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s) << "the host was told, not left to find out";
    EXPECT_EQ(host.Wait(), 0) << host.Err();
}

TEST(OnlineDuel, AThirdSideIsRefusedAndTheGameGoesOn) {
    Side host("host", OutlastingHostScript(), Arguments({"--host", "0", "--input-delay", "2"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();
    std::string address = "127.0.0.1:" + std::to_string(port);
    Side joiner("joiner", {}, Arguments({"--join", address}));
    ASSERT_TRUE(joiner.WaitForText("playing online", 20s)) << joiner.Err();
    Side third("third", {}, Arguments({"--join", address}));
    EXPECT_EQ(third.Wait(30s), 5) << third.Err();
    EXPECT_NE(third.Err().find("the game already has two players"), std::string::npos) << third.Err();
    EXPECT_EQ(host.Wait(), 0) << host.Err();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Err();
}

// A copy of the built data with one byte of the last file changed.
std::filesystem::path OtherData() {
    auto directory = std::filesystem::temp_directory_path() / ("airbrawl-online-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    for (int i = 0; i < 7; i++) {
        std::string name = "airbrawl.00" + std::to_string(i);
        std::filesystem::copy_file(std::filesystem::path(AIRBRAWL_DATA_DIR) / name, directory / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<uint8_t> last = test::ReadBytes(directory / "airbrawl.006");
    last.back() ^= 1;
    std::ofstream(directory / "airbrawl.006", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
    return directory;
}

// The test's own side of a game against a real airbrawl over UDP: the handshake with
// `version`, then it answers the other side's frames with `script`'s input.
struct PeerPlay {
    std::optional<net::Agreement> agreement;
    std::string error;
    EchoEnd end;
};

PeerPlay PlayPeer(net::Transport& link, bool hosting, const std::string& version, const EchoScript& script = {}) {
    PeerPlay play;
    net::HandshakeOptions options{version, net::HashDataFiles(AIRBRAWL_DATA_DIR).value_or(0), 2, AIRBRAWL_BUILD_ID};
    play.agreement = hosting ? net::HostGame(link, options, play.error) : net::JoinGame(link, options, play.error);
    if (play.agreement) play.end = Echo(link, script);
    link.Close();
    return play;
}

std::unique_ptr<net::Transport> PeerJoining(int port) {
    std::string error;
    std::unique_ptr<net::Transport> link = net::JoinOverUdp("127.0.0.1", static_cast<uint16_t>(port), error);
    EXPECT_TRUE(link) << error;
    return link;
}

std::unique_ptr<net::Transport> PeerHosting(uint16_t& port) {
    std::string error;
    std::unique_ptr<net::Transport> link =
        net::HostOverUdp(0, net::Encode(net::MakeRefuse(net::Refusal::Full)), port, error);
    EXPECT_TRUE(link) << error;
    return link;
}

TEST(OnlineDuel, ASideThatDoesNotAgreeIsRefusedWithWhatDiffers) {
    const std::string version = "the other side runs a different version of Airbrawl";
    const std::string data = "the other side has different data files";
    Side host("host", LongHostScript(), Arguments({"--host", "0"}));
    int port = host.HostPort();
    ASSERT_GT(port, 0) << host.Err();

    // Another build: the test's own side, saying another version.
    std::unique_ptr<net::Transport> link = PeerJoining(port);
    ASSERT_TRUE(link);
    PeerPlay other = PlayPeer(*link, false, std::string(AIRBRAWL_VERSION) + ".1");
    EXPECT_FALSE(other.agreement);
    EXPECT_EQ(other.error, "the host refused: " + version);

    // Other data: a real airbrawl with one byte of its data changed.
    std::vector<std::string> args = Arguments({"--join", "127.0.0.1:" + std::to_string(port)});
    args[1] = OtherData().string();
    Side joiner("data", {}, args);
    EXPECT_EQ(joiner.Wait(30s), 5) << joiner.Err();
    EXPECT_NE(joiner.Err().find("airbrawl: the host refused: " + data + "\n"), std::string::npos) << joiner.Err();
    for (const std::string& why : {version, data}) {
        EXPECT_NE(host.Err().find("airbrawl: refused a player: " + why + "\n"), std::string::npos) << host.Err();
    }
}

constexpr uint32_t kDiffersAt = 901;  // the test's side sends a hash that differs from here on
// Hashes go of frames known for good, the newest at each datagram: the first compared that differs
// is this close to where the machines came to differ.
constexpr uint32_t kFoundWithin = 32;
const std::string kDisagreeSays = "the two sides disagree at frame ";

// The real side's pictures at every frame the disagreement may be found at.
std::vector<std::string> PicturesAtDisagreement() {
    std::vector<std::string> lines;
    for (uint32_t frame = kDiffersAt; frame < kDiffersAt + kFoundWithin; frame++) {
        lines.push_back(std::to_string(frame) + " capture at-disagreement-" + std::to_string(frame));
    }
    return lines;
}

// The frame the side's line names, or 0.
uint32_t DisagreedAt(const std::string& err) {
    size_t at = err.find(kDisagreeSays);
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(err.substr(at + kDisagreeSays.size())));
}

// A real airbrawl against the test's own side, whose machine "differs" from kDiffersAt: the
// real side writes its report into its own directory. The host's sound answer is in it.
struct Differing {
    explicit Differing(bool realHosts) : realHosts(realHosts) {
        if (realHosts) {
            std::vector<std::string> hostScript = LongHostScript();
            std::vector<std::string> pictures = PicturesAtDisagreement();
            hostScript.insert(hostScript.begin() + 2, pictures.begin(), pictures.end());
            side.emplace("host", hostScript, Arguments({"--host", "0", "--input-delay", "2"}));
            int port = side->HostPort();
            EXPECT_GT(port, 0) << side->Err();
            link = PeerJoining(port);
        } else {
            uint16_t port = 0;
            link = PeerHosting(port);
            side.emplace("joiner", PicturesAtDisagreement(),
                         Arguments({"--join", "127.0.0.1:" + std::to_string(port)}));
            script.input[1] = {{host::InputEvent::Kind::Key, pc::scan::kL, true, {}}};
            script.input[2] = {{host::InputEvent::Kind::Key, pc::scan::kL, false, {}}};
        }
        script.lieAt = kDiffersAt;
    }
    fs::path Report() const {
        return side->directory() / ("airbrawl-disagreement-player" + std::to_string(realHosts ? 1 : 2) + ".txt");
    }
    PeerPlay Play() {
        PeerPlay play = PlayPeer(*link, !realHosts, AIRBRAWL_VERSION, script);
        EXPECT_EQ(side->Wait(), 7) << side->Err();
        return play;
    }

    bool realHosts;
    std::optional<Side> side;
    std::unique_ptr<net::Transport> link;
    EchoScript script;
};

// The real side stops with its report, replacing an older one of its name, and tells the other.
TEST(OnlineDuel, MachinesThatDifferStopWithAReport) {
    for (bool realHosts : {true, false}) {
        Differing differing(realHosts);
        ASSERT_TRUE(differing.link);
        std::ofstream(differing.Report()) << "an older report\n";
        PeerPlay peer = differing.Play();
        std::string name = differing.Report().filename().string();
        std::string err = differing.side->Err();
        uint32_t at = DisagreedAt(err);
        EXPECT_GE(at, kDiffersAt) << err;
        EXPECT_LT(at, kDiffersAt + kFoundWithin) << err;
        EXPECT_EQ(peer.end.disagreedAt, at) << realHosts;
        std::string says = kDisagreeSays + std::to_string(at) + "; ";
        EXPECT_NE(err.find(says + "both input streams are in " + name + "\n"), std::string::npos) << err;
        std::string report = test::ReadText(differing.Report());
        EXPECT_EQ(
            report.rfind("# The two sides disagreed at frame " + std::to_string(at) + "; input delay 2 frames.", 0), 0u)
            << report;
        EXPECT_NE(report.find("\n3 down l  # player 1\n"), std::string::npos) << report;
    }
}

// The report, played headless, stands where the real side's machine stood at the frame it names:
// both players' input before that frame (the host's sound answer, its F1 to the duel) and nothing
// after it, so its picture there is the real side's, byte for byte.
TEST(OnlineDuel, AReportPlaysBackToThePictureAtTheFrameItNames) {
    for (bool realHosts : {true, false}) {
        SCOPED_TRACE(realHosts ? "the host's report" : "the joiner's report");
        Differing differing(realHosts);
        ASSERT_TRUE(differing.link);
        differing.Play();
        uint32_t at = DisagreedAt(differing.side->Err());
        ASSERT_GE(at, kDiffersAt) << differing.side->Err();
        std::vector<std::string> lines;
        std::istringstream report(test::ReadText(differing.Report()));
        for (std::string line; std::getline(report, line);) {
            if (line.empty() || line[0] == '#') continue;
            uint64_t frame = std::stoull(line);
            bool ending = line.find(" capture ") != std::string::npos || line.ends_with(" close");
            EXPECT_TRUE(frame < at || (frame == at && ending)) << line;
            lines.push_back(line);
        }
        test::RunResult replay = test::RunAirbrawl(lines);
        EXPECT_EQ(replay.exitCode, 0) << replay.err;
        std::string player = realHosts ? "1" : "2";
        std::vector<uint8_t> played = test::ReadBytes(replay.directory / ("disagreement-player" + player + ".png"));
        EXPECT_FALSE(played.empty());
        EXPECT_EQ(played,
                  test::ReadBytes(differing.side->directory() / ("at-disagreement-" + std::to_string(at) + ".png")));
    }
}

// A link in the report's place is not written through, and the side says the report was not saved.
TEST(OnlineDuel, AReportThatCannotBeWrittenSaysSo) {
    Differing differing(false);
    ASSERT_TRUE(differing.link);
    std::ofstream(differing.side->directory() / "victim.txt") << "mine\n";
    fs::create_symlink("victim.txt", differing.Report());
    differing.Play();
    std::string says = kDisagreeSays + std::to_string(DisagreedAt(differing.side->Err())) + "; ";
    EXPECT_NE(differing.side->Err().find(
                  says + "the input streams were not saved: cannot write "
                         "airbrawl-disagreement-player2.txt: it is a link, which is never written through\n"),
              std::string::npos)
        << differing.side->Err();
    EXPECT_EQ(test::ReadText(differing.side->directory() / "victim.txt"), "mine\n");
}

// The server's count of datagrams it relayed, from /stats; -1 when it did not answer.
long RelayedDatagrams(uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = test::LoopbackAddress(port);
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "GET /stats HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(s, request.data(), request.size(), 0);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    }
    ::close(s);
    const std::string key = "\"relayedDatagrams\":";
    size_t at = answer.find(key);
    return at == std::string::npos ? -1 : std::atol(answer.c_str() + at + key.size());
}

// Host and joiner meet by the room's code and play the very duel of a direct game, by the path
// each says: directly on loopback, through the relay when told to take it.
TEST(OnlineRoom, TheCodeBringsBothSidesToTheSameDuelDirectlyOrRelayed) {
    struct Case {
        std::vector<std::string> hostOptions;
        const char* path;
    } cases[] = {{{}, "direct"}, {{"--relay"}, "relayed"}};
    for (const Case& c : cases) {
        server_test::ServerProcess server;
        ASSERT_GT(server.port(), 0) << server.Log();
        std::string at = "127.0.0.1:" + std::to_string(server.port());
        std::vector<std::string> hosting = {"--host", "--server", at};
        hosting.insert(hosting.end(), c.hostOptions.begin(), c.hostOptions.end());
        Side host("room-host", HostScript(), Arguments(hosting));
        std::string code = RoomCode(host);
        ASSERT_EQ(code.size(), 6u) << host.Out() << host.Err();
        EXPECT_NE(host.Out().find("http://" + at + "/?room=" + code), std::string::npos) << host.Out();
        Side joiner("room-joiner", JoinerScript(),
                    Arguments({"--join", code, "--server", at, "--record", "recording.txt"}));
        ExpectTheSameDuel(host, joiner);
        for (const Side* side : {&host, &joiner}) {
            EXPECT_NE(side->Err().find(std::string("connected to the other player, ") + c.path), std::string::npos)
                << side->Err();
        }
        long relayed = RelayedDatagrams(server.port());
        if (std::string(c.path) == "direct") {
            EXPECT_EQ(relayed, 0) << "a direct game sends the server nothing of the duel";
        } else {
            EXPECT_GT(relayed, 1000) << "the whole duel goes through the relay";
        }
    }
}

// A code no room has is refused at once, with why; a host waiting in its room stops on a signal.
TEST(OnlineRoom, AWrongCodeIsExitFiveAndAStopSignalEndsTheWait) {
    server_test::ServerProcess server;
    ASSERT_GT(server.port(), 0) << server.Log();
    std::string at = "127.0.0.1:" + std::to_string(server.port());
    Side joiner("room-wrong", JoinerScript(), Arguments({"--join", "ABCDEF", "--server", at}));
    EXPECT_EQ(joiner.Wait(10s), net::kExitNoGame) << joiner.Err();
    EXPECT_NE(joiner.Err().find("no room has that code"), std::string::npos) << joiner.Err();

    Side host("room-stopped", HostScript(), Arguments({"--host", "--server", at}));
    ASSERT_EQ(RoomCode(host).size(), 6u) << host.Err();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(10s), 128 + SIGTERM) << host.Err();
}

// A side that gets no answer from the server over UDP meets and plays through its WebSocket,
// host or joiner, the other side over UDP, to the same duel; each says the path it took.
TEST(OnlineRoom, ASideTheServerDoesNotAnswerOverUdpPlaysThroughItsWebSocket) {
    const std::string kWebSocket = "connected to the other player, relayed through the room server's WebSocket\n";
    const std::string kUdp = "connected to the other player, relayed\n";
    for (bool hostByWebSocket : {true, false}) {
        SCOPED_TRACE(hostByWebSocket ? "the host through the WebSocket" : "the joiner through the WebSocket");
        server_test::ServerProcess server;
        ASSERT_GT(server.port(), 0) << server.Log();
        TcpForward tcpOnly(server.port());
        std::string udpAt = "127.0.0.1:" + std::to_string(server.port());
        std::string tcpAt = "127.0.0.1:" + std::to_string(tcpOnly.port());
        Side host("ws-host", HostScript(), Arguments({"--host", "--server", hostByWebSocket ? tcpAt : udpAt}));
        std::string code = RoomCode(host);
        ASSERT_EQ(code.size(), 6u) << host.Out() << host.Err();
        Side joiner(
            "ws-joiner", JoinerScript(),
            Arguments({"--join", code, "--server", hostByWebSocket ? udpAt : tcpAt, "--record", "recording.txt"}));
        ExpectTheSameDuel(host, joiner);
        const Side& byWebSocket = hostByWebSocket ? host : joiner;
        const Side& byUdp = hostByWebSocket ? joiner : host;
        EXPECT_NE(byWebSocket.Err().find("did not answer over UDP within 1500 ms; trying ws://" + tcpAt + "/ws\n"),
                  std::string::npos)
            << byWebSocket.Err();
        EXPECT_NE(byWebSocket.Err().find(kWebSocket), std::string::npos) << byWebSocket.Err();
        EXPECT_NE(byUdp.Err().find(kUdp), std::string::npos) << byUdp.Err();
        EXPECT_GT(RelayedDatagrams(server.port()), 1000) << "the whole duel goes through the relay";
    }
}

// A server that answers neither over UDP nor over TCP is exit 5, saying so; so is a WebSocket
// that never opens, and a stop signal ends that wait.
TEST(OnlineRoom, NoAnswerEitherWayIsExitFiveAndAStopEndsTheWebSocketWait) {
    int closedPort = TcpForward(0).port();  // nothing listens there once it is gone
    TcpForward mute(0);
    struct Case {
        int port;
        bool stop;
        const char* says;  // after "the room server did not answer over UDP, and its WebSocket at ws://...:PORT/ws "
        int exit;
    } cases[] = {
        {closedPort, false, "cannot be reached (Connection refused)", net::kExitNoGame},
        {mute.port(), false, "did not open within 5 s", net::kExitNoGame},
        {mute.port(), true, nullptr, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        std::string at = "127.0.0.1:" + std::to_string(c.port);
        SCOPED_TRACE(at + (c.stop ? ", stopped" : ""));
        Side joiner("ws-unanswered", JoinerScript(), Arguments({"--join", "ABCDEF", "--server", at}));
        ASSERT_TRUE(joiner.WaitForText("trying ws://" + at + "/ws\n", 5s)) << joiner.Err();
        if (c.stop) joiner.Signal(SIGTERM);
        // A stop ends the wait well before the WebSocket's own limit would.
        auto limit = c.stop ? std::chrono::seconds(net::kWebSocketOpenMs / 1000 - 2) : 15s;
        EXPECT_EQ(joiner.Wait(limit), c.exit) << joiner.Err();
        if (c.says) {
            std::string said = "the room server did not answer over UDP, and its WebSocket at ws://" + at + "/ws ";
            EXPECT_NE(joiner.Err().find(said + c.says + "\n"), std::string::npos) << joiner.Err();
        }
    }
}

}  // namespace
