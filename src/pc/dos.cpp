#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/bios.h"
#include "pc/cp437.h"
#include "pc/exit.h"
#include "pc/fiber.h"
#include "pc/machine.h"

namespace pc::dos {

namespace {

constexpr int kFirstFileHandle = 5;  // 0..4 are the standard devices

int* Slot(int handle) {
    DosState& d = Machine::Current().dos;
    int index = handle - kFirstFileHandle;
    if (index < 0 || index >= static_cast<int>(d.handles.size()) || d.handles[index] < 0) return nullptr;
    return &d.handles[index];
}

// A DOS name is a plain name in the current directory, never a path.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name != "." && name != "..";
}

// Opened without blocking, so that a FIFO or a device in a data file's place
// is turned away at once instead of waiting for a writer.
int OpenRegularFile(const std::filesystem::path& path, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Cut to fit, always terminated.
template <size_t N>
void CopyText(std::array<char, N>& to, std::string_view text) {
    size_t length = std::min(text.size(), N - 1);
    std::memcpy(to.data(), text.data(), length);
    to[length] = 0;
}

void SetFailure(std::string_view why) { CopyText(Machine::Current().dos.lastFailure, why); }

void ReadFailed(int handle) {
    DosState& d = Machine::Current().dos;
    SetFailure(std::string(d.names[handle - kFirstFileHandle].data()) + ": " + std::strerror(errno));
}

}  // namespace

InterruptHandler GetVector(uint8_t number) { return Machine::Current().vector(number); }

void SetVector(uint8_t number, InterruptHandler handler) { Machine::Current().setVector(number, handler); }

int OpenFile(std::string_view name) {
    StackScrub scrub;  // the host's and the path's heap addresses go with the work
    DosState& d = Machine::Current().dos;
    std::string why = "too many open files";
    for (size_t i = 0; i < d.handles.size() && IsPlainName(name); i++) {
        if (d.handles[i] >= 0) continue;
        int fd = OpenRegularFile(Machine::Current().currentDirectory / std::string(name), why);
        if (fd < 0) break;
        d.handles[i] = fd;
        CopyText(d.names[i], name);
        return kFirstFileHandle + static_cast<int>(i);
    }
    if (!IsPlainName(name)) why = "not a plain file name";
    SetFailure(std::string(name) + ": " + why);
    return -1;
}

long FileSize(int handle) {
    int* fd = Slot(handle);
    if (!fd) return -1;
    struct stat info;
    return ::fstat(*fd, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

long FindFileSize(std::string_view name) {
    StackScrub scrub;  // the host's and the path's heap addresses go with the work
    if (!IsPlainName(name)) return -1;
    std::error_code error;
    std::filesystem::path path = Machine::Current().currentDirectory / std::string(name);
    if (!std::filesystem::is_regular_file(path, error)) return -1;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long>(size);
}

long ReadFile(int handle, uint8_t* buffer, long count) {
    StackScrub scrub;  // the host's and the path's heap addresses go with the work
    int* fd = Slot(handle);
    if (!fd || count < 0) return -1;
    long total = 0;
    while (total < count) {
        ssize_t got = ::read(*fd, buffer + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ReadFailed(handle);
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool CloseFile(int handle) {
    StackScrub scrub;  // the host's and the path's heap addresses go with the work
    int* fd = Slot(handle);
    if (!fd) return false;
    bool closed = ::close(*fd) == 0;
    *fd = -1;
    return closed;
}

std::string_view LastFailure() { return Machine::Current().dos.lastFailure.data(); }

void WriteConsole(std::string_view cp437) {
    StackScrub scrub;  // the host's and the path's heap addresses go with the work
    Machine& m = Machine::Current();
    if (!m.dos.consoleOnScreen) {
        std::string text;
        for (char c : cp437) {
            if (c != '\r') text += c;
        }
        if (!m.replaying()) m.host().WriteConsole(Cp437ToUtf8(text));
        return;
    }
    for (char c : cp437) bios::WriteTeletype(static_cast<uint8_t>(c));
}

void WriteStandardError(std::string_view text) {
    StackScrub scrub;                            // the host's and the path's heap addresses go with the work
    if (Machine::Current().replaying()) return;  // said once, when the frame was played
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void Exit(int code) { throw ProgramExit{code}; }

}  // namespace pc::dos
