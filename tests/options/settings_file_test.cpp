// The settings file is the player's own: one that was not read whole is never
// rewritten, nothing in its place can hang or exhaust the game, a rewrite keeps
// its permissions, and the README's example reads as it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/options.h"
#include "host/common/settings_file.h"
#include "support/child_process.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettingsFileSafety : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("airbrawl-settings-safety-" + std::to_string(getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        file = directory / "airbrawl.conf";
    }
    void TearDown() override { fs::remove_all(directory); }
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    fs::path directory, file;
};

// The block of the README that shows a settings file, as a player would copy it.
std::string ReadmeExample() {
    std::istringstream readme(test::ReadText(fs::path(AIRBRAWL_SOURCE_DIR) / "README.md"));
    std::string example;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "    # ~/.config/airbrawl/airbrawl.conf") inside = true;
        if (inside && line.substr(0, 4) != "    ") break;
        if (inside) example += line.substr(4) + "\n";
    }
    return example;
}

TEST_F(SettingsFileSafety, TheReadmesExampleGivesNoWarningAndItsCommentsAreNotValues) {
    std::string example = ReadmeExample();
    ASSERT_NE(example.find("sound = EI"), std::string::npos) << "the README has no settings example";
    Write(file, example);
    host::SettingsRead read = host::ReadSettingsFile(file);
    EXPECT_TRUE(read.warnings.empty()) << read.warnings[0].line << ": " << read.warnings[0].why;
    Options options;
    for (const host::Setting& setting : read.settings) {
        std::string why;
        EXPECT_TRUE(ApplySetting(setting.key, setting.value, options, why)) << setting.line << ": " << why;
    }
    EXPECT_EQ(options.soundAnswer, "EI");
    EXPECT_TRUE(options.integerScaling);
    ASSERT_EQ(options.bots.size(), 1u);
    EXPECT_EQ(options.bots[0].player, 2);

    // A rewrite keeps a `#` comment after the value it changes.
    std::string why;
    ASSERT_TRUE(host::UpdateSettingsFile(file, {{"sound", "L"}}, why)) << why;
    std::string expected = example;
    expected.replace(expected.find("sound = EI"), 10, "sound = L");
    EXPECT_EQ(test::ReadText(file), expected);
}

// Nothing in the file's place is read past what a settings file can be, nor waited on, and
// none of it is ever replaced by the little a rewrite would know of it.
TEST_F(SettingsFileSafety, AFileNotReadWholeIsRefusedInOneLineAndNeverRewritten) {
    fs::path fifo = directory / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path large = directory / "large.conf";
    Write(large, "volume = 40\n" + std::string(host::kMostSettingsBytes, '#') + "\n");
    fs::path folder = directory / "folder.conf";
    fs::create_directories(folder);
    struct Case {
        fs::path path;
        const char* why;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {folder, "not a regular file"},
        {large, "larger than 1 MiB, more than any settings file holds"},
    };
    for (const Case& c : cases) {
        host::SettingsRead read = host::ReadSettingsFile(c.path);
        EXPECT_FALSE(read.found) << c.path;
        EXPECT_EQ(read.refused, c.why) << c.path;
        EXPECT_TRUE(read.settings.empty() && read.warnings.empty()) << c.path;
        if (c.path == "/dev/urandom") continue;
        std::string why;
        EXPECT_FALSE(host::UpdateSettingsFile(c.path, {{"volume", "90"}}, why)) << c.path;
        EXPECT_EQ(why, "the settings file " + c.path.string() + " was not updated: it cannot be read (" + c.why +
                           "), so it is left alone");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::file_size(large), host::kMostSettingsBytes + 13) << "the large file was rewritten";
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 3)
        << "nothing was left beside them";
}

TEST_F(SettingsFileSafety, ARewriteKeepsTheFilesPermissions) {
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        Write(file, "volume = 40\n");
        fs::permissions(file, mode);
        std::string why;
        ASSERT_TRUE(host::UpdateSettingsFile(file, {{"volume", "80"}}, why)) << why;
        EXPECT_EQ(test::ReadText(file), "volume = 80\n");
        EXPECT_EQ(fs::status(file).permissions(), mode);
    }
}

// A bad value after a good one for the same key says which stays.
TEST_F(SettingsFileSafety, ABadValueNamesTheEarlierGoodOneThatStays) {
    Write(file, "scale = 2\nscale = banana\nvolume = loud\n");
    test::RunResult run = test::RunAirbrawl({"5 close"}, {"--config", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "airbrawl: " + file.string() +
                           ":2: scale takes a whole number from 1 to 16; \"2\" from line 1 is kept\n"
                           "airbrawl: " +
                           file.string() + ":3: volume takes a percentage from 0 to 100; the default is used\n");
}

// Later damaged lines are counted, not listed: the earliest few by line, whichever part of
// the reading found them.
TEST_F(SettingsFileSafety, WarningsStopAfterAHandfulWithACountOfTheRest) {
    host::SettingsRead read;
    for (int line = 100; line > 0; line--) host::AddSettingsWarning(read, line, "bad " + std::to_string(line));
    std::vector<std::string> lines = host::SettingsWarningLines("f", read);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "f:1: bad 1");
    EXPECT_EQ(lines[7], "f:8: bad 8");
    EXPECT_EQ(lines[8], "f: 92 more warnings not shown");
}

// The real program with what a careless or hostile setup leaves in the file's place: it
// starts, says so in a line or a handful, and costs little.
TEST_F(SettingsFileSafety, TheProgramStartsWhateverStandsInTheFilesPlace) {
    std::string garbage;
    for (int i = 0; garbage.size() < 20'000'000; i++) garbage += "no such line " + std::to_string(i) + "\n";
    Write(directory / "garbage.conf", garbage);
    std::string damaged;
    for (int i = 0; i < 5000; i++) damaged += "line " + std::to_string(i) + "\n";
    Write(directory / "damaged.conf", damaged);
    struct Case {
        std::string config;
        std::string err;
    } cases[] = {
        {"/dev/urandom", "airbrawl: cannot read the settings file /dev/urandom (not a regular file)\n"},
        {(directory / "garbage.conf").string(), "airbrawl: cannot read the settings file " +
                                                    (directory / "garbage.conf").string() +
                                                    " (larger than 1 MiB, more than any settings file holds)\n"},
    };
    for (const Case& c : cases) {
        test::RunResult run = test::RunAirbrawl({"5 close"}, {"--config", c.config});
        EXPECT_EQ(run.exitCode, 0) << c.config << "\n" << run.err;
        EXPECT_EQ(run.err, c.err);
    }
    test::RunResult run = test::RunAirbrawl({"5 close"}, {"--config", (directory / "damaged.conf").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 9) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("damaged.conf: 4992 more warnings not shown\n"), std::string::npos) << run.err;

    // A FIFO at the default path: nothing ever writes to it, and the game starts all the same.
    fs::create_directories(directory / "config" / "airbrawl");
    fs::path fifo = directory / "config" / "airbrawl" / "airbrawl.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::ChildProcess game({AIRBRAWL_BINARY, "--headless", "--data", AIRBRAWL_DATA_DIR, "--max-frames", "5"},
                            {.environment = {"XDG_CONFIG_HOME=" + (directory / "config").string()},
                             .directory = directory,
                             .err = "stderr.txt"});
    std::optional<test::ExitStatus> ended = game.Wait(60s);
    ASSERT_TRUE(ended) << "the game waited on the FIFO";
    EXPECT_EQ(ended->code, 3);
    EXPECT_EQ(test::ReadText(directory / "stderr.txt"),
              "airbrawl: cannot read the settings file " + fifo.string() +
                  " (not a regular file)\nairbrawl: stopped after 5 frames (--max-frames)\n");
}

}  // namespace
