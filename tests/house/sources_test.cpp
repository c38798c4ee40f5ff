// Sources are listed by name in the CMakeLists, so a file left off a list
// would silently not be built, and a test file would silently not run. The
// build's compile_commands.json names every file it compiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The libFuzzer targets, compiled only in the fuzzing build (-DAIRBRAWL_FUZZ=ON), and the
// page's host, only in the browser build (scripts/web).
bool OtherBuildsOnly(const fs::path& file) {
    return file.stem().string().ends_with("_fuzz") || file.parent_path().filename() == "web";
}

std::set<fs::path> CompiledFiles() {
    std::ifstream in(fs::path(AIRBRAWL_BUILD_DIR) / "compile_commands.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    std::set<fs::path> files;
    const std::string key = "\"file\": \"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        at += key.size();
        files.insert(fs::weakly_canonical(json.substr(at, json.find('"', at) - at)));
    }
    return files;
}

TEST(Sources, EveryCppFileOfTheTreeIsBuilt) {
    std::set<fs::path> compiled = CompiledFiles();
    ASSERT_FALSE(compiled.empty()) << "no compile_commands.json in " << AIRBRAWL_BUILD_DIR;
    int checked = 0;
    for (const char* folder : {"src", "tests", "tools", "bench", "packaging"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(AIRBRAWL_SOURCE_DIR) / folder)) {
            if (entry.path().extension() != ".cpp" || OtherBuildsOnly(entry.path())) continue;
            checked++;
            EXPECT_TRUE(compiled.count(fs::weakly_canonical(entry.path())))
                << entry.path().string() << " is in no CMakeLists.txt list";
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
