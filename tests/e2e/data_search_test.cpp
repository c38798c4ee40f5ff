// Finding and opening the data files end to end: where the program looks, what
// it says on the terminal when a file will not load, and special files in a
// data file's place, which must never block the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_airbrawl.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDataFiles = 7;

std::string DataName(int i) { return "airbrawl.00" + std::to_string(i); }

// A fresh directory holding copies of the built data files.
fs::path DataCopy(const std::string& name) {
    fs::path directory = fs::temp_directory_path() / ("airbrawl-search-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (int i = 0; i < kDataFiles; i++) {
        fs::copy_file(fs::path(AIRBRAWL_DATA_DIR) / DataName(i), directory / DataName(i));
    }
    return directory;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

TEST(DataFileLoading, ASpecialFileInADataFilesPlaceIsAFileNotLoadedAndNeverBlocks) {
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(DataName(i));
        fs::path data = DataCopy("fifo");
        fs::remove(data / DataName(i));
        ASSERT_EQ(::mkfifo((data / DataName(i)).c_str(), 0600), 0);
        test::RunResult run = test::RunAirbrawl({"1 tap l"}, {}, data, 50);
        EXPECT_EQ(run.exitCode, 10 + i) << run.err;
        EXPECT_NE(
            run.err.find("cannot load " + DataName(i) + ": not a regular file; looked in --data " + data.string()),
            std::string::npos)
            << run.err;
    }
}

TEST(DataFileLoading, AMissingFileIsNamedOnTheTerminalBesideTheGamesOwnLine) {
    fs::path data = DataCopy("missing");
    fs::remove(data / DataName(2));
    test::RunResult run = test::RunAirbrawl({"1 tap l"}, {}, data, 50);
    EXPECT_EQ(run.exitCode, 12);
    EXPECT_EQ(run.out, "Ööyöyöyöyö! Öy! Öy!\n") << "the game's own line is unchanged";
    EXPECT_EQ(run.err, "airbrawl: cannot load airbrawl.002: No such file or directory; looked in --data " +
                           data.string() + "\n");
}

// The data files a run traced by strace tried to open, in the order it tried them.
std::vector<std::string> DataFilesOpened(const fs::path& trace) {
    std::vector<std::string> names;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t call = line.find("open");
        size_t quote = line.find('"', call);
        if (call == std::string::npos || quote == std::string::npos) continue;
        std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        std::string name = fs::path(path).filename().string();
        if (name.starts_with("airbrawl.00")) names.push_back(name);
    }
    return names;
}

// Loading stops at the first file that fails: the files after it are never opened, not even
// by the check of their sizes that runs before loading.
TEST(DataFileLoading, WhenAFileIsMissingTheFilesAfterItAreNeverOpened) {
    fs::path data = DataCopy("opened");
    fs::remove(data / DataName(2));
    std::ofstream(data / "script.txt") << "1 tap l\n";
    fs::path trace = data / "trace.txt";
    test::ChildProcess run(
        {"strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace.string(), AIRBRAWL_BINARY, "--headless",
         "--no-config", "--script", "script.txt", "--data", data.string(), "--max-frames", "50"},
        // LeakSanitizer cannot run under ptrace, so a sanitizer build's game is traced without it.
        {.environment = {"ASAN_OPTIONS=detect_leaks=0"}, .directory = data, .out = "stdout.txt", .err = "stderr.txt"});
    ASSERT_TRUE(run.started()) << run.startError() << " (scripts/deps installs strace)";
    EXPECT_EQ(run.Wait().code, 12) << test::ReadText(data / "stderr.txt");
    EXPECT_EQ(test::ReadText(data / "stdout.txt"), "Ööyöyöyöyö! Öy! Öy!\n");
    EXPECT_EQ(DataFilesOpened(trace), (std::vector<std::string>{DataName(0), DataName(1), DataName(2)}));
}

// With a sound device the title music starts at the intro: a module that cannot be played is silence and one line.
TEST(DataFileLoading, AModuleThatCannotBePlayedIsSilenceWithOneWarningNamingIt) {
    struct Case {
        const char* what;
        void (*damage)(const fs::path&);
        const char* why;
    } cases[] = {
        {"missing", [](const fs::path& file) { fs::remove(file); }, "airbrawl.005: No such file or directory"},
        {"empty", [](const fs::path& file) { fs::resize_file(file, 0); }, "airbrawl.005: empty"},
        {"a FIFO",
         [](const fs::path& file) {
             fs::remove(file);
             ::mkfifo(file.c_str(), 0600);
         },
         "airbrawl.005: not a regular file"},
        {"not a module", [](const fs::path& file) { fs::resize_file(file, 100); },
         "airbrawl.005: not a module the player can play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path data = DataCopy("module");
        c.damage(data / DataName(5));
        // Soundblaster at 6000 Hz; the menu twice, so that the title music is started again.
        test::RunResult run = test::RunAirbrawl({"1 tap g", "3 tap a", "800 tap f1", "900 tap esc", "1200 tap f10"},
                                                {"--wav", "music.wav"}, data, 3000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Count(run.err, "airbrawl.005"), 1u) << run.err;
        EXPECT_NE(run.err.find("airbrawl: warning: " + std::string(c.why) + "; its music is silent\n"),
                  std::string::npos)
            << run.err;
    }
}

// The executable alone in DIR/BIN, so that the search can be seen through every place it looks;
// DIR/SHARE empty, for the test to fill.
struct Installed {
    fs::path root, binary, share, workingDirectory;
};

Installed InstallElsewhere(const std::string& name, const std::string& bin = "bin",
                           const std::string& share = "share/airbrawl") {
    Installed place;
    place.root = fs::temp_directory_path() / ("airbrawl-install-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(place.root);
    place.binary = place.root / bin / "airbrawl";
    place.share = place.root / share;
    place.workingDirectory = place.root / "work";
    for (const fs::path& directory : {place.binary.parent_path(), place.share, place.workingDirectory}) {
        fs::create_directories(directory);
    }
    fs::copy_file(AIRBRAWL_BINARY, place.binary);
    return place;
}

void CopyData(const fs::path& into) {
    for (int i = 0; i < kDataFiles; i++) fs::copy_file(fs::path(AIRBRAWL_DATA_DIR) / DataName(i), into / DataName(i));
}

int RunFrom(const Installed& place, std::string& err) {
    std::string command = "cd '" + place.workingDirectory.string() +
                          "' && printf '1 tap l\\n800 tap f10\\n' >s.txt && '" + place.binary.string() +
                          "' --headless --script s.txt --max-frames 2000 >/dev/null 2>err.txt";
    int status = std::system(command.c_str());
    err = test::ReadText(place.workingDirectory / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DataSearch, ALoopingLinkInTheCurrentDirectoryIsPassedOverForTheSharedData) {
    Installed place = InstallElsewhere("loop");
    CopyData(place.share);
    fs::create_symlink("airbrawl.000", place.workingDirectory / "airbrawl.000");
    std::string err;
    EXPECT_EQ(RunFrom(place, err), 0) << err;
}

// Beside the program, a prefix's share/airbrawl, and a distribution's layout: the game in
// /usr/games, its data in /usr/share/games/airbrawl.
TEST(DataSearch, FindsTheDataWhereEachLayoutPutsIt) {
    struct Case {
        const char* bin;
        const char* share;
    } cases[] = {{"bin", "bin"}, {"bin", "share/airbrawl"}, {"games", "share/games/airbrawl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bin) + " and " + c.share);
        Installed place = InstallElsewhere("layout", c.bin, c.share);
        CopyData(place.share);
        std::string err;
        EXPECT_EQ(RunFrom(place, err), 0) << err;
    }
}

TEST(DataSearch, WhenNothingHoldsTheDataTheLineNamesEveryPlaceLookedIn) {
    Installed place = InstallElsewhere("nowhere");
    std::string err;
    EXPECT_EQ(RunFrom(place, err), 10);
    fs::path bin = place.binary.parent_path();
    EXPECT_EQ(err, "airbrawl: cannot load airbrawl.000: No such file or directory; looked in ., " + bin.string() +
                       ", " + place.share.string() + ", " + (place.root / "share/games/airbrawl").string() + "\n");
}

}  // namespace
