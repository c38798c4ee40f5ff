#pragma once
// Lockstep over the connection: this side's input taken at frame f enters both
// machines at f + D; a retrace start waits until the other side's input for it
// is in. Every frame each side's machine hash goes with its input, and the
// first frame the hashes differ stops both sides with a report.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/common/input_exchange.h"
#include "net/disagreement_report.h"
#include "net/game_view.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/seats.h"

namespace net {

constexpr uint64_t kWindowFrames = 64;           // frames of input and hashes kept: more than 2 x the largest delay
constexpr uint32_t kSilenceMilliseconds = 5000;  // not heard from this long: the other side has left
constexpr uint64_t kNoticeFrames = 280;          // a notice stays on the picture this long: 4 s
constexpr const char* kLeftNotice = "The other player has left";
constexpr const char* kDialogNotice = "The host answers the sound dialog";

struct LockstepFigures {
    uint64_t framesWaited = 0;
    std::chrono::nanoseconds timeWaited{0};
    std::chrono::nanoseconds longestWait{0};
};

class Lockstep : public host::InputExchange {
public:
    // `stopSignal`: the stop signal caught, or 0; a frame waiting for the other side ends on one.
    Lockstep(Transport& link, const Agreement& agreement, GameView game, StopSignal stopSignal = {});
    ~Lockstep() override;

    void Exchange(uint64_t frame, const pc::Vga& vga, const std::vector<host::InputEvent>& own,
                  std::vector<host::InputEvent>& deliver, std::optional<int>& exitCode,
                  host::WaitingHost* waiting) override;

private:
    struct Slot {
        uint64_t frame = UINT64_MAX;  // the frame it enters at
        std::vector<host::InputEvent> events;
    };
    struct Hash {
        uint64_t frame = UINT64_MAX;
        uint64_t value = 0;
    };

    bool QuitsAlone(const std::vector<host::InputEvent>& own) const;
    void SendOwn(uint64_t frame, const std::vector<host::InputEvent>& own);
    void SendUnacknowledged();
    void Receive();
    void Handle(const LinkEvent& event);
    void Accept(const Input& input);
    void CheckHashes(uint64_t frame);
    bool RemoteReady(uint64_t frame) const;
    bool WaitForRemote(uint64_t frame, host::WaitingHost* waiting, std::optional<int>& exitCode);
    void NoteLeft();
    void Merge(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver);
    void Log(uint64_t frame, int side, const std::vector<host::InputEvent>& events);
    void ReportDisagreement();
    std::string Status() const;
    std::string Notice(uint64_t frame, const pc::Vga& vga);

    Transport& link_;
    Agreement agreement_;
    GameView game_;
    StopSignal stopSignal_;
    int remoteSide_;
    uint64_t frame_ = 0;
    uint64_t remoteNext_ = 0;                // the next frame of the other side's input expected
    uint64_t peerHas_ = 0;                   // the other side has our frames before this one
    std::chrono::microseconds lastSent_{0};  // on the transport's clock, as every time here
    std::array<Slot, kWindowFrames> ownSlots_;
    std::array<Slot, kWindowFrames> remoteSlots_;
    std::array<Hash, kWindowFrames> ownHashes_;
    std::array<Hash, kWindowFrames> remoteHashes_;
    std::deque<host::InputEvent> backlog_;  // own events beyond one frame's share
    SeatState seats_;
    bool left_ = false;
    bool released_ = false;
    std::optional<uint64_t> disagreedAt_;
    std::chrono::microseconds lastHeard_;  // the other side's input last moved on
    std::string shownStatus_;
    std::string shownNotice_;
    uint64_t leftAt_ = 0;        // the frame the other side was found gone
    bool seenGraphics_ = false;  // the sound dialog is over
    DisagreementReport report_;  // what entered the machine, for a disagreement
    LockstepFigures figures_;
};

}  // namespace net
