#include "net/agreement.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/keys.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace net {

namespace {

constexpr int kDataFiles = 7;  // airbrawl.000 .. airbrawl.006
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kTextBytes = pc::kTextColumns * pc::kTextMaxRows * 2;  // characters and attributes

struct Fnv {
    uint64_t value = kFnvOffset;
    void Bytes(const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; i++) value = (value ^ bytes[i]) * kFnvPrime;
    }
    void Word(uint64_t word) {
        for (int i = 0; i < 8; i++) Bytes(reinterpret_cast<const uint8_t*>(&word) + i, 1);
    }
};

}  // namespace

std::optional<uint64_t> HashDataFiles(const std::filesystem::path& directory) {
    Fnv hash;
    for (int i = 0; i < kDataFiles; i++) {
        std::filesystem::path file = directory / ("airbrawl.00" + std::to_string(i));
        // Only a regular file is read: opening a FIFO in the data's place would block for ever.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        hash.Word(bytes.size());
        hash.Bytes(bytes.data(), bytes.size());
    }
    return hash.value;
}

uint64_t HashMachine(uint64_t frame, const pc::Vga& vga) {
    Fnv hash;
    hash.Word(frame);
    hash.Bytes(vga.memory(), pc::kScreenBytes);
    hash.Bytes(vga.textMemory(), kTextBytes);
    hash.Bytes(vga.dac().data(), vga.dac().size());
    const uint8_t registers[] = {vga.mode(), vga.crtc(pc::kCrtcMaximumScanLine), vga.overscan()};
    hash.Bytes(registers, sizeof registers);
    for (int key = 0; key < kKeyStates; key++) hash.Word(Input.KeyStates[key]);
    const pc::JoystickState& stick = pc::Machine::Current().gamePort.stick();
    hash.Word(stick.present);
    hash.Word(static_cast<uint64_t>(stick.x));
    hash.Word(static_cast<uint64_t>(stick.y));
    hash.Word(stick.button1 | stick.button2 << 1);
    return hash.value;
}

}  // namespace net
