#pragma once
// The music half of the data compiler: a module score in text becomes a
// 4-channel "M.K." MOD with samples synthesised here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdata {

// Compiles the score at `score` to the bytes of a MOD file. On a fault returns
// false and sets `error` to "file:line: reason".
bool CompileModule(const std::filesystem::path& score, std::vector<uint8_t>& mod, std::string& error);

}  // namespace mkdata
