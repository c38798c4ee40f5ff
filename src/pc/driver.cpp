#include "pc/driver.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "pc/exit.h"
#include "pc/hardware.h"
#include "pc/keyframes.h"
#include "pc/portable_state.h"
#include "pc/vga.h"

namespace pc {

namespace {

// Keys a sync test's wrong guess presses and lets go: the menu's, both players' and the dialog's.
constexpr uint8_t kGuessKeys[] = {scan::kEnter, scan::kF1, scan::kRightShift, scan::kUp, scan::kR, scan::kSpace};
// The guess presses them at frames 0 mod 4 and lets go at 2 mod 4; the joystick swings each frame.
constexpr uint64_t kGuessPeriod = 4;

// 64 bits at a time in four lanes, multiplied and folded: a change anywhere changes the hash,
// and the lanes' multiplications overlap (a hash of the machine is about 78 KB).
constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kHashMultiplier = 0xFF51AFD7ED558CCDULL;
constexpr size_t kHashLanes = 4;

uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kHashMultiplier;
    return hash ^ (hash >> 32);
}

uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t lanes[kHashLanes] = {hash, hash + 1, hash + 2, hash + 3};
    size_t i = 0;
    for (; i + 8 * kHashLanes <= size; i += 8 * kHashLanes) {
        for (size_t lane = 0; lane < kHashLanes; lane++) {
            uint64_t word;
            std::memcpy(&word, bytes + i + 8 * lane, 8);
            lanes[lane] = Mix(lanes[lane], word);
        }
    }
    for (; i < size; i++) lanes[0] = Mix(lanes[0], bytes[i]);
    uint64_t folded = size;
    for (uint64_t lane : lanes) folded = Mix(folded, lane);
    return folded;
}

// Where a test's fault lands: the last byte of text memory, and which of its bits flip.
constexpr int kFaultByte = kTextBytes - 1;
constexpr uint8_t kFaultBits = 0x5A;

[[noreturn]] void DriverFault(const char* what) {
    std::fprintf(stderr, "airbrawl: %s\n", what);
    std::abort();
}

void CopyInput(const HostInput& from, HostInput& to) {
    to.keyboardBytes.assign(from.keyboardBytes.begin(), from.keyboardBytes.end());  // keeps its capacity
    to.joystick = from.joystick;
    to.exitCode = from.exitCode;
}

}  // namespace

Driver::Driver(Machine& machine, void (*program)(), std::span<const StateRegion> programState)
    : machine_(machine),
      program_(program),
      programState_(programState),
      fiber_(&Driver::RunProgram, this),
      ring_(std::make_unique<std::array<SaveState, kSaveStateSlots>>()) {
    size_t bytes = 0;
    for (const StateRegion& region : programState_) bytes += region.size;
    if (bytes > kMaxProgramStateBytes) DriverFault("the program's state outgrows a save state");
    machine_.SetDriver(this);
}

Driver::~Driver() {
    machine_.SetDriver(nullptr);
    machine_.SetReplaying(false);
}

void Driver::RunProgram(void* self) {
    Driver& driver = *static_cast<Driver*>(self);
    // An end is kept until a save state from before it is put back: then it never happened.
    try {
        driver.program_();
    } catch (const ProgramExit& exit) {
        driver.exitCode_ = exit.code;
    } catch (...) {
        driver.ended_ = std::current_exception();
    }
}

// On the program's fiber: the machine is at a retrace start; the driver takes over until
// the input of this frame is known.
void Driver::AtRetraceStart(uint64_t, HostInput& input) {
    retraceInput_ = &input;
    fiber_.Yield();
}

bool Driver::Start() {
    fiber_.Resume();
    firstFrame_ = machine_.frame();
    ringFrom_ = knownBefore_ = nextPicture_ = firstFrame_;
    return !fiber_.finished();
}

bool Driver::Step(const HostInput* replayInput) {
    if (fiber_.finished()) return false;
    HostInput& input = *retraceInput_;
    uint64_t frame = machine_.frame();
    lastStep_ = frame;
    machine_.SetReplaying(replayInput != nullptr);
    machine_.SetMusicLater(guessing_);
    if (faultAt_ == frame) machine_.vga.textMemory()[kFaultByte] ^= kFaultBits;
    if (replayInput) {
        CopyInput(*replayInput, input);
    } else {
        machine_.host().RetraceStart(frame, machine_.vga, input);
        CopyInput(input, inputs_[frame % kSaveStateSlots]);
    }
    fiber_.Resume();
    machine_.SetReplaying(false);
    machine_.SetMusicLater(false);
    return !fiber_.finished();
}

bool Driver::LiveFrame() { return Step(nullptr); }

bool Driver::ReplayFrame(const HostInput& input) { return Step(&input); }

void Driver::Save() { SaveInto((*ring_)[machine_.frame() % kSaveStateSlots]); }

const SaveState* Driver::Kept(uint64_t frame) const {
    const SaveState& state = (*ring_)[frame % kSaveStateSlots];
    return state.taken && state.frame == frame ? &state : nullptr;
}

void Driver::SaveInto(SaveState& state) {
    // A descriptor of the host's cannot be put back: the program opens and closes its files
    // between two waits, so none is open at a retrace start.
    for (int handle : machine_.dos.handles) {
        if (handle >= 0) DriverFault("a file open at a retrace start cannot go into a save state");
    }
    state.frame = machine_.frame();
    state.taken = true;
    machine_.SaveState(state.machine);
    size_t at = 0;
    for (const StateRegion& region : programState_) {
        std::memcpy(state.program + at, region.address, region.size);
        at += region.size;
    }
    state.programBytes = at;
    fiber_.Save(state.fiber, state.stack);
    savedBytes_ = sizeof state.machine + at + state.stack.keptBytes();
}

bool Driver::Restore(uint64_t frame) {
    const SaveState* state = Kept(frame);
    if (!state) return false;
    RestoreFrom(*state);
    return true;
}

void Driver::RestoreFrom(const SaveState& state) {
    machine_.RestoreState(state.machine);
    size_t at = 0;
    for (const StateRegion& region : programState_) {
        std::memcpy(region.address, state.program + at, region.size);
        at += region.size;
    }
    fiber_.Restore(state.fiber, state.stack);
    exitCode_.reset();
    ended_ = nullptr;
}

bool Driver::ExportFrame(uint64_t frame, std::vector<uint8_t>& out, std::string& why) const {
    const SaveState* state = Kept(frame);
    if (!state) {
        why = "the save state of frame " + std::to_string(frame) + " is no longer kept";
        return false;
    }
    if (!StackScrubbing()) {
        why = "this run keeps its save states in its process (its stack is not scrubbed)";
        return false;
    }
    return ExportState(*state, programState_, AddressesOf(machine_, *this), out, why);
}

bool Driver::Import(std::span<const uint8_t> bytes, std::string& why) {
    if (!arrived_) arrived_ = std::make_unique<SaveState>();
    ProcessAddresses addresses = AddressesOf(machine_, *this);
    if (!ImportState(bytes, programState_, addresses, *arrived_, why)) return false;
    const SaveState* own = Kept(arrived_->frame);
    if (!own) {
        why = "our own save state of frame " + std::to_string(arrived_->frame) + " is no longer kept";
        return false;
    }
    return KeepOwnAddresses(*arrived_, *own, programState_, addresses, why);
}

bool Driver::ImportAndRestore(std::span<const uint8_t> bytes, std::string& why) {
    if (!Import(bytes, why)) return false;
    RestoreFrom(*arrived_);
    return true;
}

bool Driver::Export(uint64_t frame, std::vector<uint8_t>& out, std::string& why) {
    return ExportFrame(frame, out, why);
}

// The state takes its frame's slot in the ring: what the frames after it become comes from it.
// The music of frames already heard stays as heard.
bool Driver::PutInPlace(uint64_t frame, std::span<const uint8_t> bytes, std::string& why) {
    uint64_t present = Present();
    if (fiber_.finished() || !Import(bytes, why)) return false;
    if (arrived_->frame != frame) {
        why = "the state is of frame " + std::to_string(arrived_->frame) + ", not " + std::to_string(frame);
        return false;
    }
    RestoreFrom(*arrived_);
    Save();
    faultAt_.reset();
    machine_.DropMusicFrom(frame);
    SimulateAgainFrom(frame, present);
    machine_.DropMusicBefore(knownBefore_);
    return true;
}

uint64_t Driver::Hash() const {
    const MachineState& machine = machine_;  // the saved part, hashed where it stands
    uint64_t hash = HashBytes(kHashSeed, &machine, sizeof machine);
    for (const StateRegion& region : programState_) hash = HashBytes(hash, region.address, region.size);
    uint64_t depth = fiber_.usedStackBytes();
    return HashBytes(hash, &depth, sizeof depth);
}

void Driver::Guess(uint64_t frame, HostInput& guess) {
    guess.keyboardBytes.clear();
    guess.exitCode.reset();
    uint64_t phase = frame % kGuessPeriod;
    if (phase == 0 || phase == kGuessPeriod / 2) {
        for (uint8_t key : kGuessKeys) guess.keyboardBytes.push_back(phase == 0 ? key : key | kBreakBit);
    }
    JoystickState stick;
    stick.present = true;
    stick.x = frame % 2 ? 32767 : -32768;
    stick.y = frame % 3 ? -32768 : 32767;
    stick.button1 = frame % 2 == 0;
    guess.joystick = stick;
}

// Rolls back as far as the ring allows, up to the frames asked for; simulates those frames
// with a wrong guess, rolls back again, simulates them with the true input, and expects
// the very machine the straight run reached.
void Driver::SyncTest() {
    uint64_t frame = machine_.frame();
    int back = static_cast<int>(std::min<uint64_t>(syncTestFrames_, frame - ringFrom_));
    if (back == 0) return;
    uint64_t straight = Hash();
    uint64_t from = frame - back;
    if (!Restore(from)) DriverFault("a sync test's save state is missing from the ring");
    for (int i = 0; i < back; i++) {
        Guess(from + i, guess_);
        if (!ReplayFrame(guess_)) break;
    }
    Restore(from);
    for (int i = 0; i < back; i++) {
        if (i > 0) Save();
        ReplayFrame(InputOf(from + i));
    }
    if (fiber_.finished() || machine_.frame() != frame || Hash() != straight) {
        std::fprintf(stderr, "airbrawl: sync test: frame %" PRIu64 " differs after %d frames simulated again\n", frame,
                     back);
        throw DriverStop{kExitMachinesDiffer};
    }
}

void Driver::KeepKeyframe() {
    if (SaveState* slot = keyframes_->Due(machine_.frame())) SaveInto(*slot);
}

// The frames on the way are simulated with the input the host gives for them, seen by no one;
// the ring and the pictures to confirm start again at the landing.
void Driver::TakeStep() {
    KeepKeyframe();
    uint64_t present = machine_.frame();
    std::optional<uint64_t> asked = steps_->StepTarget(present);
    if (!asked || *asked == present) return;
    uint64_t target = std::max(*asked, firstFrame_);
    if (target < present) {
        const SaveState* keyframe = keyframes_->AtOrBefore(target);
        if (!keyframe) DriverFault("a step back finds no keyframe to start from");
        RestoreFrom(*keyframe);
    }
    while (machine_.frame() < target) {
        steps_->StepInput(machine_.frame(), stepInput_);
        if (!ReplayFrame(stepInput_)) break;
        KeepKeyframe();
    }
    ringFrom_ = knownBefore_ = nextPicture_ = machine_.frame();
    if (syncTestFrames_ > 0) Save();  // the sync test goes back no further than the landing
    ConfirmPictures();
}

uint64_t Driver::Present() const { return fiber_.finished() ? lastStep_ + 1 : machine_.frame(); }

void Driver::PutRightWrongGuesses() {
    uint64_t present = Present();
    std::optional<uint64_t> wrong = machine_.host().WrongSince(present);
    if (!wrong || *wrong >= present) return;
    if (*wrong < knownBefore_) DriverFault("a frame known for good was guessed wrong");
    if (present - *wrong > kSaveStateSlots || !Restore(*wrong)) {
        DriverFault("a wrong guess reaches back past the save states");
    }
    machine_.DropMusicFrom(*wrong);
    SimulateAgainFrom(*wrong, present);
    rollbacks_.rollbacks++;
    rollbacks_.longest = std::max(rollbacks_.longest, present - *wrong);
    rollbacks_.framesAgain += present - *wrong;
}

void Driver::SimulateAgainFrom(uint64_t from, uint64_t present) {
    for (uint64_t frame = from; frame < present; frame++) {
        if (frame > from) Save();
        HostInput& input = inputs_[frame % kSaveStateSlots];
        machine_.host().ReplayInput(frame, machine_.vga, input);
        if (!ReplayFrame(input)) break;
    }
}

// A picture is the machine at its retrace start: it stands for good once the input of every
// frame before it does. The last one is the machine itself, the others wait in the ring.
void Driver::ConfirmPictures() {
    uint64_t present = Present();
    knownBefore_ = std::max(knownBefore_, std::min(machine_.host().ConfirmedBefore(present), present));
    machine_.CarryOutMusicBefore(knownBefore_);
    uint64_t last = fiber_.finished() ? std::min(knownBefore_, present - 1) : knownBefore_;
    for (; nextPicture_ <= last; nextPicture_++) {
        if (nextPicture_ == present && !fiber_.finished()) {
            machine_.host().Confirmed(nextPicture_, machine_.vga);
            continue;
        }
        const SaveState* state = Kept(nextPicture_);
        if (!state) DriverFault("a picture to confirm is missing from the ring");
        machine_.host().Confirmed(nextPicture_, state->machine.vga);
    }
}

bool Driver::EndConfirmed() {
    for (;;) {
        ConfirmPictures();
        if (knownBefore_ >= Present()) return true;
        machine_.host().AwaitConfirmation(lastStep_);
        PutRightWrongGuesses();
        if (!fiber_.finished()) return false;
    }
}

void Driver::Run() {
    if (Start()) {
        guessing_ = machine_.host().GuessesInput() && syncTestFrames_ == 0;
        for (;;) {
            if (syncTestFrames_ > 0) {
                SyncTest();
                Save();
            } else if (guessing_) {
                PutRightWrongGuesses();
            }
            if (!fiber_.finished()) {
                ConfirmPictures();  // before this frame's save state takes the slot of the oldest picture
                if (guessing_) Save();
                if (guessing_ && machine_.host().Mend(machine_.frame(), *this)) continue;
                if (steps_) TakeStep();
                LiveFrame();
            }
            if (fiber_.finished() && EndConfirmed()) break;
        }
    }
    // Thrown again on the driver's own stack (the browser's exceptions do not cross fibers).
    if (exitCode_) throw ProgramExit{*std::exchange(exitCode_, std::nullopt)};
    if (ended_) std::rethrow_exception(std::exchange(ended_, nullptr));
}

}  // namespace pc
