#pragma once
// Online play that never waits while its guesses last: this side's input taken at
// frame f enters both machines at f + D, the other side's is guessed (the keys it
// last held stay held) until it comes, and a guess that turns out wrong is put
// right by simulating its frames again. Every datagram carries all of our input
// the other side does not have yet. The side that runs ahead runs a little slower
// until the two are in step, and the machines' hashes of frames known for good
// are compared. Machines that differ are mended: both hold their programs, the
// host sends its save state of a frame both know for good, and the joiner puts
// it in place and simulates on from it. Should they differ again within 10 s, or
// the state not go across, both stop with a report.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/common/input_exchange.h"
#include "net/disagreement_report.h"
#include "net/game_view.h"
#include "net/handshake.h"
#include "net/link.h"
#include "net/seats.h"

namespace net {

constexpr uint64_t kWindowFrames = 64;       // frames of input, seats and hashes kept, by frame
constexpr uint64_t kMostGuessedFrames = 16;  // frames whose input may be guessed, the live one with them
constexpr uint64_t kNoticeFrames = 280;      // a notice stays on the picture this long: 4 s
constexpr const char* kLeftNotice = "The other player has left";
constexpr const char* kDialogNotice = "The host answers the sound dialog";
constexpr const char* kWaitingNotice = "Waiting for the other player";
constexpr const char* kMendingNotice = "Setting both games alike again";
// Machines that differ again this soon after a mend differ for a reason no state mends: 10 s.
constexpr uint64_t kMendAgainFrames = 700;

struct OnlineFigures {
    uint64_t framesWaited = 0;  // live frames that waited for the other side's input
    std::chrono::nanoseconds timeWaited{0};
    std::chrono::nanoseconds longestWait{0};
    uint64_t rollbacks = 0;        // wrong guesses put right
    uint64_t longestRollback = 0;  // frames simulated again at once, the most
    uint64_t framesSlowed = 0;     // frames run a little late to let the other side catch up
};

class Rollback : public host::InputExchange {
public:
    // `stopSignal`: the stop signal caught, or 0; a frame waiting for the other side ends on one.
    Rollback(Transport& link, const Agreement& agreement, GameView game, StopSignal stopSignal = {});
    // Says on stderr what online play cost: the end-of-run line.
    ~Rollback() override;

    void Exchange(uint64_t frame, const pc::Vga& vga, const std::vector<host::InputEvent>& own,
                  std::vector<host::InputEvent>& deliver, std::optional<int>& exitCode,
                  host::WaitingHost* waiting) override;
    bool Guesses() const override { return true; }
    std::optional<uint64_t> WrongSince(uint64_t frame) override;
    void Again(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver) override;
    uint64_t ConfirmedBefore(uint64_t frame) override;
    void AwaitConfirmation(uint64_t frame, host::WaitingHost* waiting) override;
    bool Mend(uint64_t frame, pc::SaveStates& states, host::WaitingHost* waiting) override;

    const OnlineFigures& figures() const { return figures_; }

private:
    struct Slot {
        uint64_t frame = UINT64_MAX;  // the frame it enters at
        std::vector<host::InputEvent> events;
    };
    struct Hash {
        uint64_t frame = UINT64_MAX;
        uint64_t value = 0;
    };
    // Who holds what as a frame begins: kept for each frame, as a frame simulated again starts from it.
    struct Seating {
        uint64_t frame = UINT64_MAX;
        SeatState seats;
        bool released = false;  // the keys of a side that left are let go
    };
    // What entered the machine at a frame, by side and in that order, for the disagreement's report.
    struct Entered {
        uint64_t frame = UINT64_MAX;
        std::array<std::vector<host::InputEvent>, kSides> events;
        std::vector<host::InputEvent> joystick;  // seated after both sides, as player 1's
    };
    // A disagreement being mended, from its finding to the state in place.
    struct Mending {
        bool holding = false;                // this side's program is held
        std::optional<uint64_t> saidHold;    // the joiner: the frame its Hold named
        std::optional<uint64_t> otherHolds;  // the host: the frame the joiner's Hold named
        std::optional<uint64_t> stateFrame;  // the host's state: of this frame
        uint32_t stateSize = 0;              // the joiner: the state's bytes in all
        std::vector<uint8_t> state;          // the joiner: its bytes as far as they came
        bool sent = false;                   // the host: the state is on its way
        std::chrono::microseconds since{0};  // when the disagreement was heard of
    };

    bool QuitsAlone(const std::vector<host::InputEvent>& own) const;
    void TakeOwn(uint64_t frame, const std::vector<host::InputEvent>& own);
    void StartInStep(host::WaitingHost* waiting, std::optional<int>& exitCode);
    void SendUnacknowledged(Delivery delivery);
    void Receive();
    void Handle(const LinkEvent& event);
    void Accept(const Input& input);
    void NoteWrong(uint64_t frame);
    // The frames before this one have the other side's input in (or never will).
    uint64_t RemoteKnownBefore() const;
    // The newest frame whose own hash is final: its earlier input is known and simulated as known.
    uint64_t FinalHashFrame() const;
    void CheckHashes();
    // Machines that differ at `frame`, found here (`found`) or said by the other side.
    void NoteDisagreement(uint64_t frame, bool found);
    // No mend: both stop with the report, the other side told so.
    void StopUnmended();
    // Whether this side holds its program for the mend at `present`.
    bool HoldsForMend(uint64_t present) const;
    void MendAsHost(uint64_t present, pc::SaveStates& states);
    void MendAsJoiner(uint64_t present, pc::SaveStates& states);
    void TakeStatePart(const StatePart& part);
    void TakeMended(const Mended& mended);
    // The state of `frame` is in place on the joiner, which went on from it to `present`.
    void FinishMend(uint64_t frame, uint64_t present);
    // Waits while `ready` is false; false with `exitCode` set when the player or a signal stopped it.
    template <typename Ready>
    bool WaitFor(Ready ready, host::WaitingHost* waiting, std::optional<int>& exitCode, bool counted);
    void KeepInStep(host::WaitingHost* waiting);
    double OwnLead() const;
    void NoteLeft();
    void Merge(uint64_t frame, const pc::Vga& vga, std::vector<host::InputEvent>& deliver);
    void LogConfirmed(uint64_t before);
    void ReportDisagreement();
    std::string Status() const;
    std::string Notice(uint64_t frame, const pc::Vga& vga);

    Transport& link_;
    Agreement agreement_;
    GameView game_;
    StopSignal stopSignal_;
    int remoteSide_;
    uint64_t frame_ = 0;  // the live frame
    bool started_ = false;
    uint64_t simulatedBefore_ = 0;  // the frames before it have been simulated, guesses and all
    uint64_t remoteNext_ = 0;       // the next frame of the other side's input expected
    uint64_t peerHas_ = 0;          // the other side has our frames before this one
    uint64_t ownTakenBefore_ = 0;   // our input of the frames before this one is taken
    uint64_t remoteFrame_ = 0;      // the frame the other side was at, last heard
    std::chrono::microseconds remoteFrameHeard_{0};
    int remoteLead_ = 0;  // how far the other side thinks it is ahead
    bool slowing_ = false;
    std::optional<uint64_t> wrongSince_;
    std::chrono::microseconds lastSent_{0};  // on the transport's clock, as every time here
    std::array<Slot, kWindowFrames> ownSlots_;
    std::array<Slot, kWindowFrames> remoteSlots_;
    std::array<Seating, kWindowFrames> seatings_;
    std::array<Entered, kWindowFrames> entered_;
    std::array<Hash, kWindowFrames> ownHashes_;
    std::array<Hash, kWindowFrames> remoteHashes_;
    uint64_t remoteHashesFrom_ = 0;         // the other side's hashes of frames before it are taken
    uint64_t loggedBefore_ = 0;             // the frames before it are in the streams
    std::deque<host::InputEvent> backlog_;  // own events beyond one frame's share
    bool left_ = false;
    std::optional<uint64_t> disagreedAt_;
    bool stopping_ = false;  // the disagreement is not mended: both stop with the report
    Mending mending_;
    std::optional<uint64_t> lastMended_;   // the frame of the last state put in place
    std::chrono::microseconds lastHeard_;  // the other side's input last moved on
    std::string shownStatus_;
    std::string shownNotice_;
    uint64_t leftAt_ = 0;        // the frame the other side was found gone
    bool seenGraphics_ = false;  // the sound dialog is over
    DisagreementReport report_;  // what entered at the frames known for good
    OnlineFigures figures_;
};

}  // namespace net
