#include "net/rollback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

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
constexpr uint32_t kWaitPollMilliseconds = 1;                    // a wait returns as soon as a message comes
constexpr auto kResendInterval = std::chrono::milliseconds(10);  // while waiting, ours go again this often
constexpr auto kMendPoll = std::chrono::milliseconds(5);         // a held program is looked at again this often
constexpr double kFrameMicroseconds = 1e6 / 70.086;              // the machine's frame, in wall time
// Ahead of the other side by this many frames, a side runs slower until it is no longer ahead.
constexpr double kLeadToSlow = 1.0;
// Each frame of a side that runs slower starts this much late: about 7 % of a frame.
constexpr auto kSlowdown = std::chrono::milliseconds(1);

}  // namespace

Rollback::Rollback(Transport& link, const Agreement& agreement, GameView game, StopSignal stopSignal)
    : link_(link),
      agreement_(agreement),
      game_(std::move(game)),
      stopSignal_(std::move(stopSignal)),
      remoteSide_(1 - agreement.side),
      lastHeard_(link.Now()) {}

Rollback::~Rollback() {
    // What the other side still lacks of ours goes once more, reliably: it ends where we did.
    if (!left_ && link_.connected()) SendUnacknowledged(Delivery::Reliable);
    auto ms = [](std::chrono::nanoseconds t) { return static_cast<long long>(t.count() / 1000000); };
    std::fprintf(stderr,
                 "airbrawl: online: %llu frames waited, %lld ms in all, the longest %lld ms; %llu rollbacks, "
                 "the longest %llu frames\n",
                 static_cast<unsigned long long>(figures_.framesWaited), ms(figures_.timeWaited),
                 ms(figures_.longestWait), static_cast<unsigned long long>(figures_.rollbacks),
                 static_cast<unsigned long long>(figures_.longestRollback));
}

void Rollback::Exchange(uint64_t frame, const pc::Vga& vga, const std::vector<host::InputEvent>& own,
                        std::vector<host::InputEvent>& deliver, std::optional<int>& exitCode,
                        host::WaitingHost* waiting) {
    frame_ = frame;
    if (QuitsAlone(own)) {
        // The joiner's F10 ends its own program; the host hears it leave and plays on.
        link_.Close();
        left_ = true;
        exitCode = 0;
        return;
    }
    if (!started_) StartInStep(waiting, exitCode);
    ownHashes_[frame % kWindowFrames] = {frame, HashMachine(frame, vga, game_.held())};
    TakeOwn(frame, own);
    SendUnacknowledged(Delivery::Unreliable);
    Receive();
    KeepInStep(waiting);
    auto guessable = [&] { return left_ || RemoteKnownBefore() + kMostGuessedFrames >= frame + 1; };
    if (!exitCode && !WaitFor(guessable, waiting, exitCode, true)) return;
    CheckHashes();
    if (stopping_) {
        ReportDisagreement();
        exitCode = pc::kExitMachinesDiffer;
        return;
    }
    if (waiting && Status() != shownStatus_) waiting->ShowLinkStatus(shownStatus_ = Status());
    std::string notice = Notice(frame, vga);
    if (waiting && notice != shownNotice_) waiting->ShowNotice(shownNotice_ = notice);
    Merge(frame, vga, deliver);
    simulatedBefore_ = frame + 1;
}

// The host starts as the joiner hears its start, half a round trip after it went: the two
// begin in step, and neither guesses more than the distance asks.
void Rollback::StartInStep(host::WaitingHost* waiting, std::optional<int>& exitCode) {
    started_ = true;
    if (agreement_.side != 0 || !waiting) return;
    std::chrono::microseconds until = link_.Now() + std::chrono::microseconds(agreement_.roundTripMicroseconds / 2);
    WaitFor([&] { return link_.Now() >= until; }, waiting, exitCode, false);
}

std::optional<uint64_t> Rollback::WrongSince(uint64_t frame) {
    std::optional<uint64_t> wrong = std::exchange(wrongSince_, std::nullopt);
    if (!wrong || *wrong >= frame) return std::nullopt;
    figures_.rollbacks++;
    figures_.longestRollback = std::max(figures_.longestRollback, frame - *wrong);
    return wrong;
}

void Rollback::Again(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver) {
    ownHashes_[frame % kWindowFrames] = {frame, HashMachine(frame, vga, game_.held())};
    Merge(frame, vga, deliver);
}

uint64_t Rollback::ConfirmedBefore(uint64_t frame) {
    uint64_t before = std::min(frame, RemoteKnownBefore());
    if (wrongSince_) before = std::min(before, *wrongSince_);
    LogConfirmed(before);
    return before;
}

void Rollback::AwaitConfirmation(uint64_t frame, host::WaitingHost* waiting) {
    std::optional<int> stopped;
    SendUnacknowledged(Delivery::Unreliable);
    Receive();
    auto known = [&] { return left_ || RemoteKnownBefore() > frame || wrongSince_ || disagreedAt_; };
    bool waited = WaitFor(known, waiting, stopped, false);
    if (disagreedAt_) StopUnmended();           // an ended program is not mended
    if (!waited || disagreedAt_) left_ = true;  // stopped meanwhile: the end stands as it is
}

// Both sides hold where they stand, the one behind first catching up; the host sends its state
// of a frame both know for good, and the joiner puts it in place at its next retrace start.
bool Rollback::Mend(uint64_t frame, pc::SaveStates& states, host::WaitingHost* waiting) {
    if (!disagreedAt_ || stopping_ || left_) return false;
    Receive();
    if (agreement_.side == 1) MendAsJoiner(frame, states);
    if (!disagreedAt_ || stopping_ || left_ || !HoldsForMend(frame)) return false;
    if (!mending_.holding && waiting) waiting->ShowNotice(shownNotice_ = kMendingNotice);
    mending_.holding = true;
    if (agreement_.side == 0) MendAsHost(frame, states);
    if (agreement_.side == 1 && mending_.saidHold != frame) {
        mending_.saidHold = frame;
        Send(link_, MakeHold(static_cast<uint32_t>(frame)));
    }
    std::optional<int> stopped;
    std::chrono::microseconds until = link_.Now() + kMendPoll;
    auto changed = [&] { return link_.Now() >= until || !disagreedAt_ || stopping_ || wrongSince_; };
    return WaitFor(changed, waiting, stopped, false) && disagreedAt_ && !stopping_ && !left_;
}

// A side behind the other runs on to meet it: the other may be waiting for its input. The host
// whose state is on its way stays where the state was taken.
bool Rollback::HoldsForMend(uint64_t present) const { return mending_.sent || remoteFrame_ < present; }

// Once the joiner holds and all of its input up to there has come: the state of the nearer of the
// two frames, known for good on both sides (and still in both rings).
void Rollback::MendAsHost(uint64_t present, pc::SaveStates& states) {
    if (mending_.sent || !mending_.otherHolds || remoteNext_ < *mending_.otherHolds || wrongSince_) return;
    uint64_t frame = std::min(present, *mending_.otherHolds);
    std::vector<uint8_t> state;
    std::string why;
    if (!states.Export(frame, state, why) || state.size() > kMaxStateBytes) {
        std::fprintf(stderr, "airbrawl: the two sides disagree and cannot be set alike: %s\n",
                     why.empty() ? "the state is too large to send" : why.c_str());
        return StopUnmended();
    }
    for (size_t offset = 0; offset < state.size();) {
        Message part = MakeStatePart(static_cast<uint32_t>(frame), state, static_cast<uint32_t>(offset));
        offset += part.statePart.bytes.size();
        Send(link_, part);
    }
    link_.Flush();
    mending_.stateFrame = frame;
    mending_.sent = true;
}

// The host's state once all of it has come, put in place wherever this side stands.
void Rollback::MendAsJoiner(uint64_t present, pc::SaveStates& states) {
    if (!mending_.stateFrame || mending_.state.size() != mending_.stateSize) return;
    uint64_t frame = *mending_.stateFrame;
    std::string why;
    if (!states.PutInPlace(frame, mending_.state, why)) {
        std::fprintf(stderr, "airbrawl: the two sides disagree and the host's state cannot be put in place: %s\n",
                     why.c_str());
        return StopUnmended();
    }
    Send(link_, MakeMended(static_cast<uint32_t>(frame), static_cast<uint32_t>(present), true));
    link_.Flush();
    FinishMend(frame, present);
}

void Rollback::TakeStatePart(const StatePart& part) {
    if (agreement_.side != 1 || !disagreedAt_ || stopping_) return;
    if (part.offset == 0) {
        mending_.stateFrame = part.frame;
        mending_.stateSize = part.size;
        mending_.state.clear();
    }
    // The parts come reliably and in order: one that does not follow on is not of this state.
    if (mending_.stateFrame != part.frame || mending_.stateSize != part.size || mending_.state.size() != part.offset) {
        return;
    }
    mending_.state.insert(mending_.state.end(), part.bytes.begin(), part.bytes.end());
}

void Rollback::TakeMended(const net::Mended& mended) {
    if (!mended.done) {
        if (!disagreedAt_) disagreedAt_ = mended.frame;
        stopping_ = true;
        return;
    }
    if (agreement_.side == 0 && mending_.sent && mending_.stateFrame == mended.frame) {
        FinishMend(mended.frame, mended.present);
    }
}

// The hashes each side made before the state went in place are not compared: the joiner's of the
// frames before its present then, the host's of the frames before the state.
void Rollback::FinishMend(uint64_t frame, uint64_t present) {
    uint64_t comparedFrom = agreement_.side == 0 ? present : frame;
    for (Hash& remote : remoteHashes_) {
        if (remote.frame < comparedFrom) remote.frame = UINT64_MAX;
    }
    remoteHashesFrom_ = std::max(remoteHashesFrom_, comparedFrom);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(link_.Now() - mending_.since);
    std::fprintf(stderr,
                 "airbrawl: the two sides disagreed at frame %llu; %s state of frame %llu, and both go on after "
                 "%lld ms\n",
                 static_cast<unsigned long long>(*disagreedAt_),
                 agreement_.side == 0 ? "the other side took this side's" : "this side took the host's",
                 static_cast<unsigned long long>(frame), static_cast<long long>(took.count()));
    disagreedAt_.reset();
    mending_ = {};
    lastMended_ = frame;
}

bool Rollback::QuitsAlone(const std::vector<host::InputEvent>& own) const {
    if (agreement_.side == 0) return false;
    return std::any_of(own.begin(), own.end(), [](const host::InputEvent& event) {
        return event.kind == host::InputEvent::Kind::Key && event.down && (event.key & 0xFF) == pc::scan::kF10;
    });
}

// This frame's share of the own input, entering D frames on; the rest kept for the frames after.
void Rollback::TakeOwn(uint64_t frame, const std::vector<host::InputEvent>& own) {
    backlog_.insert(backlog_.end(), own.begin(), own.end());
    Slot& slot = ownSlots_[(frame + agreement_.delay) % kWindowFrames];
    slot.frame = frame + agreement_.delay;
    slot.events.clear();
    while (!backlog_.empty() && slot.events.size() < kMaxEventsPerFrame) {
        slot.events.push_back(backlog_.front());
        backlog_.pop_front();
    }
    ownTakenBefore_ = frame + 1;
}

// Every frame of ours the other side does not have yet, as many as one datagram holds: a lost
// datagram costs nothing that the next one does not bring, and the other side hears from us.
void Rollback::SendUnacknowledged(Delivery delivery) {
    lastSent_ = link_.Now();
    if (left_) return;
    Input input;
    input.frame = static_cast<uint32_t>(frame_);
    input.first = static_cast<uint32_t>(std::min(peerHas_, frame_));
    input.received = static_cast<uint32_t>(remoteNext_);
    input.lead = static_cast<int8_t>(std::clamp(std::lround(OwnLead()), -100L, 100L));
    uint64_t hashFrame = FinalHashFrame();
    const Hash& hash = ownHashes_[hashFrame % kWindowFrames];
    input.hashFrame = hash.frame == hashFrame ? static_cast<uint32_t>(hashFrame) : kNoHashFrame;
    input.stateHash = hash.value;
    size_t events = 0;
    // Only frames whose input is taken: a frame waiting to start has none to send yet.
    for (uint64_t t = input.first; t < ownTakenBefore_ && input.frames.size() < kMaxFramesPerInput; t++) {
        const Slot& slot = ownSlots_[(t + agreement_.delay) % kWindowFrames];
        bool ours = slot.frame == t + agreement_.delay;
        size_t count = ours ? slot.events.size() : 0;
        if (InputBytes(input.frames.size() + 1, events + count) > kMaxMessageBytes) break;
        input.frames.push_back(ours ? slot.events : std::vector<host::InputEvent>{});
        events += count;
    }
    if (delivery == Delivery::Reliable) {
        Send(link_, MakeInput(input));
    } else {
        SendUnreliable(link_, MakeInput(input));
    }
    link_.Flush();
}

void Rollback::Receive() {
    while (std::optional<LinkEvent> event = Poll(link_, 0)) Handle(*event);
}

void Rollback::Handle(const LinkEvent& event) {
    if (event.kind == LinkEvent::Kind::Left) return NoteLeft();
    if (event.kind != LinkEvent::Kind::Message || left_) return;
    const Message& message = event.message;
    switch (message.kind) {
        case Message::Kind::Input:
            return Accept(message.input);
        case Message::Kind::Disagree:
            return NoteDisagreement(message.disagree.frame, false);
        case Message::Kind::Hold:
            if (agreement_.side == 0 && disagreedAt_) mending_.otherHolds = message.hold.frame;
            return;
        case Message::Kind::StatePart:
            return TakeStatePart(message.statePart);
        case Message::Kind::Mended:
            return TakeMended(message.mended);
        default:
            return;
    }
}

// Input is taken in order, each frame once: a frame seen again, or past the next expected,
// changes nothing (it comes again in a later datagram). Only input that moves on counts as
// hearing from the other side: pings, disagreements and the same frames again cannot hold a duel.
void Rollback::Accept(const Input& input) {
    uint64_t has = std::min<uint64_t>(input.received, frame_ + 1);
    if (has > peerHas_) lastHeard_ = link_.Now();
    peerHas_ = std::max(peerHas_, has);
    if (input.frame > remoteFrame_ && input.frame < frame_ + kWindowFrames) {
        remoteFrame_ = input.frame;
        remoteFrameHeard_ = link_.Now();
        remoteLead_ = input.lead;
    }
    for (size_t i = 0; i < input.frames.size(); i++) {
        uint64_t t = uint64_t{input.first} + i;
        uint64_t enters = t + agreement_.delay;
        // Its slot must not be one of a frame that may still be simulated again.
        if (t != remoteNext_ || enters + kMostGuessedFrames + 2 >= frame_ + kWindowFrames) continue;
        Slot& slot = remoteSlots_[enters % kWindowFrames];
        slot.frame = enters;
        slot.events = input.frames[i];
        // Guessed as no change: a change in a frame already simulated puts it right.
        if (!slot.events.empty() && enters < simulatedBefore_) NoteWrong(enters);
        remoteNext_++;
        lastHeard_ = link_.Now();
    }
    // One hash a frame, the first that came: a frame's hash again, or an older one, is not looked at.
    if (input.hashFrame != kNoHashFrame && input.hashFrame >= remoteHashesFrom_ && input.hashFrame <= input.frame &&
        input.hashFrame + kWindowFrames > frame_) {
        remoteHashes_[input.hashFrame % kWindowFrames] = {input.hashFrame, input.stateHash};
        remoteHashesFrom_ = uint64_t{input.hashFrame} + 1;
    }
    CheckHashes();
}

void Rollback::NoteWrong(uint64_t frame) { wrongSince_ = std::min(wrongSince_.value_or(frame), frame); }

uint64_t Rollback::RemoteKnownBefore() const { return left_ ? UINT64_MAX : remoteNext_ + agreement_.delay; }

uint64_t Rollback::FinalHashFrame() const {
    uint64_t final = std::min(frame_, RemoteKnownBefore());
    return wrongSince_ ? std::min(final, *wrongSince_) : final;
}

// Each hash the other side sent, held against ours once ours is final.
void Rollback::CheckHashes() {
    uint64_t final = FinalHashFrame();
    for (Hash& remote : remoteHashes_) {
        if (remote.frame == UINT64_MAX || remote.frame > final || disagreedAt_) continue;
        const Hash& own = ownHashes_[remote.frame % kWindowFrames];
        if (own.frame == remote.frame && own.value != remote.value) NoteDisagreement(remote.frame, true);
        remote.frame = UINT64_MAX;
    }
}

// The first disagreement each side hears of is the one it mends; one so soon after a mend is not.
void Rollback::NoteDisagreement(uint64_t frame, bool found) {
    if (disagreedAt_ || left_) return;
    disagreedAt_ = frame;
    mending_.since = link_.Now();
    if (found) Send(link_, MakeDisagree(static_cast<uint32_t>(frame)));
    if (lastMended_ && frame < *lastMended_ + kMendAgainFrames) StopUnmended();
}

void Rollback::StopUnmended() {
    if (stopping_) return;
    stopping_ = true;
    Send(link_, MakeMended(static_cast<uint32_t>(*disagreedAt_), static_cast<uint32_t>(*disagreedAt_), false));
    link_.Flush();
}

// False with `exitCode` set when the player closed the window or sent a stop signal while waiting.
template <typename Ready>
bool Rollback::WaitFor(Ready ready, host::WaitingHost* waiting, std::optional<int>& exitCode, bool counted) {
    if (ready()) return true;
    std::chrono::microseconds start = link_.Now();
    bool shown = false;
    while (!ready() && !stopping_) {
        if (std::optional<LinkEvent> event = Poll(link_, kWaitPollMilliseconds)) Handle(*event);
        std::chrono::microseconds now = link_.Now();
        if (now - lastSent_ > kResendInterval) SendUnacknowledged(Delivery::Unreliable);
        if (now - lastHeard_ > kSilence) NoteLeft();
        if (int signal = stopSignal_ ? stopSignal_() : 0) {
            exitCode = host::ReportStop(signal);
            return false;
        }
        if (!waiting) continue;
        if (!shown && now - start > kShowWaitingAfter) {
            shownStatus_ = Status() + " - waiting for the other player";
            waiting->ShowLinkStatus(shownStatus_);
            waiting->ShowNotice(shownNotice_ = kWaitingNotice);  // the title is hidden in full screen
            shown = true;
        }
        if (!waiting->KeepAlive()) {
            exitCode = 0;
            return false;
        }
    }
    std::chrono::microseconds pause = link_.Now() - start;
    if (counted) {
        figures_.framesWaited++;
        figures_.timeWaited += pause;
        figures_.longestWait = std::max<std::chrono::nanoseconds>(figures_.longestWait, pause);
    }
    if (waiting) waiting->Waited(pause);
    return true;
}

// How many frames this side thinks it is ahead of the other: the other side's frame as last
// heard, moved on by the time since and half a round trip.
double Rollback::OwnLead() const {
    if (remoteFrameHeard_.count() == 0) return 0;
    double since =
        static_cast<double>((link_.Now() - remoteFrameHeard_).count()) + agreement_.roundTripMicroseconds / 2.0;
    return static_cast<double>(frame_) - (static_cast<double>(remoteFrame_) + since / kFrameMicroseconds);
}

// A paced side that is ahead by the two sides' reckoning runs each frame a little late until
// it no longer is; the frames themselves are never skipped or doubled.
void Rollback::KeepInStep(host::WaitingHost* waiting) {
    if (!waiting || left_ || remoteFrameHeard_.count() == 0) return;
    double lead = (OwnLead() - remoteLead_) / 2;
    if (lead >= kLeadToSlow) slowing_ = true;
    if (lead <= 0) slowing_ = false;
    if (!slowing_) return;
    std::chrono::microseconds start = link_.Now();
    while (link_.Now() - start < kSlowdown) {
        if (std::optional<LinkEvent> event = Poll(link_, kWaitPollMilliseconds)) Handle(*event);
    }
    figures_.framesSlowed++;
    waiting->Waited(link_.Now() - start);
}

// The other side is gone: from the first frame of its input that never came, its keys are let
// go and nothing more is guessed.
void Rollback::NoteLeft() {
    if (left_) return;
    uint64_t firstMissing = RemoteKnownBefore();
    left_ = true;
    leftAt_ = frame_;
    if (firstMissing < simulatedBefore_) NoteWrong(firstMissing);
    std::fprintf(stderr, "airbrawl: %s\n", kLeftNotice);
    link_.Forget();
}

void Rollback::Merge(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver) {
    Schemes schemes{game_.steering(), !vga.graphics()};
    const Seating& before = seatings_[frame % kWindowFrames];
    Seating seating = before.frame == frame ? before : Seating{};
    Entered& entered = entered_[frame % kWindowFrames];
    entered.frame = frame;
    static const std::vector<host::InputEvent> kNone;
    for (int side = 0; side < kSides; side++) {
        const Slot& slot =
            side == agreement_.side ? ownSlots_[frame % kWindowFrames] : remoteSlots_[frame % kWindowFrames];
        const std::vector<host::InputEvent>& events = slot.frame == frame ? slot.events : kNone;
        size_t first = deliver.size();
        if (side == remoteSide_ && left_ && slot.frame != frame && !seating.released) {
            ReleaseSide(seating.seats, side, deliver);
            seating.released = true;
        }
        Seat(seating.seats, side, events, schemes, deliver);
        entered.events[side].assign(deliver.begin() + static_cast<ptrdiff_t>(first), deliver.end());
    }
    size_t first = deliver.size();
    SeatJoystick(seating.seats, schemes, deliver);
    entered.joystick.assign(deliver.begin() + static_cast<ptrdiff_t>(first), deliver.end());
    seating.frame = frame + 1;
    seatings_[(frame + 1) % kWindowFrames] = seating;
}

// What entered at frames now known for good, into the report, in the order it entered.
void Rollback::LogConfirmed(uint64_t before) {
    for (; loggedBefore_ < std::min(before, simulatedBefore_); loggedBefore_++) {
        const Entered& entered = entered_[loggedBefore_ % kWindowFrames];
        if (entered.frame != loggedBefore_) continue;
        for (int side = 0; side < kSides; side++) report_.Add(entered.frame, side, entered.events[side]);
        report_.Add(entered.frame, 0, entered.joystick);
    }
}

// What entered this machine up to the frame, as a script, into the current directory.
void Rollback::ReportDisagreement() {
    LogConfirmed(*disagreedAt_);
    std::string name = "airbrawl-disagreement-player" + std::to_string(agreement_.side + 1) + ".txt";
    std::string report = report_.Text(*disagreedAt_, agreement_.side, agreement_.delay);
    std::string why;
    bool saved = host::WriteWholeFile(name, report.data(), report.size(), host::OutputFile::Replace::RegularFile, why);
    std::fprintf(stderr, "airbrawl: the two sides disagree at frame %llu; %s%s\n",
                 static_cast<unsigned long long>(*disagreedAt_),
                 saved ? "both input streams are in " : "the input streams were not saved: ",
                 saved ? name.c_str() : why.c_str());
}

std::string Rollback::Status() const {
    std::string status = "Airbrawl - player " + std::to_string(agreement_.side + 1) + " - delay " +
                         std::to_string(agreement_.delay) + " frames - round trip " +
                         std::to_string((agreement_.roundTripMicroseconds + 500) / 1000) + " ms";
    return left_ ? status + " - " + kLeftNotice : status;
}

// What each side's screen says of what the other side does: the joiner's letters in the sound
// dialog are not its own to give, and a player who left is told on the picture, as full screen
// hides the title.
std::string Rollback::Notice(uint64_t frame, const pc::Vga& vga) {
    seenGraphics_ = seenGraphics_ || vga.graphics();
    if (left_ && frame < leftAt_ + kNoticeFrames) return kLeftNotice;
    if (agreement_.side == 1 && !seenGraphics_ && !left_) return kDialogNotice;
    return "";
}

}  // namespace net
