#include "net/lockstep.h"

#include <algorithm>
#include <cstdio>

#include "host/common/output_file.h"
#include "host/common/stop_signals.h"
#include "net/agreement.h"
#include "pc/exit.h"
#include "pc/hardware.h"
#include "pc/vga.h"

namespace net {

namespace {

constexpr auto kShowWaitingAfter = std::chrono::milliseconds(500);
constexpr auto kSilence = std::chrono::milliseconds(kSilenceMilliseconds);
constexpr uint32_t kWaitPollMilliseconds = 5;                    // a wait returns as soon as a message comes
constexpr auto kResendInterval = std::chrono::milliseconds(10);  // while waiting, ours go again this often
constexpr uint64_t kResendFrames = 32;  // our frames in flight sent again at most: they fit a datagram

}  // namespace

Lockstep::Lockstep(Transport& link, const Agreement& agreement, GameView game, StopSignal stopSignal)
    : link_(link),
      agreement_(agreement),
      game_(std::move(game)),
      stopSignal_(std::move(stopSignal)),
      remoteSide_(1 - agreement.side),
      lastHeard_(link.Now()) {}

Lockstep::~Lockstep() {
    auto ms = [](std::chrono::nanoseconds t) { return static_cast<long long>(t.count() / 1000000); };
    std::fprintf(stderr, "airbrawl: online: %llu frames waited, %lld ms in all, the longest %lld ms\n",
                 static_cast<unsigned long long>(figures_.framesWaited), ms(figures_.timeWaited),
                 ms(figures_.longestWait));
}

void Lockstep::Exchange(uint64_t frame, const pc::Vga& vga, const std::vector<host::InputEvent>& own,
                        std::vector<host::InputEvent>& deliver, std::optional<int>& exitCode,
                        host::WaitingHost* waiting) {
    frame_ = frame;
    if (QuitsAlone(own)) {
        // The joiner's F10 ends its own program; the host hears it leave and plays on.
        link_.Close();
        exitCode = 0;
        return;
    }
    uint64_t hash = HashMachine(frame, vga, game_.held());
    ownHashes_[frame % kWindowFrames] = {frame, hash};
    SendOwn(frame, own);
    Receive();
    CheckHashes(frame);
    if (!disagreedAt_ && !WaitForRemote(frame, waiting, exitCode)) return;
    if (disagreedAt_) {
        ReportDisagreement();
        exitCode = pc::kExitMachinesDiffer;
        return;
    }
    if (waiting && Status() != shownStatus_) waiting->ShowLinkStatus(shownStatus_ = Status());
    std::string notice = Notice(frame, vga);
    if (waiting && notice != shownNotice_) waiting->ShowNotice(shownNotice_ = notice);
    Merge(frame, vga, deliver);
}

bool Lockstep::QuitsAlone(const std::vector<host::InputEvent>& own) const {
    if (agreement_.side == 0) return false;
    return std::any_of(own.begin(), own.end(), [](const host::InputEvent& event) {
        return event.kind == host::InputEvent::Kind::Key && event.down && (event.key & 0xFF) == pc::scan::kF10;
    });
}

// This frame's share of the own input, the rest kept for the frames after.
void Lockstep::SendOwn(uint64_t frame, const std::vector<host::InputEvent>& own) {
    backlog_.insert(backlog_.end(), own.begin(), own.end());
    Slot& slot = ownSlots_[(frame + agreement_.delay) % kWindowFrames];
    slot.frame = frame + agreement_.delay;
    slot.events.clear();
    while (!backlog_.empty() && slot.events.size() < kMaxEventsPerFrame) {
        slot.events.push_back(backlog_.front());
        backlog_.pop_front();
    }
    SendUnacknowledged();
}

// Every frame of ours the other side does not have yet, at least the last: a lost datagram
// costs a frame, not a retransmission timeout, and the other side hears from us while it waits.
void Lockstep::SendUnacknowledged() {
    lastSent_ = link_.Now();
    if (left_) return;
    uint64_t first = std::min(std::max(peerHas_, frame_ + 1 > kResendFrames ? frame_ + 1 - kResendFrames : 0), frame_);
    for (uint64_t t = first; t <= frame_; t++) {
        const Slot& slot = ownSlots_[(t + agreement_.delay) % kWindowFrames];
        SendUnreliable(link_, MakeInput(static_cast<uint32_t>(t), static_cast<uint32_t>(remoteNext_),
                                        ownHashes_[t % kWindowFrames].value, slot.events));
    }
    link_.Flush();
}

void Lockstep::Receive() {
    while (std::optional<LinkEvent> event = Poll(link_, 0)) Handle(*event);
}

void Lockstep::Handle(const LinkEvent& event) {
    if (event.kind == LinkEvent::Kind::Left) return NoteLeft();
    if (event.kind != LinkEvent::Kind::Message) return;
    if (event.message.kind == Message::Kind::Input) return Accept(event.message.input);
    if (event.message.kind == Message::Kind::Disagree && !disagreedAt_) disagreedAt_ = event.message.disagree.frame;
}

// Input comes in order, one message a frame; anything else is not the other side's and is dropped.
// Only input that moves on counts as hearing from the other side: pings, disagreements and
// the same frames again cannot hold a duel.
void Lockstep::Accept(const Input& input) {
    uint64_t has = std::min<uint64_t>(input.received, frame_ + 1);
    if (has > peerHas_) lastHeard_ = link_.Now();
    peerHas_ = std::max(peerHas_, has);
    if (input.frame != remoteNext_ || remoteNext_ > frame_ + kMaxInputDelay + 1) return;
    lastHeard_ = link_.Now();
    uint64_t enters = input.frame + agreement_.delay;
    Slot& slot = remoteSlots_[enters % kWindowFrames];
    slot.frame = enters;
    slot.events = input.events;
    remoteHashes_[input.frame % kWindowFrames] = {input.frame, input.stateHash};
    remoteNext_++;
    CheckHashes(input.frame);
}

void Lockstep::CheckHashes(uint64_t frame) {
    const Hash& own = ownHashes_[frame % kWindowFrames];
    const Hash& remote = remoteHashes_[frame % kWindowFrames];
    if (own.frame != frame || remote.frame != frame || own.value == remote.value || disagreedAt_) return;
    disagreedAt_ = frame;
    Send(link_, MakeDisagree(static_cast<uint32_t>(frame)));
}

// The other side's input for `frame` is in, or will never come.
bool Lockstep::RemoteReady(uint64_t frame) const {
    return left_ || frame < agreement_.delay || remoteNext_ + agreement_.delay > frame;
}

// False with `exitCode` set when the player closed the window or sent a stop signal while waiting.
bool Lockstep::WaitForRemote(uint64_t frame, host::WaitingHost* waiting, std::optional<int>& exitCode) {
    if (RemoteReady(frame)) return true;
    std::chrono::microseconds start = link_.Now();
    bool shown = false;
    while (!RemoteReady(frame) && !disagreedAt_) {
        if (std::optional<LinkEvent> event = Poll(link_, kWaitPollMilliseconds)) Handle(*event);
        std::chrono::microseconds now = link_.Now();
        if (now - lastSent_ > kResendInterval) SendUnacknowledged();
        if (now - lastHeard_ > kSilence) NoteLeft();
        if (int signal = stopSignal_ ? stopSignal_() : 0) {
            exitCode = host::ReportStop(signal);
            return false;
        }
        if (!waiting) continue;
        if (!shown && now - start > kShowWaitingAfter) {
            shownStatus_ = Status() + " - waiting for the other player";
            waiting->ShowLinkStatus(shownStatus_);
            shown = true;
        }
        if (!waiting->KeepAlive()) {
            exitCode = 0;
            return false;
        }
    }
    std::chrono::microseconds pause = link_.Now() - start;
    figures_.framesWaited++;
    figures_.timeWaited += pause;
    figures_.longestWait = std::max<std::chrono::nanoseconds>(figures_.longestWait, pause);
    if (waiting) waiting->Waited(pause);
    return true;
}

void Lockstep::NoteLeft() {
    if (left_) return;
    left_ = true;
    leftAt_ = frame_;
    std::fprintf(stderr, "airbrawl: %s\n", kLeftNotice);
    link_.Forget();
}

void Lockstep::Merge(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver) {
    Schemes schemes{game_.steering(), !vga.graphics()};
    static const std::vector<host::InputEvent> kNone;
    for (int side = 0; side < kSides; side++) {
        const Slot& slot =
            side == agreement_.side ? ownSlots_[frame % kWindowFrames] : remoteSlots_[frame % kWindowFrames];
        const std::vector<host::InputEvent>& events = slot.frame == frame ? slot.events : kNone;
        size_t first = deliver.size();
        if (side == remoteSide_ && left_ && slot.frame != frame && !released_) {
            ReleaseSide(seats_, side, deliver);
            released_ = true;
        }
        Seat(seats_, side, events, schemes, deliver);
        Log(frame, side, {deliver.begin() + static_cast<ptrdiff_t>(first), deliver.end()});
    }
    size_t first = deliver.size();
    SeatJoystick(seats_, schemes, deliver);
    Log(frame, 0, {deliver.begin() + static_cast<ptrdiff_t>(first), deliver.end()});
}

void Lockstep::Log(uint64_t frame, int side, const std::vector<host::InputEvent>& events) {
    report_.Add(frame, side, events);
}

// What entered this machine up to the frame, as a script, into the current directory.
void Lockstep::ReportDisagreement() {
    std::string name = "airbrawl-disagreement-player" + std::to_string(agreement_.side + 1) + ".txt";
    std::string report = report_.Text(*disagreedAt_, agreement_.side, agreement_.delay);
    std::string why;
    bool saved = host::WriteWholeFile(name, report.data(), report.size(), host::OutputFile::Replace::RegularFile, why);
    std::fprintf(stderr, "airbrawl: the two sides disagree at frame %llu; %s%s\n",
                 static_cast<unsigned long long>(*disagreedAt_),
                 saved ? "both input streams are in " : "the input streams were not saved: ",
                 saved ? name.c_str() : why.c_str());
}

std::string Lockstep::Status() const {
    std::string status = "Airbrawl - player " + std::to_string(agreement_.side + 1) + " - delay " +
                         std::to_string(agreement_.delay) + " frames - round trip " +
                         std::to_string((agreement_.roundTripMicroseconds + 500) / 1000) + " ms";
    return left_ ? status + " - " + kLeftNotice : status;
}

// What each side's screen says of what the other side does: the joiner's letters in the sound
// dialog are not its own to give, and a player who left is told on the picture, as full screen
// hides the title.
std::string Lockstep::Notice(uint64_t frame, const pc::Vga& vga) {
    seenGraphics_ = seenGraphics_ || vga.graphics();
    if (left_ && frame < leftAt_ + kNoticeFrames) return kLeftNotice;
    if (agreement_.side == 1 && !seenGraphics_ && !left_) return kDialogNotice;
    return "";
}

}  // namespace net
