// airbrawl-fuzz-seeds: the seed corpora of the start-up and module targets,
// made from the built data files (too big, and too easily stale, to keep in git).
//
//   airbrawl-fuzz-seeds DATA_DIR OUT_DIR    writes OUT_DIR/startup/* and OUT_DIR/module/*
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kLoadedFiles = 5;
constexpr size_t kShortFileBytes = 64;     // a file cut down to its start
constexpr size_t kModuleHeadBytes = 4096;  // a module's header, order list and first patterns
// A few frames of both players' controls: key in the low nibble, frames after the last in the high.
const Bytes kSomeKeys = {0x03, 0x40, 0x84, 0x24, 0x08, 0x35, 0x52, 0x13, 0x89, 0x19, 0x60, 0x30, 0xF4, 0x03};

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The layout of RunStartupInput: lengths, battlefield, files, keys.
Bytes StartupInput(const std::vector<Bytes>& files, uint8_t battlefield, const Bytes& keys) {
    Bytes input;
    for (const Bytes& file : files) input.insert(input.end(), {uint8_t(file.size()), uint8_t(file.size() >> 8)});
    input.push_back(battlefield);
    for (const Bytes& file : files) input.insert(input.end(), file.begin(), file.end());
    input.insert(input.end(), keys.begin(), keys.end());
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: airbrawl-fuzz-seeds DATA_DIR OUT_DIR\n", stderr);
        return 2;
    }
    fs::path data = argv[1], out = argv[2];
    fs::create_directories(out / "startup");
    fs::create_directories(out / "module");
    std::vector<Bytes> files, cut, empty(kLoadedFiles);
    for (int i = 0; i < kLoadedFiles; i++) {
        files.push_back(Read(data / ("airbrawl.00" + std::to_string(i))));
        if (files.back().empty()) {
            std::fprintf(stderr, "airbrawl-fuzz-seeds: no airbrawl.00%d in %s\n", i, argv[1]);
            return 1;
        }
        cut.emplace_back(files.back().begin(), files.back().begin() + std::min(kShortFileBytes, files.back().size()));
    }
    Write(out / "startup" / "built-data", StartupInput(files, 0, kSomeKeys));
    Write(out / "startup" / "built-data-last-battlefield", StartupInput(files, 49, {}));
    Write(out / "startup" / "short-files", StartupInput(cut, 7, kSomeKeys));
    Write(out / "startup" / "empty-files", StartupInput(empty, 0, {0x0B, 0x1B}));
    for (const char* name : {"airbrawl.005", "airbrawl.006"}) {
        Bytes module = Read(data / name);
        Write(out / "module" / name, module);
        module.resize(std::min(module.size(), kModuleHeadBytes));
        Write(out / "module" / (std::string(name) + "-head"), module);
    }
    return 0;
}
