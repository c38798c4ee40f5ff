// Lockstep in-process: two sides over a bad line take the same input at the
// same frames; machines that come to differ stop both with a report; a side
// that vanishes is let go; a side that lies changes nothing.
#include "net/lockstep.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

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

InputEvent Key(KeyCode key, bool down) { return {InputEvent::Kind::Key, key, down, {}}; }

// One side's machine as lockstep sees it: the picture (in graphics mode, where flight keys are
// seated), the input it holds, and what entered it at each frame.
struct Player {
    Player() { vga.SetMode(pc::kModeGraphics13h); }

    net::GameView View() {
        return {[] {
                    net::Steering steering;
                    // The two rows list their keys in the same order, so a key passes from one
                    // keyboard to the other by its place. Up is first in the upper row and R first
                    // in the lower, which is why side 1's Up enters both machines as R.
                    steering.keyboards = {{{kUp, pc::scan::kRight | host::kExtended, pc::scan::kDown | host::kExtended,
                                            pc::scan::kLeft | host::kExtended, pc::scan::kRightShift},
                                           {kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift}}};
                    steering.player = {0, 1};
                    return steering;
                },
                [this] { return held; }};
    }

    // Plays `frames` frames from the first as side `side` with input delay `delay`.
    void Play(net::Transport& link, int side, uint8_t delay, uint64_t frames) {
        while (!link.connected()) link.Poll(100);
        // The stop signal is handed over here, so a test has to set that member before it calls
        // Play.
        net::Lockstep lockstep(link, {side, delay, 0}, View(), stopSignal);
        for (uint64_t frame = 0; frame < frames && !exitCode; frame++) {
            // The hook runs before the exchange, so a change it makes at frame 150 is already in
            // the machine when lockstep looks at frame 150.
            if (beforeFrame) beforeFrame(frame, *this);
            std::vector<InputEvent> deliver;
            // Indexing the map makes an empty list for a frame the test gave no input, so there is
            // a list to hand over at every frame.
            lockstep.Exchange(frame, vga, script[frame], deliver, exitCode, waiting);
            // A frame whose exchange sets the exit code is not recorded, so the size of delivered
            // is the number of completed frames.
            if (!exitCode) delivered.push_back(deliver);
        }
        ended = link.Now();
    }

    pc::Vga vga;
    net::HeldInput held;
    // Keyed by the frame at which the side offers the input, not the one at which it enters: with
    // delay 2, an event under 3 shows up in delivered[5].
    std::map<uint64_t, std::vector<InputEvent>> script;
    std::function<void(uint64_t, Player&)> beforeFrame;
    net::StopSignal stopSignal;
    host::WaitingHost* waiting = nullptr;
    std::vector<std::vector<InputEvent>> delivered;  // by frame
    std::optional<int> exitCode;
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

TEST(Lockstep, BothSidesTakeTheSameInputAtTheSameFramesOverABadLine) {
    const test::LineConditions clean{.delay = 1ms};
    const test::LineConditions bad{.loss = 0.1, .duplication = 0.05, .reordering = 0.05, .delay = 30ms, .jitter = 20ms};
    struct Case {
        const char* what;
        test::LineConditions line;
        uint8_t delay;
    } cases[] = {{"clean, delay 2", clean, 2}, {"bad, delay 2", bad, 2}, {"bad, delay 5", bad, 5}};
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
        // That is frame 5 with delay 2 and frame 8 with delay 5. Loss and jitter may hold a frame
        // up, but they must not move input to another frame.
        EXPECT_EQ(EnteredAt(host, Key(kA, true)), 3 + c.delay) << c.what;
        EXPECT_EQ(EnteredAt(host, Key(kUp, true)), 5 + c.delay) << c.what;
        EXPECT_EQ(EnteredAt(host, Key(kR, true)), 7 + c.delay) << c.what << ": the joiner's arrow is its R";
        EXPECT_EQ(EnteredAt(host, Key(kR, false)), 8 + c.delay) << c.what;
        size_t a = 0, z = 0;
        for (const std::vector<InputEvent>& frame : host.delivered) {
            // Presses and releases both count: one tap of A gives 2 and fifty taps of Z give 100,
            // so an A from the joiner or a lost Z would show.
            for (const InputEvent& e : frame) a += e.key == kA, z += e.key == kZ;
        }
        EXPECT_EQ(a, 2u) << c.what << ": the host's tap alone";
        EXPECT_EQ(z, 100u) << c.what;
        // The first frame of the burst is filled exactly to the limit. With the total of 100
        // above, this shows that the rest is postponed and not dropped.
        EXPECT_EQ(host.delivered[20 + c.delay].size(), net::kMaxEventsPerFrame) << c.what;
    }
}

// Runs in a directory of its own: each side writes its report into the current one.
class LockstepReport : public testing::Test {
protected:
    // The old path is taken in the initialiser list, before the body changes directory. The
    // current directory belongs to the whole process, so both sides of a test share this one.
    LockstepReport() : before_(std::filesystem::current_path()) {
        directory_ = std::filesystem::temp_directory_path() / ("airbrawl-lockstep-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    ~LockstepReport() override {
        std::filesystem::current_path(before_);
        std::filesystem::remove_all(directory_);
    }
    // Players count from 1 in the file name, sides from 0. A missing file reads as an empty
    // string, which then fails the checks on its text.
    std::string Report(int player) const {
        std::ifstream in(directory_ / ("airbrawl-disagreement-player" + std::to_string(player) + ".txt"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path before_, directory_;
};

TEST_F(LockstepReport, MachinesThatComeToDifferStopBothSidesAtThatFrame) {
    constexpr uint64_t kDiffers = 150;
    Player host, joiner;
    host.script[3] = {Key(kA, true), Key(kA, false)};
    // Writes to the joiner's held keys directly, past the input stream: the entry is 0 up to frame
    // 149 and 1 from frame 150, while the host's is left alone. The input stays equal on both
    // sides and the machines do not.
    joiner.beforeFrame = [](uint64_t frame, Player& self) { self.held.keyTable[0x11] = frame >= kDiffers; };
    TransportPair pair({.loss = 0.05, .delay = 20ms, .jitter = 5ms}, 8);
    pair.Connect();
    testing::internal::CaptureStderr();
    pair.Run([&](net::Transport& link) { host.Play(link, 0, 3, 400); },
             [&](net::Transport& link) { joiner.Play(link, 1, 3, 400); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.exitCode, pc::kExitMachinesDiffer);
    EXPECT_EQ(joiner.exitCode, pc::kExitMachinesDiffer);
    // Frames 0 to 149 agree and make 150. A side learns of the difference from a hash that has to
    // cross the line, so up to 9 more frames are allowed.
    EXPECT_GE(host.delivered.size(), kDiffers);
    EXPECT_LT(host.delivered.size(), kDiffers + 10);
    for (int player : {1, 2}) {
        EXPECT_NE(err.find("airbrawl: the two sides disagree at frame 150; both input streams are in "
                           "airbrawl-disagreement-player" +
                           std::to_string(player) + ".txt\n"),
                  std::string::npos)
            << err;
        std::string report = Report(player);
        EXPECT_EQ(report.rfind("# The two sides disagreed at frame 150; input delay 3 frames.", 0), 0u) << report;
        // The tap offered at frame 3 is listed at frame 6, where it entered with delay 3. Nothing
        // stands between it and the capture at 150, as no other input was given.
        EXPECT_NE(report.find("\n6 down a  # player 1\n6 up a  # player 1\n150 capture disagreement-player" +
                              std::to_string(player) + "\n150 close\n"),
                  std::string::npos)
            << report;
    }
}

TEST(Lockstep, ASideThatVanishesIsLetGoAfterItsSilenceAndItsKeysReleased) {
    constexpr uint64_t kVanishes = 100;
    for (int vanishing : {TransportPair::kHost, TransportPair::kJoiner}) {
        Player players[2];
        players[vanishing].script[90] = {Key(kUp, true)};  // held as it goes
        TransportPair pair({.delay = 10ms}, 3);
        pair.Connect();
        auto play = [&](int side) {
            // The inner function takes side by value because it is called after play has returned;
            // what it holds by reference lives until Run is done.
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
        // The two limits frame the whole run on the link's clock: the silence must be waited out
        // in full, and the frames before and after it have to fit in one more second.
        EXPECT_GE(stays.ended, std::chrono::milliseconds(net::kSilenceMilliseconds)) << vanishing;
        EXPECT_LT(stays.ended, std::chrono::milliseconds(net::kSilenceMilliseconds) + 1s) << vanishing;
        KeyCode held = vanishing == TransportPair::kHost ? kUp : kR;
        EXPECT_EQ(EnteredAt(stays, Key(held, true)), 92) << vanishing;
        // The script has no release for this key, so one found in the stream was put there by
        // lockstep. Without it the key would stay down for the rest of the game.
        EXPECT_GT(EnteredAt(stays, Key(held, false)), static_cast<int64_t>(kVanishes)) << vanishing;
    }
}

TEST(Lockstep, TheJoinersF10EndsItsOwnGameAloneAndTheHostHearsItLeave) {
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
        // The exit comes in the exchange of frame 50 itself, where the key is offered, without the
        // input delay: frames 0 to 49 are recorded and 50 is not.
        EXPECT_EQ(players[1].exitCode, 0);
        EXPECT_EQ(players[1].delivered.size(), 50u);
        EXPECT_FALSE(players[0].exitCode);
        EXPECT_EQ(players[0].delivered.size(), 400u);
        EXPECT_EQ(EnteredAt(players[0], Key(kF10, true)), -1) << "the joiner's F10 ended the host's game too";
        EXPECT_NE(err.find("airbrawl: The other player has left\n"), std::string::npos) << err;
        EXPECT_LT(players[0].ended, 1s) << "told at once, not after the silence";
    }
}

// A window as lockstep sees it: what it was told to show over the picture, and from which frame.
struct NoticeBoard : host::WaitingHost {
    explicit NoticeBoard(const Player& player) : player(player) {}
    bool KeepAlive() override { return true; }
    void ShowLinkStatus(const std::string&) override {}
    void Waited(std::chrono::nanoseconds) override {}
    // Play appends to delivered after Exchange returns, so the size read here is the number of the
    // frame being exchanged when the notice came.
    void ShowNotice(const std::string& notice) override { shown.push_back({player.delivered.size(), notice}); }
    const Player& player;
    std::vector<std::pair<size_t, std::string>> shown;
};

TEST(Lockstep, EachScreenSaysWhatTheOtherSideDoes) {
    constexpr uint64_t kDialogEnds = 100, kQuits = 200;
    Player players[2];
    NoticeBoard boards[2] = {NoticeBoard(players[0]), NoticeBoard(players[1])};
    for (int side = 0; side < 2; side++) {
        players[side].waiting = &boards[side];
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
    // The joiner sees the notice from the first frame, and the empty string that clears it at
    // frame 100, when graphics mode comes. The host sits in the same dialog but gets no such
    // notice: its list begins with the joiner's leaving.
    EXPECT_EQ(boards[1].shown, (Shown{{0, net::kDialogNotice}, {kDialogEnds, ""}}));
    ASSERT_EQ(boards[0].shown.size(), 2u);
    EXPECT_EQ(boards[0].shown[0].second, net::kLeftNotice);
    EXPECT_GE(boards[0].shown[0].first, kQuits);
    EXPECT_LE(boards[0].shown[0].first, kQuits + 10);
    // The clearing is counted in frames from the showing and not from kQuits, so it can be checked
    // exactly however late the first notice came.
    EXPECT_EQ(boards[0].shown[1], (std::pair<size_t, std::string>{boards[0].shown[0].first + net::kNoticeFrames, ""}));
}

// A side that stops sending input but keeps talking holds the duel no longer than a silent one.
TEST(Lockstep, ASideThatTalksWithoutInputHasLeftAfterTheSilence) {
    constexpr uint64_t kStops = 100;
    struct Case {
        const char* what;
        net::Message talk;
    } cases[] = {
        {"pings", net::MakePing(7, false)},
        {"hellos", net::MakeHello("1.0", 1, 3)},
        {"its last input again", net::MakeInput(kStops - 1, 0, 0, {})},
    };
    for (const Case& c : cases) {
        Player players[2];
        TransportPair pair({.delay = 10ms}, 4);
        pair.Connect();
        pair.Run([&](net::Transport& link) { players[0].Play(link, 0, 2, 400); },
                 [&](net::Transport& link) {
                     players[1].Play(link, 1, 2, kStops);
                     // Talks about every 20 ms until the host drops the link, with 20 s as the
                     // limit should it not. Were any message taken as a sign of life, the host
                     // would be held for as long as this goes on.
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

TEST(Lockstep, AFrameWaitingForTheOtherSideEndsOnAStopSignal) {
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
            // These 4 s outlast the signal at 2 s, so it is the signal and not a lost link that
            // ends the host's wait.
            link.Poll(4000);  // there, and silent
        });
    EXPECT_EQ(players[0].exitCode, 128 + SIGINT);
    EXPECT_LT(players[0].delivered.size(), 60u);
    EXPECT_GE(players[0].ended, kAt);
    // A wait that looked at the signal only when a message came would miss this 15 ms limit, since
    // the joiner is silent by then.
    EXPECT_LE(players[0].ended, kAt + 15ms);
}

// A joiner that keeps up with the host and echoes its hashes, but also sends input for frames
// it should not, the same frame again changed, garbage, and handshake messages mid-game.
TEST(Lockstep, WhatALyingSideSendsBesideItsInputChangesNothing) {
    constexpr uint64_t kFrames = 200;
    constexpr uint8_t kDelay = 2;
    Player host;
    TransportPair pair({.delay = 5ms}, 9);
    pair.Connect();
    auto liar = [&](net::Transport& link) {
        uint32_t next = 0;
        const std::vector<InputEvent> stray = {Key(kZ, true)};
        while (std::optional<net::LinkEvent> event = net::Poll(link, 1000)) {
            if (event->kind != net::LinkEvent::Kind::Message) continue;
            const net::Message& message = event->message;
            // Answers each frame of the host once and in order; one that comes again or out of
            // turn is passed over.
            if (message.kind != net::Message::Kind::Input || message.input.frame != next) continue;
            // Sending the host's own hash back makes the machines look equal, so the run does not
            // end in a disagreement before the stray input is put to the test.
            uint64_t hash = message.input.stateHash;
            std::vector<InputEvent> honest;
            if (next == 10) honest = {Key(kUp, true)};
            // One round later this frame is the current one, so its stray Z went out before its
            // honest input: the one for frame 10 is sent in the round of frame 9. A host that kept
            // the first input it got for a frame would take the Z.
            net::SendUnreliable(link, net::MakeInput(next + 1, next + 1, hash, stray));   // ahead of its turn
            net::SendUnreliable(link, net::MakeInput(next + 40, next + 1, hash, stray));  // far ahead
            net::SendUnreliable(link, net::MakeInput(next, next + 1, hash, honest));
            // Follows the honest input for the same frame, which it must not replace, and its
            // inverted hash must not stop the game.
            net::SendUnreliable(link, net::MakeInput(next, next + 1, ~hash, stray));     // the same again, changed
            // In the first round next is 0 and the subtraction wraps to 4294967295, which makes
            // this a frame from far ahead.
            net::SendUnreliable(link, net::MakeInput(next - 1, 1000000, ~hash, stray));  // the past again
            link.Send(std::vector<uint8_t>{0x31, 0x52, 0x42, 0x41, 5, 1}, net::Delivery::Unreliable);
            net::Send(link, net::MakeStart(9, 1));
            net::Send(link, net::MakeHello("1.0", 1, 3));
            net::Send(link, net::MakePing(next, false));
            if (++next == kFrames) break;
        }
    };
    pair.Run([&](net::Transport& link) { host.Play(link, 0, kDelay, kFrames); }, liar);
    EXPECT_FALSE(host.exitCode);
    ASSERT_EQ(host.delivered.size(), kFrames);
    // One empty list for each frame, with a single R at frame 12 from the Up given at 10.
    // Comparing the whole stream catches a stray Z at whatever frame it got in.
    std::vector<std::vector<InputEvent>> expected(kFrames);
    expected[10 + kDelay] = {Key(kR, true)};
    EXPECT_EQ(host.delivered, expected);
}

}  // namespace
