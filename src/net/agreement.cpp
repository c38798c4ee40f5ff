#include "net/agreement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace net {

namespace {

constexpr int kDataFiles = 7;  // airbrawl.000 .. airbrawl.006
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

struct Fnv {
    uint64_t value = kFnvOffset;
    void Bytes(const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; i++) value = (value ^ bytes[i]) * kFnvPrime;
    }
    void Word(uint64_t word) {
        for (int i = 0; i < 8; i++) Bytes(reinterpret_cast<const uint8_t*>(&word) + i, 1);
    }
};

constexpr size_t kHashBlockBytes = 64 * 1024;  // read at a time

// One file's length and its first kMostHashedFileBytes, read a block at a time: a huge or
// sparse file costs a block of memory, and a FIFO in its place is turned away, not waited on.
bool HashDataFile(const std::filesystem::path& path, Fnv& hash) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    uint64_t size = good ? static_cast<uint64_t>(info.st_size) : 0;
    hash.Word(size);
    std::vector<uint8_t> block(kHashBlockBytes);
    for (uint64_t left = std::min(size, kMostHashedFileBytes); good && left > 0;) {
        ssize_t got = ::read(fd, block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
        if (got < 0 && errno == EINTR) continue;
        good = got > 0;
        if (!good) break;
        hash.Bytes(block.data(), static_cast<size_t>(got));
        left -= static_cast<uint64_t>(got);
    }
    ::close(fd);
    return good;
}

}  // namespace

std::optional<uint64_t> HashDataFiles(const std::filesystem::path& directory) {
    Fnv hash;
    for (int i = 0; i < kDataFiles; i++) {
        if (!HashDataFile(directory / ("airbrawl.00" + std::to_string(i)), hash)) return std::nullopt;
    }
    return hash.value;
}

uint64_t HashMachine(uint64_t frame, const pc::Vga& vga, const HeldInput& held) {
    Fnv hash;
    hash.Word(frame);
    hash.Bytes(vga.memory(), pc::kScreenBytes);
    hash.Bytes(vga.textMemory(), pc::kTextBytes);
    hash.Bytes(vga.dac().data(), vga.dac().size());
    const uint8_t registers[] = {vga.mode(), vga.crtc(pc::kCrtcMaximumScanLine), vga.overscan()};
    hash.Bytes(registers, sizeof registers);
    for (uint8_t state : held.keyTable) hash.Word(state);  // a word each: the hash older builds take
    const pc::JoystickState& stick = held.stick;
    hash.Word(stick.present);
    hash.Word(static_cast<uint64_t>(stick.x));
    hash.Word(static_cast<uint64_t>(stick.y));
    hash.Word(stick.button1 | stick.button2 << 1);
    return hash.value;
}

}  // namespace net
