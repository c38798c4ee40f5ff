// Rollback in-process: two sides over a bad line take the same input at the
// same frames once it is known for good, guessing the other side's meanwhile;
// paced as players are, through a long round trip, they hardly wait; machines
// that come to differ are set alike from the host's state, or else stop both
// with a report; a side that vanishes is let go;
// a path gone dead for a while is waited out; a side that lies changes nothing.
#include "net/rollback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <unistd.h>

#include "net/handshake.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/hardware.h"
#include "pc/vga.h"
#include "support/transport_pair.h"

namespace {

using namespace std::chrono_literals;
using host::InputEvent;
using host::KeyCode;
using test::TransportPair;

constexpr KeyCode kUp = pc::scan::kUp | host::kExtended;
constexpr KeyCode kR = pc::scan::kR;
constexpr KeyCode kA = pc::scan::kA;
constexpr KeyCode kZ = pc::scan::kZ;
constexpr std::chrono::microseconds kFrame{14268};  // 1/70.086 s

InputEvent Key(KeyCode key, bool down) { return {InputEvent::Kind::Key, key, down, {}}; }

// A transport whose events a side can wait past, kept for the next Poll: a paced side sleeps
// until its next frame is due without taking online play's datagrams from it.
class Sleeper : public net::Transport {
public:
    explicit Sleeper(net::Transport& link) : link_(link) {}
    void SleepUntil(std::chrono::microseconds due) {
        while (link_.Now() < due) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - link_.Now());
            if (std::optional<net::TransportEvent> event =
                    link_.Poll(static_cast<uint32_t>(std::max<long>(1, left.count())))) {
                held_.push_back(std::move(*event));
            }
        }
    }
    void Send(std::span<const uint8_t> datagram, net::Delivery delivery) override { link_.Send(datagram, delivery); }
    void Flush() override { link_.Flush(); }
    std::optional<net::TransportEvent> Poll(uint32_t milliseconds) override {
        if (held_.empty()) return link_.Poll(milliseconds);
        net::TransportEvent event = std::move(held_.front());
        held_.pop_front();
        return event;
    }
    std::chrono::microseconds Now() const override { return link_.Now(); }
    bool connected() const override { return link_.connected(); }
    void Lock() override { link_.Lock(); }
    void Drop() override { link_.Drop(); }
    void Forget() override { link_.Forget(); }
    void Close() override { link_.Close(); }

private:
    net::Transport& link_;
    std::deque<net::TransportEvent> held_;
};

// One side as the driver and the session run it: before each live frame the frames guessed
// wrong are simulated again; the picture (in graphics mode, where flight keys are seated) and
// what the machine holds stand in for the machine; what entered it at each frame is kept.
// Paced, it starts each frame on the machine's clock, later by what the exchange said it waited.
// Its machine holds one byte, which a fault flips whenever the fault's frame is simulated, and
// which a save state carries: it is what the machine holds of one key unless `heldAt` says.
struct Player : host::WaitingHost, pc::SaveStates {
    Player() { vga.SetMode(pc::kModeGraphics13h); }

    net::GameView View() {
        return {[] {
                    net::Steering steering;
                    steering.keyboards = {{{kUp, pc::scan::kRight | host::kExtended, pc::scan::kDown | host::kExtended,
                                            pc::scan::kLeft | host::kExtended, pc::scan::kRightShift},
                                           {kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift}}};
                    steering.player = {0, 1};
                    return steering;
                },
                [this] {
                    if (heldAt) return heldAt(at);
                    net::HeldInput held;
                    held.keyTable[0x11] = machine[at];
                    return held;
                }};
    }

    void Play(net::Transport& line, int side, uint8_t delay, uint64_t frames) { Play(line, {side, delay, 0}, frames); }
    // Plays `frames` frames from the first as side `side` of `agreement`.
    void Play(net::Transport& line, const net::Agreement& agreement, uint64_t frames) {
        while (!line.connected()) line.Poll(100);
        Sleeper link(line);
        net::Rollback rollback(link, agreement, View(), stopSignal);
        std::chrono::microseconds start = link.Now();
        host::WaitingHost* waits = paced || showsNotices ? this : nullptr;
        for (uint64_t frame = 0; frame < frames && !exitCode; frame++) {
            if (paced) link.SleepUntil(start + frame * frameTime + late);
            present = frame;
            PutRight(rollback, frame);
            while (rollback.Mend(frame, *this, waits)) PutRight(rollback, frame);
            confirmedBefore = rollback.ConfirmedBefore(frame);
            if (beforeFrame) beforeFrame(frame, *this);
            std::vector<InputEvent> deliver;
            at = frame;
            rollback.Exchange(frame, vga, script[frame], deliver, exitCode, waits);
            if (exitCode) break;
            delivered.push_back(deliver);
            Simulate(frame);
        }
        uint64_t end = delivered.size();
        present = end;
        while (!exitCode && end > 0 && (confirmedBefore = rollback.ConfirmedBefore(end)) < end) {
            rollback.AwaitConfirmation(end - 1, waits);
            PutRight(rollback, end);
        }
        figures = rollback.figures();
        ended = link.Now();
    }

    void PutRight(net::Rollback& rollback, uint64_t frame) {
        playing = &rollback;
        std::optional<uint64_t> wrong = rollback.WrongSince(frame);
        if (!wrong) return;
        EXPECT_GE(*wrong, confirmedBefore) << "a frame known for good guessed wrong";
        EXPECT_LE(frame - *wrong, static_cast<uint64_t>(pc::kSaveStateSlots))
            << "a rollback past the ring of save states";
        SimulateAgain(*wrong, frame);
    }
    void SimulateAgain(uint64_t from, uint64_t to) {
        for (uint64_t again = from; again < to; again++) {
            delivered[again].clear();
            at = again;
            playing->Again(again, vga, delivered[again]);
            Simulate(again);
        }
    }
    void Simulate(uint64_t frame) {
        machine.resize(std::max(machine.size(), frame + 2));
        machine[frame + 1] = machine[frame] ^ (faultsAt.count(frame) ? 1 : 0);
    }

    bool Export(uint64_t frame, std::vector<uint8_t>& out, std::string& why) override {
        if (refusesExport || frame > present || present - frame >= pc::kSaveStateSlots) {
            why = "no state of frame " + std::to_string(frame);
            return false;
        }
        out = {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8), machine[frame]};
        out.resize(80 * 1024, 0xA5);  // as large as a machine's
        return true;
    }
    bool PutInPlace(uint64_t frame, std::span<const uint8_t> bytes, std::string& why) override {
        EXPECT_EQ(bytes.size(), 80u * 1024);
        if (bytes.size() < 3 || (bytes[0] | bytes[1] << 8) != static_cast<int>(frame) || frame > present) {
            why = "not a state of frame " + std::to_string(frame);
            return false;
        }
        machine[frame] = bytes[2];
        putInPlace.push_back(frame);
        SimulateAgain(frame, present);
        return true;
    }

    bool KeepAlive() override { return true; }
    void ShowLinkStatus(const std::string&) override {}
    void ShowNotice(const std::string& notice) override { shown.push_back({delivered.size(), notice}); }
    void Waited(std::chrono::nanoseconds pause) override {
        if (pause > 1s && !firstLongWait) firstLongWait = at;
        late += std::chrono::duration_cast<std::chrono::microseconds>(pause);
    }

    pc::Vga vga;
    uint64_t at = 0;       // the frame the exchange looks at
    uint64_t present = 0;  // the frame the next live one is
    net::Rollback* playing = nullptr;
    std::vector<uint8_t> machine = {0};  // its byte at each frame's retrace start
    std::set<uint64_t> faultsAt;
    bool refusesExport = false;
    std::vector<uint64_t> putInPlace;  // the frames of states from the other side
    std::function<net::HeldInput(uint64_t)> heldAt;
    std::map<uint64_t, std::vector<InputEvent>> script;
    std::function<void(uint64_t, Player&)> beforeFrame;
    net::StopSignal stopSignal;
    bool paced = false;
    std::chrono::microseconds frameTime = kFrame;  // paced: a clock of its own
    bool showsNotices = false;
    std::chrono::microseconds late{0};
    std::vector<std::pair<size_t, std::string>> shown;
    std::optional<uint64_t> firstLongWait;           // the frame that first waited over a second
    std::vector<std::vector<InputEvent>> delivered;  // by frame
    uint64_t confirmedBefore = 0;
    std::optional<int> exitCode;
    net::OnlineFigures figures;
    std::chrono::microseconds ended{0};
};

// The frame at which `event` first entered, or -1.
int64_t EnteredAt(const Player& player, const InputEvent& event) {
    for (size_t frame = 0; frame < player.delivered.size(); frame++) {
        for (const InputEvent& e : player.delivered[frame]) {
            if (e == event) return static_cast<int64_t>(frame);
        }
    }
    return -1;
}

TEST(Rollback, BothSidesTakeTheSameInputAtTheSameFramesOverABadLine) {
    const test::LineConditions clean{.delay = 1ms};
    const test::LineConditions bad{.loss = 0.1, .duplication = 0.05, .reordering = 0.05, .delay = 30ms, .jitter = 20ms};
    struct Case {
        const char* what;
        test::LineConditions line;
        uint8_t delay;
    } cases[] = {
        {"clean, delay 2", clean, 2}, {"bad, delay 0", bad, 0}, {"bad, delay 2", bad, 2}, {"bad, delay 5", bad, 5}};
    for (const Case& c : cases) {
        Player host, joiner;
        host.script[3] = {Key(kA, true), Key(kA, false)};
        host.script[5] = {Key(kUp, true)};
        host.script[9] = {Key(kUp, false)};
        for (int i = 0; i < 50; i++) {  // more than one frame's share: the rest follows a frame later
            host.script[20].push_back(Key(kZ, true));
            host.script[20].push_back(Key(kZ, false));
        }
        joiner.script[7] = {Key(kUp, true), Key(kA, true)};  // its A is not its to give
        joiner.script[8] = {Key(kUp, false), Key(kA, false)};
        TransportPair pair(c.line, 42);
        pair.Connect();
        pair.Run([&](net::Transport& link) { host.Play(link, 0, c.delay, 300); },
                 [&](net::Transport& link) { joiner.Play(link, 1, c.delay, 300); });
        EXPECT_FALSE(host.exitCode) << c.what;
        EXPECT_FALSE(joiner.exitCode) << c.what;
        ASSERT_EQ(host.delivered.size(), 300u) << c.what;
        EXPECT_EQ(host.delivered, joiner.delivered) << c.what;
        EXPECT_TRUE(joiner.putInPlace.empty()) << c.what << ": the machines came apart";
        EXPECT_EQ(EnteredAt(host, Key(kA, true)), 3 + c.delay) << c.what;
        EXPECT_EQ(EnteredAt(host, Key(kUp, true)), 5 + c.delay) << c.what;
        EXPECT_EQ(EnteredAt(host, Key(kR, true)), 7 + c.delay) << c.what << ": the joiner's arrow is its R";
        EXPECT_EQ(EnteredAt(host, Key(kR, false)), 8 + c.delay) << c.what;
        size_t a = 0, z = 0;
        for (const std::vector<InputEvent>& frame : host.delivered) {
            for (const InputEvent& e : frame) a += e.key == kA, z += e.key == kZ;
        }
        EXPECT_EQ(a, 2u) << c.what << ": the host's tap alone";
        EXPECT_EQ(z, 100u) << c.what;
        EXPECT_EQ(host.delivered[20 + c.delay].size(), net::kMaxEventsPerFrame) << c.what;
    }
}

// Both sides paced as players are, agreeing through the handshake, over a long and lossy line:
// the delay stays small, the guesses are put right to the same frames on both sides, and the
// frames hardly wait. Each side presses its flight keys all duel long.
TEST(Rollback, PacedSidesThroughALongLossyLineHardlyWaitAndAgree) {
    constexpr uint64_t kFrames = 3000;  // 43 s of play
    struct Case {
        const char* what;
        test::LineConditions line;  // each way: half the round trip, give or take 20 ms
        double mostWaited;          // of the frames
    } cases[] = {
        {"150 ms round trip, 5 % loss", {.loss = 0.05, .delay = 55ms, .jitter = 40ms}, 0.01},
        {"300 ms round trip, 5 % loss", {.loss = 0.05, .delay = 130ms, .jitter = 40ms}, 1.0},
    };
    for (const Case& c : cases) {
        Player players[2];
        for (int side = 0; side < 2; side++) {
            players[side].paced = true;
            uint64_t period = side == 0 ? 37 : 53;  // out of step with each other
            for (uint64_t frame = 20; frame + period < kFrames; frame += period) {
                players[side].script[frame] = {Key(kUp, true)};
                players[side].script[frame + period / 2] = {Key(kUp, false)};
            }
        }
        players[0].script[0].push_back(Key(kZ, true));  // taken while the host waits to start in step
        players[0].script[1].push_back(Key(kZ, false));
        players[0].script[1000].push_back(Key(kA, true));
        players[0].script[1001].push_back(Key(kA, false));
        std::optional<net::Agreement> agreed[2];
        TransportPair pair(c.line, 11);
        pair.Connect();
        testing::internal::CaptureStderr();
        auto play = [&](int side) {
            return [&, side](net::Transport& link) {
                std::string error;
                net::HandshakeOptions options{"1.0", 1, 0};
                agreed[side] = side == 0 ? net::HostGame(link, options, error) : net::JoinGame(link, options, error);
                ASSERT_TRUE(agreed[side]) << error;
                players[side].Play(link, *agreed[side], kFrames);
            };
        };
        pair.Run(play(0), play(1));
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(agreed[0] && agreed[1]) << c.what;
        uint8_t delay = agreed[0]->delay;
        EXPECT_LE(delay, 2) << c.what;
        EXPECT_EQ(agreed[1]->delay, delay) << c.what;
        for (const Player& player : players) {
            EXPECT_FALSE(player.exitCode) << c.what << "\n" << err;
            EXPECT_EQ(player.delivered.size(), kFrames) << c.what;
            EXPECT_LE(player.figures.framesWaited, c.mostWaited * kFrames) << c.what << "\n" << err;
            EXPECT_LE(player.figures.longestWait, 2 * kFrame) << c.what << "\n" << err;
            EXPECT_GT(player.figures.rollbacks, 0u) << c.what << ": nothing was guessed";
        }
        EXPECT_EQ(players[0].delivered, players[1].delivered) << c.what;
        EXPECT_TRUE(players[1].putInPlace.empty()) << c.what << ": the machines came apart";
        EXPECT_EQ(EnteredAt(players[1], Key(kZ, true)), delay) << c.what;
        EXPECT_EQ(EnteredAt(players[1], Key(kA, true)), 1000 + delay) << c.what;
        EXPECT_EQ(EnteredAt(players[0], Key(kR, true)), 20 + delay) << c.what << ": the joiner's arrow is its R";
        std::fprintf(stderr, "%s: delay %d; %s", c.what, delay, err.c_str());
    }
}

// A side whose clock runs 3 % fast would be 90 frames ahead after 3000 and wait at every frame;
// it runs a little slower instead, and neither side waits more than the line makes it.
TEST(Rollback, TheSideThatRunsAheadRunsSlowerAndNeitherWaits) {
    constexpr uint64_t kFrames = 3000;
    for (int fast : {TransportPair::kHost, TransportPair::kJoiner}) {
        Player players[2];
        for (Player& player : players) player.paced = true;
        players[fast].frameTime = kFrame * 97 / 100;
        players[1 - fast].script[500] = {Key(kUp, true)};
        TransportPair pair({.loss = 0.05, .delay = 30ms, .jitter = 10ms}, 12);
        pair.Connect();
        testing::internal::CaptureStderr();
        pair.Run(
            [&](net::Transport& link) {
                players[0].Play(link, {0, 2, 70000}, kFrames);
            },
            [&](net::Transport& link) {
                players[1].Play(link, {1, 2, 70000}, kFrames);
            });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_GT(players[fast].figures.framesSlowed, 100u) << fast;
        EXPECT_LT(players[1 - fast].figures.framesSlowed, players[fast].figures.framesSlowed / 4) << fast;
        for (const Player& player : players) EXPECT_LE(player.figures.framesWaited, kFrames / 100) << fast << err;
        EXPECT_EQ(players[0].delivered, players[1].delivered) << fast;
        std::fprintf(stderr, "fast %d: slowed %llu and %llu frames; %s", fast,
                     static_cast<unsigned long long>(players[0].figures.framesSlowed),
                     static_cast<unsigned long long>(players[1].figures.framesSlowed), err.c_str());
    }
}

// Runs in a directory of its own: each side writes its report into the current one.
class RollbackReport : public testing::Test {
protected:
    RollbackReport() : before_(std::filesystem::current_path()) {
        directory_ = std::filesystem::temp_directory_path() / ("airbrawl-rollback-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    ~RollbackReport() override {
        std::filesystem::current_path(before_);
        std::filesystem::remove_all(directory_);
    }
    std::string Report(int player) const {
        std::ifstream in(directory_ / ("airbrawl-disagreement-player" + std::to_string(player) + ".txt"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path before_, directory_;
};

// The frame a side's line names, or 0.
uint64_t DisagreedAt(const std::string& err, int player) {
    const std::string says = "airbrawl: the two sides disagree at frame ";
    const std::string in =
        "; both input streams are in airbrawl-disagreement-player" + std::to_string(player) + ".txt\n";
    for (size_t at = err.find(says); at != std::string::npos; at = err.find(says, at + 1)) {
        size_t number = at + says.size(), end = err.find(';', number);
        if (end != std::string::npos && err.compare(end, in.size(), in) == 0) {
            return std::stoull(err.substr(number, end - number));
        }
    }
    return 0;
}

// Hashes are compared on frames known for good, the newest each datagram carries: the first
// compared that differs is found within this many frames of where the machines came to differ.
constexpr uint64_t kFoundWithin = 32;

// How often each side said a disagreement was mended, by player.
std::array<size_t, 2> MendsSaid(const std::string& err) {
    std::array<size_t, 2> said{};
    const char* says[] = {"; the other side took this side's state of frame ",
                          "; this side took the host's state of frame "};
    for (int side = 0; side < 2; side++) {
        for (size_t at = err.find(says[side]); at != std::string::npos; at = err.find(says[side], at + 1)) said[side]++;
    }
    return said;
}

// A fault in one machine is mended from the host's state, and both go on alike: the joiner takes
// the host's machine whichever side the fault struck. Ten seconds on, a fault is mended again.
TEST(Rollback, AMachineThatComesToDifferIsSetLikeTheHostsAndBothGoOn) {
    constexpr uint64_t kFrames = 1200;
    struct Case {
        const char* what;
        int faulty;
        std::set<uint64_t> faultsAt;
    } cases[] = {{"the joiner's, twice", TransportPair::kJoiner, {150, 1000}},
                 {"the host's", TransportPair::kHost, {150}}};
    for (const Case& c : cases) {
        Player players[2];
        players[c.faulty].faultsAt = c.faultsAt;
        players[0].script[3] = {Key(kA, true), Key(kA, false)};
        players[1].script[400] = {Key(kUp, true)};
        TransportPair pair({.loss = 0.05, .delay = 20ms, .jitter = 5ms}, 9);
        pair.Connect();
        testing::internal::CaptureStderr();
        pair.Run([&](net::Transport& link) { players[0].Play(link, 0, 3, kFrames); },
                 [&](net::Transport& link) { players[1].Play(link, 1, 3, kFrames); });
        std::string err = testing::internal::GetCapturedStderr();
        for (const Player& player : players) {
            EXPECT_FALSE(player.exitCode) << c.what << "\n" << err;
            EXPECT_EQ(player.delivered.size(), kFrames) << c.what;
        }
        EXPECT_EQ(players[0].delivered, players[1].delivered) << c.what;
        EXPECT_EQ(players[0].machine[kFrames], players[1].machine[kFrames]) << c.what;
        EXPECT_EQ(players[0].machine[kFrames], c.faulty == TransportPair::kHost) << c.what << ": the host's byte wins";
        EXPECT_TRUE(players[0].putInPlace.empty()) << c.what;
        ASSERT_EQ(players[1].putInPlace.size(), c.faultsAt.size()) << c.what << "\n" << err;
        auto fault = c.faultsAt.begin();
        for (uint64_t frame : players[1].putInPlace) {
            EXPECT_GT(frame, *fault) << c.what;
            EXPECT_LT(frame, *fault++ + kFoundWithin + net::kMostGuessedFrames) << c.what;
        }
        EXPECT_EQ(MendsSaid(err), (std::array<size_t, 2>{c.faultsAt.size(), c.faultsAt.size()})) << c.what << err;
    }
}

// Both stop with their reports when the two cannot be set alike: machines that differ again at
// once after a mend, or a host that cannot send its state.
TEST_F(RollbackReport, MachinesThatCannotBeSetAlikeStopBothSidesWithTheReport) {
    constexpr uint64_t kDiffers = 150;
    struct Case {
        const char* what;
        bool staysApart;  // the joiner's machine holds a key the host's does not, whatever its state
        size_t mends;
        const char* hostSays;
    } cases[] = {
        {"apart again after the mend", true, 1, nullptr},
        {"no state to send", false, 0, "airbrawl: the two sides disagree and cannot be set alike: no state of frame "},
    };
    for (const Case& c : cases) {
        Player host, joiner;
        host.script[3] = {Key(kA, true), Key(kA, false)};
        host.refusesExport = !c.staysApart;
        joiner.faultsAt = {kDiffers};
        if (c.staysApart) {
            joiner.heldAt = [](uint64_t frame) {
                net::HeldInput held;
                held.keyTable[0x11] = frame >= kDiffers;
                return held;
            };
        }
        TransportPair pair({.loss = 0.05, .delay = 20ms, .jitter = 5ms}, 8);
        pair.Connect();
        testing::internal::CaptureStderr();
        pair.Run([&](net::Transport& link) { host.Play(link, 0, 3, 400); },
                 [&](net::Transport& link) { joiner.Play(link, 1, 3, 400); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.exitCode, pc::kExitMachinesDiffer) << c.what;
        EXPECT_EQ(joiner.exitCode, pc::kExitMachinesDiffer) << c.what;
        EXPECT_EQ(MendsSaid(err), (std::array<size_t, 2>{c.mends, c.mends})) << c.what << err;
        if (c.hostSays) {
            EXPECT_NE(err.find(c.hostSays), std::string::npos) << c.what << err;
        }
        EXPECT_GE(host.delivered.size(), kDiffers) << c.what;
        EXPECT_LT(host.delivered.size(), kDiffers + 2 * kFoundWithin + net::kMostGuessedFrames) << c.what;
        for (int player : {1, 2}) {
            uint64_t at = DisagreedAt(err, player);
            EXPECT_GE(at, kDiffers) << c.what << err;
            EXPECT_LT(at, kDiffers + 2 * kFoundWithin) << c.what << err;
            std::string report = Report(player);
            EXPECT_EQ(
                report.rfind("# The two sides disagreed at frame " + std::to_string(at) + "; input delay 3 frames.", 0),
                0u)
                << c.what << report;
            EXPECT_NE(report.find("\n6 down a  # player 1\n6 up a  # player 1\n"), std::string::npos) << report;
        }
    }
}

TEST(Rollback, ASideThatVanishesIsLetGoAfterItsSilenceAndItsKeysReleased) {
    constexpr uint64_t kVanishes = 100;
    for (int vanishing : {TransportPair::kHost, TransportPair::kJoiner}) {
        Player players[2];
        players[vanishing].script[90] = {Key(kUp, true)};  // held as it goes
        players[1 - vanishing].showsNotices = true;        // and is told of its waits
        TransportPair pair({.delay = 10ms}, 3);
        pair.Connect();
        auto play = [&](int side) {
            return [&, side](net::Transport& link) {
                players[side].Play(link, side, 2, side == vanishing ? kVanishes : 400);
                if (side == vanishing) pair.Vanish(side);
            };
        };
        testing::internal::CaptureStderr();
        pair.Run(play(0), play(1));
        std::string err = testing::internal::GetCapturedStderr();
        const Player& stays = players[1 - vanishing];
        EXPECT_FALSE(stays.exitCode) << vanishing;
        EXPECT_EQ(stays.delivered.size(), 400u) << vanishing;
        EXPECT_NE(err.find("airbrawl: The other player has left\n"), std::string::npos) << err;
        EXPECT_GE(stays.ended, std::chrono::milliseconds(net::kSilenceMilliseconds)) << vanishing;
        EXPECT_LT(stays.ended, std::chrono::milliseconds(net::kSilenceMilliseconds) + 1s) << vanishing;
        // Its input known to frame 101 (100 frames taken, entering 2 later), 16 frames guessed past it.
        EXPECT_EQ(stays.firstLongWait, kVanishes + 2 + 16) << vanishing;
        KeyCode held = vanishing == TransportPair::kHost ? kUp : kR;
        EXPECT_EQ(EnteredAt(stays, Key(held, true)), 92) << vanishing;
        EXPECT_GT(EnteredAt(stays, Key(held, false)), static_cast<int64_t>(kVanishes)) << vanishing;
    }
}

// The path between the two goes dead mid-duel, both ways, while both play on, paced as players
// are. Within the silence rule both wait once their guesses run out, say so on the picture, and
// once heard again take the same input at the same frames as a run without it; past the rule
// each side plays on alone, the other's keys let go.
TEST(Rollback, APathGoneDeadIsWaitedOutWithinTheSilenceRuleAndLeftPastIt) {
    constexpr uint64_t kFrames = 1400;  // 20 s of play
    constexpr auto kCutAt = 5s;
    struct Run {
        Player players[2];
        std::string err;
    };
    auto play = [&](std::chrono::microseconds cut) {
        auto run = std::make_unique<Run>();
        for (int side = 0; side < 2; side++) {
            Player& player = run->players[side];
            player.paced = true;
            uint64_t period = side == 0 ? 37 : 53;  // each presses its flight keys all duel long
            for (uint64_t frame = 20; frame + period < kFrames; frame += period) {
                player.script[frame] = {Key(kUp, true)};
                player.script[frame + period / 2] = {Key(kUp, false)};
            }
        }
        TransportPair pair({.loss = 0.05, .delay = 30ms, .jitter = 10ms}, 21);
        pair.Cut(kCutAt, kCutAt + cut);
        pair.Connect();
        testing::internal::CaptureStderr();
        pair.Run([&](net::Transport& link) { run->players[0].Play(link, 0, 2, kFrames); },
                 [&](net::Transport& link) { run->players[1].Play(link, 1, 2, kFrames); });
        run->err = testing::internal::GetCapturedStderr();
        return run;
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    };
    auto shows = [](const Player& player, const std::string& notice) {
        return std::any_of(player.shown.begin(), player.shown.end(), [&](const auto& s) { return s.second == notice; });
    };
    const std::string left = std::string("airbrawl: ") + net::kLeftNotice + "\n";
    std::unique_ptr<Run> unbroken = play(0s);
    ASSERT_EQ(unbroken->players[0].delivered.size(), kFrames);
    ASSERT_EQ(unbroken->players[0].delivered, unbroken->players[1].delivered);

    std::unique_ptr<Run> rejoined = play(8s);
    EXPECT_EQ(count(rejoined->err, left), 0u) << rejoined->err;
    for (const Player& player : rejoined->players) {
        EXPECT_FALSE(player.exitCode);
        EXPECT_EQ(player.delivered, unbroken->players[0].delivered) << "the frames differ from the unbroken run's";
        EXPECT_GE(player.figures.longestWait, 7s) << rejoined->err;
        EXPECT_LT(player.figures.longestWait, 8s) << rejoined->err;
        EXPECT_GT(player.figures.framesWaited, unbroken->players[0].figures.framesWaited);
        ASSERT_TRUE(shows(player, net::kWaitingNotice)) << "the picture says nothing of the wait";
        EXPECT_EQ(player.shown.back().second, "") << "the notice stays after the wait";
        EXPECT_FALSE(shows(player, net::kLeftNotice));
    }

    std::unique_ptr<Run> parted = play(11s);
    EXPECT_EQ(count(parted->err, left), 2u) << parted->err;
    // No input from across can enter past the cut's frame and the guesses run beyond it.
    const uint64_t apart = kCutAt / kFrame + net::kMostGuessedFrames + 2;
    for (int side = 0; side < 2; side++) {
        const Player& player = parted->players[side];
        EXPECT_FALSE(player.exitCode) << side;
        ASSERT_EQ(player.delivered.size(), kFrames) << side << ": it plays on alone to the end";
        EXPECT_TRUE(shows(player, net::kLeftNotice)) << side;
        KeyCode own = side == 0 ? kUp : kR, other = side == 0 ? kR : kUp;
        int64_t lastOwn = -1, lastOther = -1;
        for (size_t frame = 0; frame < player.delivered.size(); frame++) {
            for (const InputEvent& e : player.delivered[frame]) {
                if (e.key == own && e.down) lastOwn = static_cast<int64_t>(frame);
                if (e.key == other && e.down) lastOther = static_cast<int64_t>(frame);
            }
        }
        EXPECT_GT(lastOwn, static_cast<int64_t>(kFrames) - 60) << side << ": its own keys still enter";
        EXPECT_LT(lastOther, static_cast<int64_t>(apart)) << side << ": the other side's keys after it left";
        EXPECT_TRUE(std::equal(player.delivered.begin(), player.delivered.begin() + static_cast<ptrdiff_t>(apart) - 30,
                               unbroken->players[0].delivered.begin()))
            << side << ": the frames before the cut differ";
    }
}

TEST(Rollback, TheJoinersF10EndsItsOwnGameAloneAndTheHostHearsItLeave) {
    constexpr KeyCode kF10 = pc::scan::kF10;
    for (int quitting : {TransportPair::kHost, TransportPair::kJoiner}) {
        Player players[2];
        players[quitting].script[50] = {Key(kF10, true)};
        TransportPair pair({.delay = 10ms}, 6);
        pair.Connect();
        testing::internal::CaptureStderr();
        pair.Run([&](net::Transport& link) { players[0].Play(link, 0, 2, 400); },
                 [&](net::Transport& link) { players[1].Play(link, 1, 2, 400); });
        std::string err = testing::internal::GetCapturedStderr();
        if (quitting == TransportPair::kHost) {
            // The host's F10 is the game's: it enters both machines, as a menu key does.
            EXPECT_EQ(EnteredAt(players[1], Key(kF10, true)), 52);
            EXPECT_EQ(EnteredAt(players[0], Key(kF10, true)), 52);
            continue;
        }
        EXPECT_EQ(players[1].exitCode, 0);
        EXPECT_EQ(players[1].delivered.size(), 50u);
        EXPECT_FALSE(players[0].exitCode);
        EXPECT_EQ(players[0].delivered.size(), 400u);
        EXPECT_EQ(EnteredAt(players[0], Key(kF10, true)), -1) << "the joiner's F10 ended the host's game too";
        EXPECT_NE(err.find("airbrawl: The other player has left\n"), std::string::npos) << err;
        EXPECT_LT(players[0].ended, 1s) << "told at once, not after the silence";
    }
}

TEST(Rollback, EachScreenSaysWhatTheOtherSideDoes) {
    constexpr uint64_t kDialogEnds = 100, kQuits = 200;
    Player players[2];
    for (int side = 0; side < 2; side++) {
        players[side].showsNotices = true;
        players[side].vga.SetMode(pc::kModeColourText80);
        players[side].beforeFrame = [](uint64_t frame, Player& player) {
            if (frame == kDialogEnds) player.vga.SetMode(pc::kModeGraphics13h);
        };
    }
    players[1].script[kQuits] = {Key(pc::scan::kF10, true)};
    TransportPair pair({.delay = 10ms}, 7);
    pair.Connect();
    testing::internal::CaptureStderr();
    pair.Run([&](net::Transport& link) { players[0].Play(link, 0, 2, 600); },
             [&](net::Transport& link) { players[1].Play(link, 1, 2, 600); });
    testing::internal::GetCapturedStderr();
    using Shown = std::vector<std::pair<size_t, std::string>>;
    EXPECT_EQ(players[1].shown, (Shown{{0, net::kDialogNotice}, {kDialogEnds, ""}}));
    ASSERT_EQ(players[0].shown.size(), 2u);
    EXPECT_EQ(players[0].shown[0].second, net::kLeftNotice);
    EXPECT_GE(players[0].shown[0].first, kQuits);
    EXPECT_LE(players[0].shown[0].first, kQuits + 10 + net::kMostGuessedFrames);
    EXPECT_EQ(players[0].shown[1],
              (std::pair<size_t, std::string>{players[0].shown[0].first + net::kNoticeFrames, ""}));
}

// A side that stops sending input but keeps talking holds the duel no longer than a silent one.
TEST(Rollback, ASideThatTalksWithoutInputHasLeftAfterTheSilence) {
    constexpr uint64_t kStops = 100;
    struct Case {
        const char* what;
        net::Message talk;
    } cases[] = {
        {"pings", net::MakePing(7, false)},
        {"hellos", net::MakeHello("1.0", 1, 3)},
        {"its last input again", net::MakeInput({kStops - 1, kStops - 1, 0, 0, net::kNoHashFrame, 0, {{}}})},
    };
    for (const Case& c : cases) {
        Player players[2];
        TransportPair pair({.delay = 10ms}, 4);
        pair.Connect();
        pair.Run([&](net::Transport& link) { players[0].Play(link, 0, 2, 400); },
                 [&](net::Transport& link) {
                     players[1].Play(link, 1, 2, kStops);
                     while (link.connected() && link.Now() < 20s) {
                         net::Send(link, c.talk);
                         link.Poll(20);
                     }
                 });
        EXPECT_FALSE(players[0].exitCode) << c.what;
        EXPECT_EQ(players[0].delivered.size(), 400u) << c.what;
        EXPECT_LT(players[0].ended, std::chrono::milliseconds(net::kSilenceMilliseconds) + 1s) << c.what;
    }
}

TEST(Rollback, AFrameWaitingForTheOtherSideEndsOnAStopSignal) {
    constexpr auto kAt = 2s;
    Player players[2];
    TransportPair pair({.delay = 10ms}, 5);
    pair.Connect();
    pair.Run(
        [&](net::Transport& link) {
            players[0].stopSignal = [&link, at = kAt] { return link.Now() >= at ? SIGINT : 0; };
            testing::internal::CaptureStderr();
            players[0].Play(link, 0, 2, 400);
            EXPECT_NE(testing::internal::GetCapturedStderr().find("airbrawl: stopped by signal 2"), std::string::npos);
        },
        [&](net::Transport& link) {
            players[1].Play(link, 1, 2, 50);
            link.Poll(4000);  // there, and silent
        });
    EXPECT_EQ(players[0].exitCode, 128 + SIGINT);
    EXPECT_LT(players[0].delivered.size(), 60u + net::kMostGuessedFrames);
    EXPECT_GE(players[0].ended, kAt);
    EXPECT_LE(players[0].ended, kAt + 15ms);
}

// A joiner that keeps up with the host and echoes its hashes, but also sends input for frames
// it should not, the same frame again changed, garbage, and handshake messages mid-game.
TEST(Rollback, WhatALyingSideSendsBesideItsInputChangesNothing) {
    constexpr uint64_t kFrames = 200;
    constexpr uint8_t kDelay = 2;
    Player host;
    TransportPair pair({.delay = 5ms}, 9);
    pair.Connect();
    auto liar = [&](net::Transport& link) {
        uint32_t next = 0;  // its own next frame: one for each of the host's
        const std::vector<InputEvent> stray = {Key(kZ, true)};
        while (next < kFrames) {
            std::optional<net::LinkEvent> event = net::Poll(link, 1000);
            if (!event) break;
            if (event->kind != net::LinkEvent::Kind::Message) continue;
            const net::Message& message = event->message;
            if (message.kind != net::Message::Kind::Input) continue;
            const net::Input& heard = message.input;
            for (; next <= heard.frame && next < kFrames; next++) {
                auto input = [&](uint32_t first, const std::vector<InputEvent>& events, bool lie) {
                    uint64_t hash = lie ? ~heard.stateHash : heard.stateHash;
                    return net::MakeInput({first, first, next + 1, 0, heard.hashFrame, hash, {events}});
                };
                std::vector<InputEvent> honest;
                if (next == 10) honest = {Key(kUp, true)};
                net::SendUnreliable(link, input(next + 1, stray, false));   // ahead of its turn
                net::SendUnreliable(link, input(next + 40, stray, false));  // far ahead
                net::SendUnreliable(link, input(next, honest, false));
                net::SendUnreliable(link, input(next, stray, true));  // the same again, changed
                if (next > 0) {
                    net::Message past = input(next - 1, stray, true);  // the past again
                    past.input.received = 1000000;
                    net::SendUnreliable(link, past);
                }
                link.Send(std::vector<uint8_t>{0x32, 0x52, 0x42, 0x41, 5, 1}, net::Delivery::Unreliable);
                net::Send(link, net::MakeStart(9, 1));
                net::Send(link, net::MakeHello("1.0", 1, 3));
                net::Send(link, net::MakePing(next, false));
            }
        }
        net::Poll(link, 1000);  // there while the host confirms its last frames
    };
    pair.Run([&](net::Transport& link) { host.Play(link, 0, kDelay, kFrames); }, liar);
    EXPECT_FALSE(host.exitCode);
    ASSERT_EQ(host.delivered.size(), kFrames);
    std::vector<std::vector<InputEvent>> expected(kFrames);
    expected[10 + kDelay] = {Key(kR, true)};
    EXPECT_EQ(host.delivered, expected);
}

}  // namespace
