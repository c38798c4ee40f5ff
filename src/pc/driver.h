#pragma once
// The driver: runs the program on its own fiber and owns the loop. At each retrace start
// the program leaves its fiber; the driver saves the whole machine into a ring of save
// states, hands the host its frame, and goes back in with the input. A save state can be
// put back and its frames simulated again (a sync test, or online play's wrong guesses of
// the other side's input put right); a frame simulated again shows, plays and writes
// nothing, and the program ends only in a frame whose input is known for good.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/fiber.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace pc {

class Keyframes;
class StepSource;

// A block of the program's own state (a subsystem's struct), saved and put back byte for byte.
struct StateRegion {
    const char* name;
    void* address;
    size_t size;
};

// Online play guesses up to 16 frames, and the frame being left takes a slot of its own.
constexpr int kSaveStateSlots = 17;
// The most frames a sync test rolls back: the ring keeps that many and the frame being left.
constexpr int kMaxSyncTestFrames = 10;
// Room for the program's structs in one save state.
constexpr size_t kMaxProgramStateBytes = 3072;

struct SaveState {
    uint64_t frame = 0;
    bool taken = false;
    MachineState machine;
    size_t programBytes = 0;
    uint8_t program[kMaxProgramStateBytes];
    FiberState fiber;
    SavedStack stack;
};

// The whole ring, made once at start: at most 1.5 MiB.
static_assert(sizeof(SaveState) * kSaveStateSlots <= 1536 * 1024, "the ring of save states outgrows 1.5 MiB");

// What putting right wrong guesses has cost: how often, and the most frames simulated again at once.
struct RollbackFigures {
    uint64_t rollbacks = 0;
    uint64_t longest = 0;
    uint64_t framesAgain = 0;
};

// The program ended inside the driver's own work (a sync test found two runs differing).
struct DriverStop {
    int code;
};

class Driver : private RetraceDriver, private SaveStates {
public:
    // `program` runs on the fiber; `programState` lists what it keeps beside the machine.
    Driver(Machine& machine, void (*program)(), std::span<const StateRegion> programState);
    ~Driver() override;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // --sync-test N: at every retrace start, N frames rolled back and simulated again, twice.
    void SetSyncTest(int frames) { syncTestFrames_ = frames; }
    // For tests of online play: whenever `frame` is simulated, one byte of text memory changes
    // first, as a fault would (in graphics mode the game neither shows nor reads it, but the
    // machine's hash sees it); a state put in place from the other side ends it.
    void SetFaultAt(uint64_t frame) { faultAt_ = frame; }
    // A run stepped through (a replay played back): `steps` asks for the steps, `keyframes` keeps
    // where they can go back to.
    void SetSteps(StepSource* steps, Keyframes* keyframes) { steps_ = steps, keyframes_ = keyframes; }
    // The whole run: to the program's end, which it rethrows (ProgramExit); a sync test's
    // difference ends it with DriverStop.
    void Run();

    // The steps Run is made of, for benchmarks and tests. Start runs the program to its first
    // retrace start; each step then leaves it at the next one. False once the program has ended.
    bool Start();
    // A frame of the live run: the host's input, recorded for frames simulated again.
    bool LiveFrame();
    // A frame simulated again with `input`, seen by no host.
    bool ReplayFrame(const HostInput& input);
    // Into the ring, as the state of the retrace start the program is at.
    void Save();
    // The state saved at `frame`'s retrace start back in place; false when the ring lacks it.
    bool Restore(uint64_t frame);
    // The same with a save state kept outside the ring.
    void SaveInto(SaveState& state);
    void RestoreFrom(const SaveState& state);
    // The ring's save state of `frame` as bytes another process of this build can put in place
    // (pc/portable_state.h); false, with `why`, when the ring lacks it or it cannot leave.
    bool ExportFrame(uint64_t frame, std::vector<uint8_t>& out, std::string& why) const;
    // Bytes another process exported put in place: the machine is at their frame's retrace start.
    // Refused unless the ring's own state of that frame holds its addresses alike (pc::KeepOwnAddresses).
    bool ImportAndRestore(std::span<const uint8_t> bytes, std::string& why);
    // What the host may do with the ring between two frames (pc::SaveStates).
    bool Export(uint64_t frame, std::vector<uint8_t>& out, std::string& why) override;
    bool PutInPlace(uint64_t frame, std::span<const uint8_t> bytes, std::string& why) override;
    // The live input of a frame still in the ring.
    const HostInput& InputOf(uint64_t frame) const { return inputs_[frame % kSaveStateSlots]; }
    // A hash of the machine and the program's state as they stand.
    uint64_t Hash() const;
    // The bytes the last save state used.
    size_t savedBytes() const { return savedBytes_; }
    bool finished() const { return fiber_.finished(); }
    uint64_t frame() const { return machine_.frame(); }
    const RollbackFigures& rollbacks() const { return rollbacks_; }

private:
    static void RunProgram(void* self);
    // Bytes another process exported into `arrived_`, checked against the ring's own state of their frame.
    bool Import(std::span<const uint8_t> bytes, std::string& why);
    void AtRetraceStart(uint64_t frame, HostInput& input) override;
    bool Step(const HostInput* replayInput);
    void SyncTest();
    // The ring's save state of `frame`, or nullptr once its slot holds another frame's.
    const SaveState* Kept(uint64_t frame) const;
    // The frame whose input comes next: the one the program waits at, or the one after its end.
    uint64_t Present() const;
    // A guess of the host's found wrong: back to the frame it began at, and again to the present.
    void PutRightWrongGuesses();
    // The frames from `from` to the present simulated again with the input the host now gives.
    void SimulateAgainFrom(uint64_t from, uint64_t present);
    // Hands the host each picture that can no longer change.
    void ConfirmPictures();
    // The program has ended; true once the frame that ended it is known for good, false when a
    // wrong guess put the program back to running.
    bool EndConfirmed();
    // A step asked for: back to the keyframe at or before its target, or on, to the target.
    void TakeStep();
    void KeepKeyframe();
    // A wrong guess of a frame's input: keys that the true input did not press.
    static void Guess(uint64_t frame, HostInput& guess);

    Machine& machine_;
    void (*program_)();
    std::span<const StateRegion> programState_;
    Fiber fiber_;
    std::optional<int> exitCode_;  // the program's end through DOS, kept off its fiber's stack
    std::exception_ptr ended_;     // any other end
    HostInput* retraceInput_ = nullptr;
    std::unique_ptr<std::array<SaveState, kSaveStateSlots>> ring_;  // made once: saving allocates nothing
    std::unique_ptr<SaveState> arrived_;  // one from another process, made when the first comes
    std::array<HostInput, kSaveStateSlots> inputs_;
    int syncTestFrames_ = 0;
    size_t savedBytes_ = 0;
    uint64_t firstFrame_ = 0;   // the first retrace start the program reached
    uint64_t ringFrom_ = 0;     // the ring holds no state from before this frame (a step's landing)
    uint64_t lastStep_ = 0;     // the frame whose input the program last ran on
    uint64_t knownBefore_ = 0;  // the input of the frames before it is known for good
    uint64_t nextPicture_ = 0;  // the first picture not yet handed over as confirmed
    RollbackFigures rollbacks_;
    bool guessing_ = false;  // the host guesses input: the music waits for frames known for good
    HostInput guess_;
    StepSource* steps_ = nullptr;
    Keyframes* keyframes_ = nullptr;
    HostInput stepInput_;
    std::optional<uint64_t> faultAt_;
};

}  // namespace pc
