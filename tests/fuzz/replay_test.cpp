// The fuzzing targets' seeds, and every input that ever found a fault, run again
// through their targets in every build: a fault found once stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    void (*run)(const uint8_t*, size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {{"script", RunScriptInput},   {"startup", RunStartupInput}, {"module", RunModuleInput},
                           {"message", RunMessageInput}, {"replay", RunReplayInput},   {"room", RunRoomInput}};

class Replay : public ::testing::TestWithParam<Target> {};

// Seeds kept in git, seeds made from the built data, and the regressions.
std::vector<fs::path> InputsOf(const std::string& target) {
    std::vector<fs::path> inputs;
    for (fs::path folder : {fs::path(AIRBRAWL_FUZZ_SOURCE) / "seeds" / target, fs::path(AIRBRAWL_FUZZ_SEEDS) / target,
                            fs::path(AIRBRAWL_FUZZ_SOURCE) / "regressions" / target}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    return inputs;
}

TEST_P(Replay, EverySeedAndFindingRunsThrough) {
    std::vector<fs::path> inputs = InputsOf(GetParam().name);
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream in(input, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        GetParam().run(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
