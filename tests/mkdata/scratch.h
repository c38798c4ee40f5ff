#pragma once
// Scratch sources for the data compiler's tests, and the check that a fault
// names the right file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "source.h"

namespace scratch {

// An empty folder of the running test's own under test-output.
inline std::filesystem::path Folder()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    std::filesystem::path folder = std::filesystem::path(AIRBRAWL_TEST_OUTPUT_DIR) / "mkdata-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::filesystem::path Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs `compile`, which must fail with "file:line: ..." containing `reason`.
template <typename Compile>
void ExpectFault(Compile compile, const std::filesystem::path& file, int line, const std::string& reason)
{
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

}  // namespace scratch
