// Start-up with damaged data: each missing file's line and exit code, and the
// files that still load: empty, short, read-only, longer than their buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/screens_expected.h"
#include "support/run_airbrawl.h"
#include "support/screen_text.h"

namespace fs = std::filesystem;

namespace {

// Numbered 0 to 6, so the last is airbrawl.006.
constexpr int kDataFiles = 7;

// A fresh directory with copies of the built data files; `keep` says which of them.
fs::path DataCopy(const std::string& name, int keep = kDataFiles) {
    // The process number keeps test programs running side by side out of each other's directories.
    fs::path directory = fs::temp_directory_path() / ("airbrawl-data-" + std::to_string(::getpid()) + "-" + name);
    // Names are used again within a test, as "missing" and "long" are, and files left from the
    // previous case would spoil the next one.
    fs::remove_all(directory);
    fs::create_directories(directory);
    // Keeps the lowest numbers: keep = 2 copies airbrawl.000 and airbrawl.001, which makes
    // airbrawl.002 the first one missing.
    for (int i = 0; i < keep; i++) {
        std::string file = "airbrawl.00" + std::to_string(i);
        fs::copy_file(fs::path(AIRBRAWL_DATA_DIR) / file, directory / file);
    }
    return directory;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // A copy can take over the mode of a read-only source, and opening it for writing would then
    // fail.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    // Truncation makes the file exactly as long as the bytes given; an empty vector leaves a file
    // of length 0.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// To the menu, a capture of it, a duel and a capture of its battlefield, back, and F10.
const std::vector<std::string> kMenuAndDuel = {
    "1 tap l", "660 capture menu", "700 tap f1", "780 capture battlefield", "790 tap esc", "1000 tap f10"};

struct Missing {
    // Also the number of the first missing file, and what is added to 10 for the exit code.
    int present;  // the files before the missing one
    const char* message;
};

TEST(ShellStartup, AMissingFileEndsTheProgramWithItsLineAndCode) {
    const Missing cases[] = {
        {0, "Ööyöyöyöyö!\n"},
        {1, "Ööyöyöyöyö! Öy!\n"},
        {2, "Ööyöyöyöyö! Öy! Öy!\n"},
        {3, "Ööyöyöyöyö! Öy! Öy! Öy!\n"},
        {4, "Ööyöyöyöyö! Öy! Öy! Öy! Öy!\n"},
    };
    for (const Missing& c : cases) {
        test::RunResult run = test::RunAirbrawl({"1 tap l"}, {}, DataCopy("missing", c.present));
        // With two files present, airbrawl.002 is the one that fails: the code is 12 and the
        // message carries two "Öy!" after its first word.
        EXPECT_EQ(run.exitCode, 10 + c.present) << "with " << c.present << " files";
        EXPECT_EQ(run.out, c.message) << "with " << c.present << " files";
    }
}

TEST(ShellStartup, AnEmptyBattlefieldFileLoadsAndEveryTileIsImageZero) {
    fs::path data = DataCopy("empty");
    // The file exists but holds nothing, which must not be taken for a missing file and its exit
    // code 14.
    WriteFile(data / "airbrawl.004", {});
    test::RunResult run = test::RunAirbrawl(kMenuAndDuel, {}, data);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("airbrawl.004"), std::string::npos) << "the size check warns";
    const std::vector<uint8_t> sprites = test::DataFile(0);
    test::Capture capture = test::Picture(run.directory / "battlefield.png");
    // Starts below the panel, whose 8 rows come from airbrawl.001 and do not depend on the
    // battlefield.
    for (int y = 8; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            // With tile number 0 the sheet offset has no tile part left. Pixel (37, 50) is byte 10
            // * 16 + 5 = 165, and the pattern repeats every 16 pixels both ways.
            ASSERT_EQ(capture.at(x, y), sprites[(y - 8) % 16 * 16 + x % 16]) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(ShellStartup, AShortFontLoadsItsFirstGlyphs) {
    fs::path data = DataCopy("short");
    std::vector<uint8_t> font = test::DataFile(3);
    // 128 glyphs of 8 bytes are 1024 bytes. The same shortened font is used for the comparison
    // below, so the expected text must stay within ASCII.
    font.resize(128 * 8);  // the ASCII half: all the menu needs
    WriteFile(data / "airbrawl.003", font);
    test::RunResult run = test::RunAirbrawl(kMenuAndDuel, {}, data);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    test::Capture menu = test::Picture(run.directory / "menu.png");
    EXPECT_TRUE(test::ShowsLines(menu.pixels.data(), test::kMenuTop, font.data(),
                                 test::MenuLines("KEYBOARD 1", "KEYBOARD 2", "1 ")));
}

TEST(ShellStartup, ReadOnlyFilesLoad) {
    fs::path data = DataCopy("read-only");
    for (int i = 0; i < kDataFiles; i++) {
        // Replaces the whole mode instead of adding to it, so write permission is gone for the
        // owner too.
        fs::permissions(data / ("airbrawl.00" + std::to_string(i)),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    test::RunResult run = test::RunAirbrawl(kMenuAndDuel, {}, data);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The capture is taken after F1, so its presence shows that the run got past loading and the
    // menu to the duel.
    EXPECT_TRUE(fs::exists(run.directory / "battlefield.png"));
}

// Bytes past a buffer's end would land in some other buffer and show on the menu or the battlefield.
TEST(ShellStartup, AFileLongerThanItsBufferIsReadOnlyToTheBuffersSize) {
    // Read from the build directory, not from the copies, so the expected glyphs stay the true
    // ones even when the font is the file being lengthened.
    const std::vector<uint8_t> font = test::DataFile(3);
    for (int file = 0; file < 5; file++) {
        // The shared checks report only a pixel; the trace adds which file was lengthened.
        SCOPED_TRACE("airbrawl.00" + std::to_string(file));
        fs::path data = DataCopy("long");
        std::vector<uint8_t> bytes = test::DataFile(file);
        // The real contents stay in front and 4096 bytes are added behind them, so a loader that
        // stops at its buffer's size still gets correct data and the screens must look normal.
        bytes.resize(bytes.size() + 4096, 42);
        WriteFile(data / ("airbrawl.00" + std::to_string(file)), bytes);
        test::RunResult run = test::RunAirbrawl(kMenuAndDuel, {}, data);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("airbrawl.00" + std::to_string(file)), std::string::npos) << "the size check warns";
        test::Capture menu = test::Picture(run.directory / "menu.png");
        EXPECT_TRUE(test::ShowsTitle(menu));
        EXPECT_TRUE(test::ShowsLines(menu.pixels.data(), test::kMenuTop, font.data(),
                                     test::MenuLines("KEYBOARD 1", "KEYBOARD 2", "1 ")));
        // The expected picture also comes from the untouched built files, so extra bytes that
        // reached the tiles, panel or palette in use would show as a difference.
        test::ExpectBattlefield(test::Picture(run.directory / "battlefield.png"), 0);
    }
}

}  // namespace
