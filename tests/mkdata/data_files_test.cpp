// The data files as the build makes them: sizes, the same bytes every run,
// nothing written on a fault, and the real assets passing every check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "mkdata.h"
#include "test_files.h"

namespace {

// Checks the data compiler both in process, through CompileAll, and as a program started by the
// shell. RunMkdata and FragmentBytes serve the tests: one gives back exit status and error text,
// the other turns the generated C array back into bytes so that it can be compared with the font
// file. The tests that run the program work in folders from testfiles::Folder, and the one that
// needs a broken asset edits a copy, so kAssets itself is not changed.
const std::filesystem::path kAssets = std::filesystem::path(AIRBRAWL_SOURCE_DIR) / "assets";

// Runs the compiler; returns its exit status, its error output in `errors`.
int RunMkdata(const std::filesystem::path& assets, const std::filesystem::path& out, std::string& errors) {
    // The error text goes beside the output folder, as in a.stderr next to a, so it does not show
    // up when a test lists what the compiler left in that folder.
    std::filesystem::path errorFile = out.parent_path() / (out.filename().string() + ".stderr");
    // The single quotes keep spaces in a path from splitting an argument; a path that itself holds
    // a single quote would end the quoting early.
    std::string command = std::string("'") + AIRBRAWL_MKDATA + "' --assets '" + assets.string() + "' --out '" +
                          out.string() + "' --rom-font '" + (out / "rom_font.inc").string() + "' 2>'" +
                          errorFile.string() + "'";
    int status = std::system(command.c_str());
    errors = testfiles::ReadText(errorFile);
    // std::system returns a wait status, not an exit code, so it has to be unpacked; -1 stands for
    // an end that was not a normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> FragmentBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Starts at the brace so that nothing in the declaration is taken for a value. Without a
    // brace, find is given npos, returns npos again, and the result is empty.
    size_t at = text.find('{');
    while ((at = text.find("0x", at)) != std::string::npos) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
        // Steps over the four characters of one value, such as 0x3C.
        at += 4;
    }
    return bytes;
}

TEST(DataFiles, RealAssetsPassEveryCheck) {
    try {
        mkdata::DataFiles files = mkdata::CompileAll(kAssets);
        // The C fragment and the fourth data file must carry the same font.
        EXPECT_EQ(FragmentBytes(files.romFont), files.bytes[3]);
    } catch (const mkdata::Fault& fault) {
        FAIL() << fault.what();
    }
}

TEST(DataFiles, BuiltFilesHaveTheirSizes) {
    // The first four follow from their layouts: 52 sprites of 256 bytes, 37 rows of 320, 256
    // colours of 3 bytes and 256 glyphs of 8.
    const size_t sizes[] = {13312, 11840, 768, 2048, 12000};
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(AIRBRAWL_DATA_DIR) / mkdata::DataFileName(n)),
                  sizes[n])
            << mkdata::DataFileName(n);
    }
    for (int n = 5; n < 7; n++) {
        EXPECT_GT(std::filesystem::file_size(std::filesystem::path(AIRBRAWL_DATA_DIR) / mkdata::DataFileName(n)), 1084u)
            << mkdata::DataFileName(n) << " is shorter than a MOD's header";
    }
}

TEST(DataFiles, EveryRunGivesTheSameBytesAsTheBuild) {
    std::filesystem::path folder = testfiles::Folder();
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    std::string errors;
    ASSERT_EQ(RunMkdata(kAssets, folder / "a", errors), 0) << errors;
    ASSERT_EQ(RunMkdata(kAssets, folder / "b", errors), 0) << errors;
    for (int n = 0; n < 7; n++) {
        std::string name = mkdata::DataFileName(n);
        std::vector<uint8_t> a = testfiles::ReadBytes(folder / "a" / name);
        // Without this, two empty results would count as equal.
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, testfiles::ReadBytes(folder / "b" / name)) << name;
        EXPECT_EQ(a, testfiles::Built(n)) << name << " differs from the build's";
    }
    std::string fragment = testfiles::ReadText(folder / "a" / "rom_font.inc");
    EXPECT_EQ(fragment, testfiles::ReadText(folder / "b" / "rom_font.inc"));
    EXPECT_EQ(FragmentBytes(fragment), testfiles::ReadBytes(folder / "a" / "airbrawl.003"));
}

TEST(DataFiles, AFaultWritesNothing) {
    std::filesystem::path folder = testfiles::Folder();
    std::filesystem::copy(kAssets, folder / "assets", std::filesystem::copy_options::recursive);
    std::filesystem::path palette = folder / "assets" / "palette.txt";
    std::string text = testfiles::ReadText(palette);
    // The line added below is number lines + 1, which holds as long as the copied palette ends in
    // a newline.
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    testfiles::Write(palette, text + "255 = 1,2,3\n");
    std::filesystem::path out = folder / "out";
    // An earlier output file, which the failed run must leave with its old contents.
    testfiles::Write(out / "airbrawl.002", "old");

    std::string errors;
    EXPECT_EQ(RunMkdata(folder / "assets", out, errors), 1);
    // rfind with position 0 matches at the start of the text only, so the message has to open with
    // the path and line.
    EXPECT_EQ(errors.rfind(palette.string() + ":" + std::to_string(lines + 1) + ": ", 0), 0u) << errors;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) left.push_back(entry.path().filename().string());
    // The whole listing is compared, so a new data file, a rom_font.inc or a leftover temporary
    // file would fail here.
    EXPECT_EQ(left, std::vector<std::string>{"airbrawl.002"});
    EXPECT_EQ(testfiles::ReadText(out / "airbrawl.002"), "old");
}

TEST(DataFiles, WrongCommandLineIsRefused) {
    std::filesystem::path folder = testfiles::Folder();
    std::string errorFile = (folder / "stderr").string();
    const std::string commands[] = {
        std::string("'") + AIRBRAWL_MKDATA + "'",
        std::string("'") + AIRBRAWL_MKDATA + "' --assets a --out b --font c",
        std::string("'") + AIRBRAWL_MKDATA + "' --assets a --out b --rom-font c extra",
        std::string("'") + AIRBRAWL_MKDATA + "' --assets a",
        std::string("'") + AIRBRAWL_MKDATA + "' --assets a --out b --preview p.png",
        std::string("'") + AIRBRAWL_MKDATA + "' --assets a --preview p.png --preview q.png",
        std::string("'") + AIRBRAWL_MKDATA + "' --out b --rom-font c",
    };
    for (const std::string& command : commands) {
        int status = std::system((command + " 2>'" + errorFile + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command;
        // A fault in the assets also exits with 1, so the usage text is what shows that the
        // command line was refused.
        EXPECT_NE(testfiles::ReadText(errorFile).find("usage:"), std::string::npos) << command;
    }
}

}  // namespace
