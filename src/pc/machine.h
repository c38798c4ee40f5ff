#pragma once
// The emulated PC: its devices, its interrupt vectors and its clock. The clock
// is the retrace: each frame has two instants, retrace start and retrace end,
// and the machine moves from one to the next only when the program waits.
#include <array>
#include <cstdint>
#include <filesystem>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/gameport.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/vga.h"

namespace pc {

// Reads in a row that found nothing new before the machine sleeps to the next instant.
constexpr int kIdleReadsBeforeSleep = 64;
// 800 dots x 449 lines at 25.175 MHz: 1796/125875 s a frame, 70.086 Hz.
constexpr uint64_t kFrameNumerator = 1796000000000ULL;  // nanoseconds x 125875
constexpr uint64_t kFrameDenominator = 125875;
// The vertical retrace lasts two lines of 800 dots.
constexpr uint64_t kRetraceNanoseconds = 1600ULL * 1000000000ULL / 25175000ULL;

uint64_t FrameStartNanoseconds(uint64_t frame);

class Machine {
public:
    Machine(Host& host, std::filesystem::path currentDirectory);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& Current();

    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    // The program read something only an instant can change and found it as before.
    void IdleRead();

    void DisableInterrupts() { interruptsEnabled_ = false; }
    void EnableInterrupts();
    bool interruptsEnabled() const { return interruptsEnabled_; }
    InterruptHandler vector(uint8_t number) const { return vectors_[number]; }
    void setVector(uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

    uint64_t frame() const { return frame_; }
    bool inRetrace() const { return inRetrace_; }
    // Moves straight on to the next instant, as if the program had waited for it.
    void AdvanceToNextInstant();

    Host& host() { return host_; }
    Vga vga;
    KeyboardController keyboard;
    Pic pic;
    GamePort gamePort;
    BiosState bios;
    DosState dos;
    bool displayOpen = false;

private:
    void BeginRetrace();
    void DeliverKeyboardInterrupts();

    Host& host_;
    std::array<InterruptHandler, 256> vectors_{};
    bool interruptsEnabled_ = true;
    uint64_t nextInstant_ = 0;  // 2f: retrace start of frame f; 2f + 1: its end
    uint64_t frame_ = 0;
    bool inRetrace_ = false;
    int idleReads_ = 0;
};

}  // namespace pc
