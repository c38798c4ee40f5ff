#pragma once
// The emulated PC: its devices, its interrupt vectors and its clock. The clock
// is the retrace: each frame has two instants, retrace start and retrace end,
// and the machine moves from one to the next only when the program waits.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/gameport.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/sound.h"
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

// What a retrace start hands over when the program runs on its own fiber: the driver.
class RetraceDriver {
public:
    virtual ~RetraceDriver() = default;
    // On the program's fiber, at the retrace start of `frame`: leaves it until `input` is filled.
    virtual void AtRetraceStart(uint64_t frame, HostInput& input) = 0;
};

// Everything of the machine that a save state keeps: plain bytes, copied whole.
class MachineState {
public:
    Vga vga;
    KeyboardController keyboard;
    Pic pic;
    GamePort gamePort;
    BiosState bios;
    DosState dos;
    bool displayOpen = false;

    // The state's words that are addresses, the program's handlers: a save state that leaves
    // the process rebases them.
    std::span<const InterruptHandler> vectors() const { return vectors_; }
    std::span<InterruptHandler> vectors() { return vectors_; }

protected:
    std::array<InterruptHandler, 256> vectors_{};
    bool interruptsEnabled_ = true;
    uint64_t nextInstant_ = 0;  // 2f: retrace start of frame f; 2f + 1: its end
    uint64_t frame_ = 0;
    bool inRetrace_ = false;
    int idleReads_ = 0;
};

class Machine : public MachineState {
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

    // Save states: the machine's part, byte for byte.
    void SaveState(MachineState& to) const;
    void RestoreState(const MachineState& from);

    // The program on a fiber: each retrace start goes to `driver` instead of the host.
    void SetDriver(RetraceDriver* driver) { driver_ = driver; }
    // While a frame already played is simulated again, the host sees nothing of it: no wait,
    // no console text, no display, no sound (see `replaying` in sound.h and dos.cpp).
    void SetReplaying(bool replaying) { replaying_ = replaying; }
    bool replaying() const { return replaying_; }
    // While the input of the frame being simulated may still be a guess, the music that plays
    // waits: each call's audible part is kept with its frame until the driver says it stands.
    void SetMusicLater(bool later) { musicLater_ = later; }
    bool musicLater() const { return musicLater_; }
    void KeepMusicForLater(std::unique_ptr<sound::LaterCall> call);
    // The kept calls of the frames before `frame` carried out, in the order they were made.
    void CarryOutMusicBefore(uint64_t frame);
    // The kept calls of `frame` and those after it forgotten: those frames are simulated again.
    void DropMusicFrom(uint64_t frame);
    // The kept calls of the frames before `frame` forgotten: those frames were heard already.
    void DropMusicBefore(uint64_t frame);
    // The sound device's last answer to an open, given again while replaying.
    bool lastSoundOpened = false;

    Host& host() { return host_; }
    const Host& host() const { return host_; }
    // Where DOS opens files; set once, before the program runs, and never part of a save state.
    std::filesystem::path currentDirectory;

private:
    void BeginRetrace();
    void TakeRetraceInput();
    void DeliverKeyboardInterrupts();

    Host& host_;
    RetraceDriver* driver_ = nullptr;
    bool replaying_ = false;
    bool musicLater_ = false;
    struct KeptMusic {
        uint64_t frame;
        std::unique_ptr<sound::LaterCall> call;
    };
    std::vector<KeptMusic> keptMusic_;  // host-side: never part of a save state
    HostInput retraceInput_;            // here, not on the program's stack, which a save state copies
};

static_assert(std::is_trivially_copyable_v<MachineState>, "a save state copies the machine byte for byte");

}  // namespace pc
