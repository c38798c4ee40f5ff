/*
 * Loads a whole input file in 64 KiB blocks without asking for its size, so a pipe works as well
 * as a plain file; a refused path goes to BadInputFile, which does not return, so a caller that
 * gets a string back can go straight on.
 */
#include "app/input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "pc/exit.h"

namespace fs = std::filesystem;

namespace {
// A script or a replay longer than this is refused: a day of play is a few megabytes.
constexpr std::streamsize kLargestInputBytes = 64 << 20;
}  // namespace

[[noreturn]] void BadInputFile(const fs::path& path, const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s: %s\n", path.c_str(), why.c_str());
    std::exit(pc::kExitBadInput);
}

std::string ReadInputFile(const fs::path& path, const char* what) {
    std::error_code error;
    // The error_code form does not throw: for a missing path it gives false, and the failed open
    // below reports it.
    if (fs::is_directory(path, error)) BadInputFile(path, std::string("a directory, not a ") + what);
    std::ifstream in(path, std::ios::binary);
    if (!in) BadInputFile(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    std::string bytes;
    char block[65536];
    // The last block is usually short: read then fails but gcount still tells how many bytes came,
    // so they are kept, and the next turn gets 0 and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<size_t>(in.gcount()));
        // Tested after each block, so an endless pipe is stopped at most one block past the limit;
        // exactly 64 MiB still passes.
        if (static_cast<std::streamsize>(bytes.size()) > kLargestInputBytes) {
            BadInputFile(path, "larger than any " + std::string(what) + " (64 MiB)");
        }
    }
    if (in.bad()) BadInputFile(path, "cannot be read");
    return bytes;
}
