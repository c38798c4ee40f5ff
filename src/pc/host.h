#pragma once
// What the emulated PC runs on. The machine calls the host at each instant of
// its clock; the host shows the picture, gathers input and keeps (or skips) real time.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Vga;

struct JoystickState {
    bool present = false;
    int x = 0;  // -32768..32767, left to right
    int y = 0;  // -32768..32767, top to bottom
    bool button1 = false;
    bool button2 = false;
    bool operator==(const JoystickState&) const = default;
};

// What the host saw since the last retrace start.
struct HostInput {
    std::vector<uint8_t> keyboardBytes;  // set-1 codes, in order
    std::optional<JoystickState> joystick;
    std::optional<int> exitCode;  // the window was closed (0) or a guard fired
};

// The module player's output, pulled by the host's audio side.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Fills `frames` sample frames of interleaved signed 16-bit samples.
    virtual void Render(int16_t* out, int frames) = 0;
};

struct SoundFormat {
    int rate = 0;
    int channels = 1;
};

// The save states of a running program as the host may trade them between two frames: online
// play mends two machines that came to differ with one side's state (pc/portable_state.h).
class SaveStates {
public:
    virtual ~SaveStates() = default;
    // The state of `frame`'s retrace start as bytes another process of this build can take;
    // false, with `why`, when it is no longer kept or cannot leave this process.
    virtual bool Export(uint64_t frame, std::vector<uint8_t>& out, std::string& why) = 0;
    // Another process's state of `frame` in place, and the frames from it to the present
    // simulated again with the input the host gives for them (ReplayInput), as after a wrong
    // guess. False, with `why`, and nothing changed, when it cannot be.
    virtual bool PutInPlace(uint64_t frame, std::span<const uint8_t> bytes, std::string& why) = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // The first video mode set opens the display. Throws ProgramExit when it cannot.
    virtual void OpenDisplay() = 0;
    // The machine has reached `nanoseconds` of its own time.
    virtual void WaitForInstant(uint64_t nanoseconds) = 0;
    // Retrace start of `frame`: the VGA as it shows this frame; fills `input`.
    virtual void RetraceStart(uint64_t frame, const Vga& vga, HostInput& input) = 0;
    // Console text written before any video mode set, already UTF-8.
    virtual void WriteConsole(std::string_view text) = 0;
    // Sound: one stream at a time. OpenSound returns false when no device can play.
    virtual bool OpenSound(const SoundFormat& format, SoundSource* source) = 0;
    virtual void CloseSound() = 0;
    virtual void LockSound() = 0;
    virtual void UnlockSound() = 0;

    // Online play guesses the other side's input and puts right what it guessed wrong. A host
    // that never guesses keeps these as they are: every frame's input is true as given.
    // Whether frames may be simulated again: the driver then keeps a save state of each.
    virtual bool GuessesInput() const { return false; }
    // Before the live retrace start of `frame`: the earliest frame whose input, as given, has
    // turned out wrong; the driver puts that frame back and simulates it and those after it again.
    virtual std::optional<uint64_t> WrongSince(uint64_t frame) {
        (void)frame;
        return std::nullopt;
    }
    // The true input of `frame`, simulated again after a wrong guess; it shows and keeps nothing.
    virtual void ReplayInput(uint64_t frame, const Vga& vga, HostInput& input) { (void)frame, (void)vga, (void)input; }
    // How far the input is known for good at the retrace start of `frame`: the frames before the
    // one returned will never be simulated again.
    virtual uint64_t ConfirmedBefore(uint64_t frame) { return frame; }
    // `frame`'s picture as it stands for good (its input may still be unknown).
    virtual void Confirmed(uint64_t frame, const Vga& vga) { (void)frame, (void)vga; }
    // The program ended in `frame`, whose input is not yet known for good: waits until more is.
    virtual void AwaitConfirmation(uint64_t frame) { (void)frame; }
    // Before the live retrace start of `frame`, its state saved: whether the host holds the program
    // there for now (while two machines that came to differ are mended through `states`). The
    // driver asks again, wrong guesses put right first, until it does not.
    virtual bool Mend(uint64_t frame, SaveStates& states) {
        (void)frame, (void)states;
        return false;
    }
};

}  // namespace pc
