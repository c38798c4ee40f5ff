#include "host/common/machine_hash.h"

#include <cstring>

#include "pc/hardware.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr uint64_t kHashStart = 0x9e3779b97f4a7c15ULL;  // any odd start; the golden ratio's bits
constexpr uint64_t kWordPrime = 0x100000001b3ULL;       // FNV's prime, taken a word at a time
constexpr uint8_t kCrtcRegisters = 0x19;

// Word by word, so that a hash of 75 KB costs microseconds: each step is a bijection of the
// running value, so one word changed anywhere always changes the result.
struct WordHash {
    uint64_t value = kHashStart;
    void Word(uint64_t word) { value = (value ^ word) * kWordPrime; }
    void Bytes(const uint8_t* bytes, size_t size) {
        size_t whole = size / 8 * 8;
        for (size_t i = 0; i < whole; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            Word(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes + whole, size - whole);
        Word(tail ^ size);
    }
    // SplitMix64's finish, so that nearby machines give far-apart numbers.
    uint64_t Final() const {
        uint64_t z = value;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

void HashVga(const pc::Vga& vga, WordHash& hash) {
    hash.Bytes(vga.memory(), pc::kVideoWindowBytes);
    hash.Bytes(vga.textMemory(), pc::kTextBytes);
    hash.Bytes(vga.dac().data(), vga.dac().size());
    for (uint8_t index = 0; index < kCrtcRegisters; index++) hash.Word(vga.crtc(index));
    hash.Word(vga.mode());
    hash.Word(static_cast<uint64_t>(vga.textRows()));
    hash.Word(vga.overscan() | static_cast<uint64_t>(vga.pictureEnabled()) << 8);
}

void HashBios(const pc::BiosState& bios, WordHash& hash) {
    hash.Word(bios.leftShift | bios.rightShift << 1 | bios.ctrl << 2 | bios.alt << 3 | bios.capsLock << 4);
    hash.Word(static_cast<uint64_t>(bios.cursorRow) << 32 | static_cast<uint32_t>(bios.cursorColumn));
    hash.Word(bios.keyBuffer.size());
    for (size_t i = 0; i < bios.keyBuffer.size(); i++) {
        hash.Word(bios.keyBuffer[i].character | bios.keyBuffer[i].scanCode << 8);
    }
}

}  // namespace

uint64_t HashMachine(const pc::Machine& machine) {
    WordHash hash;
    hash.Word(machine.frame());
    hash.Word(machine.inRetrace());
    HashVga(machine.vga, hash);
    hash.Word(machine.keyboard.In(pc::kPortKeyboardData) | machine.keyboard.In(pc::kPortB) << 8);
    const pc::JoystickState& stick = machine.gamePort.stick();
    hash.Word(stick.present | stick.button1 << 1 | stick.button2 << 2);
    hash.Word(static_cast<uint64_t>(static_cast<uint32_t>(stick.x)) << 32 | static_cast<uint32_t>(stick.y));
    HashBios(machine.bios, hash);
    return hash.Final();
}

}  // namespace host
