#include "pc/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/exit.h"
#include "pc/fiber.h"
#include "pc/hardware.h"

namespace pc {

namespace {

Machine* current = nullptr;

// A broken invariant of the one machine: said on stderr and ended, in every build.
[[noreturn]] void MachineFault(const char* what) {
    std::fprintf(stderr, "airbrawl: %s\n", what);
    std::abort();
}

bool IsVgaPort(uint16_t port) {
    return (port >= kPortVgaFirst && port <= kPortVgaLast) || (port >= kPortVgaCrtcFirst && port <= kPortVgaCrtcLast);
}

}  // namespace

uint64_t FrameStartNanoseconds(uint64_t frame) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(frame) * kFrameNumerator / kFrameDenominator);
}

Machine::Machine(Host& host, std::filesystem::path currentDirectory) : host_(host) {
    if (current) MachineFault("a second machine while one runs");
    current = this;
    // Every byte of the state known, its padding and the rings' unwritten slots too: two
    // processes' machines then hash alike, whatever memory each was made in.
    const auto clean = std::make_unique<MachineState>();
    std::memcpy(static_cast<MachineState*>(this), clean.get(), sizeof *clean);
    this->currentDirectory = std::move(currentDirectory);
    vectors_[kKeyboardVector] = bios::KeyboardInterrupt;
}

Machine::~Machine() {
    for (int handle : dos.handles) {
        if (handle >= 0) ::close(handle);
    }
    current = nullptr;
}

Machine& Machine::Current() {
    if (!current) MachineFault("the game called the PC with no machine running");
    return *current;
}

uint8_t Machine::In(uint16_t port) {
    if (port == kPortInputStatus1) {
        uint8_t status = vga.In(port, inRetrace_);
        IdleRead();
        return status;
    }
    if (IsVgaPort(port)) return vga.In(port, inRetrace_);
    if (port == kPortKeyboardData || port == kPortB) return keyboard.In(port);
    if (port == kPortGame) return gamePort.In();
    return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t value) {
    if (IsVgaPort(port)) {
        vga.Out(port, value);
    } else if (port == kPortKeyboardData || port == kPortB) {
        keyboard.Out(port, value);
    } else if (port == kPortPicCommand) {
        pic.Out(port, value);
        DeliverKeyboardInterrupts();  // an EOI lets the next waiting byte in
    } else if (port == kPortGame) {
        gamePort.Out();
    }
}

void Machine::IdleRead() {
    if (++idleReads_ >= kIdleReadsBeforeSleep) AdvanceToNextInstant();
}

void Machine::AdvanceToNextInstant() {
    idleReads_ = 0;
    uint64_t instant = nextInstant_++;
    uint64_t frame = instant / 2;
    bool start = instant % 2 == 0;
    if (!replaying_) {
        host_.WaitForInstant(FrameStartNanoseconds(frame) + (start ? 0 : kRetraceNanoseconds));
        ScrubStackBelowCaller();
    }
    frame_ = frame;
    inRetrace_ = start;
    if (start) BeginRetrace();
}

void Machine::SaveState(MachineState& to) const { std::memcpy(&to, static_cast<const MachineState*>(this), sizeof to); }

void Machine::RestoreState(const MachineState& from) {
    std::memcpy(static_cast<MachineState*>(this), &from, sizeof from);
}

void Machine::BeginRetrace() {
    HostInput& input = retraceInput_;
    input.keyboardBytes.clear();
    input.joystick.reset();
    input.exitCode.reset();
    if (driver_) {
        driver_->AtRetraceStart(frame_, input);
    } else {
        host_.RetraceStart(frame_, vga, input);
    }
    TakeRetraceInput();
}

// In a frame of its own, gone before the next retrace start: what it leaves on the stack (the
// input's heap addresses) is then no part of a save state, which could not place them elsewhere.
[[gnu::noinline]] void Machine::TakeRetraceInput() {
    HostInput& input = retraceInput_;
    if (input.exitCode) throw ProgramExit{*input.exitCode};
    if (input.joystick) gamePort.Attach(*input.joystick);
    for (uint8_t byte : input.keyboardBytes) keyboard.Receive(byte);
    DeliverKeyboardInterrupts();
}

void Machine::KeepMusicForLater(std::unique_ptr<sound::LaterCall> call) {
    keptMusic_.push_back({frame_, std::move(call)});
}

void Machine::CarryOutMusicBefore(uint64_t frame) {
    size_t done = 0;
    for (; done < keptMusic_.size() && keptMusic_[done].frame < frame; done++) keptMusic_[done].call->CarryOut();
    keptMusic_.erase(keptMusic_.begin(), keptMusic_.begin() + static_cast<std::ptrdiff_t>(done));
}

void Machine::DropMusicFrom(uint64_t frame) {
    while (!keptMusic_.empty() && keptMusic_.back().frame >= frame) keptMusic_.pop_back();
}

void Machine::DropMusicBefore(uint64_t frame) {
    auto heard =
        std::find_if(keptMusic_.begin(), keptMusic_.end(), [&](const KeptMusic& kept) { return kept.frame >= frame; });
    keptMusic_.erase(keptMusic_.begin(), heard);
}

void Machine::EnableInterrupts() {
    interruptsEnabled_ = true;
    DeliverKeyboardInterrupts();
}

// IRQ 1 for each waiting byte, while interrupts are on and the last one has had its EOI.
void Machine::DeliverKeyboardInterrupts() {
    while (interruptsEnabled_ && !pic.keyboardInService() && keyboard.HasPending()) {
        keyboard.LatchNext();
        pic.RaiseKeyboard();
        interruptsEnabled_ = false;  // the CPU clears IF on entry; IRET sets it again
        vectors_[kKeyboardVector]();
        interruptsEnabled_ = true;
    }
}

}  // namespace pc
