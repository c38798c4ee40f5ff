#pragma once
// The files a run reads whole as its input, a script or a replay: refused with
// the path and the reason, and exit 2, before any frame.
#include <filesystem>
#include <string>

// The path and why it cannot be used, on stderr, then exit 2.
[[noreturn]] void BadInputFile(const std::filesystem::path& path, const std::string& why);

// A script or a replay (`what`), whole; a pipe is fine (--script <(...)), a directory or an endless file is none.
std::string ReadInputFile(const std::filesystem::path& path, const char* what);
