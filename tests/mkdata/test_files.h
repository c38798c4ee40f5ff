#pragma once
// Files for the data compiler's tests: scratch sources, the data files the
// build made, and the check that a fault names the right file and line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "source.h"

namespace testfiles {

// An empty folder of the running test's own under test-output.
inline std::filesystem::path Folder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path folder = std::filesystem::path(AIRBRAWL_TEST_OUTPUT_DIR) / "mkdata-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::filesystem::path Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// airbrawl.00n as the build made it.
inline std::vector<uint8_t> Built(int n) {
    return ReadBytes(std::filesystem::path(AIRBRAWL_DATA_DIR) / ("airbrawl.00" + std::to_string(n)));
}

// Image n of a sprite sheet, 16x16.
inline std::vector<uint8_t> SpriteImage(const std::vector<uint8_t>& sheet, int n) {
    return {sheet.begin() + 256 * n, sheet.begin() + 256 * (n + 1)};
}

// Runs `compile`, which must fail with "file:line: ..." containing `reason`.
template <typename Compile>
void ExpectFault(Compile compile, const std::filesystem::path& file, int line, const std::string& reason) {
    try {
        compile();
        ADD_FAILURE() << "no fault; expected " << file.string() << ":" << line << ": " << reason;
    } catch (const mkdata::Fault& fault) {
        std::string message = fault.what();
        std::string where = file.string() + ":" + std::to_string(line) + ": ";
        EXPECT_EQ(message.rfind(where, 0), 0u) << message << "\nexpected it to begin " << where;
        EXPECT_NE(message.find(reason), std::string::npos) << message << "\nexpected it to tell " << reason;
    }
}

}  // namespace testfiles
