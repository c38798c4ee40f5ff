// The installed game: cmake --install puts the program, its seven data files, a
// desktop entry, icons drawn from the game's own chopper, the AppStream metainfo
// and the manual page in their places, and the installed program finds its data
// from any directory, read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;

// Runs cmake --install into a scratch prefix before each test, then checks what landed there. The
// tests reach the installed files through prefix and compare them with the build's data files,
// parse their text or count their pixels. Outside programs are started through a shell, so paths
// pass through Quote on their way into a command, and the exit code comes back as a plain number.
// Validators and man take part just where the machine has them. Each test has an install of its
// own, so one may change permissions without touching another.
constexpr int kDataFiles = 7;
constexpr int kPanelBytes = 2560;  // rows 0..7 of the duel screen, the first part of airbrawl.001
constexpr int kScreenWidth = 320;
// The sheet holds 256 bytes an image, so image 14 starts at byte 14 * 256 = 3584.
constexpr int kIconImage = 14;  // player 1's chopper facing right, rotor image 0
constexpr int kSpriteSide = 16;
constexpr int kChopperRows = 11;  // the rows of a chopper image a duel shows
constexpr int kIconSizes[] = {32, 48, 64, 128, 256};
constexpr const char* kMetainfo = "share/metainfo/example.airbrawl.Airbrawl.metainfo.xml";
constexpr const char* kManPage = "share/man/man6/airbrawl.6";

std::string IconPath(int size) {
    std::string side = std::to_string(size);
    return "share/icons/hicolor/" + side + "x" + side + "/apps/airbrawl.png";
}

// Inside single quotes the shell takes everything literally but the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// std::system returns a wait status, not an exit code. When the shell was ended by a signal or
// could not be forked, the result is -1, which no exit code (0..255) equals, so a comparison with
// 0 fails then too.
int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The two zeros are fixed, so this holds for one digit: 6 gives airbrawl.006, the last of the
// seven.
std::string DataFileName(int i) { return "airbrawl.00" + std::to_string(i); }

class InstalledGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch = fs::temp_directory_path() / ("airbrawl-install-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(scratch);
        prefix = scratch / "prefix";
        // This makes scratch too, which must exist before the command runs: the shell opens
        // install.log there before it starts cmake.
        fs::create_directories(prefix);
        std::string command = Quote(AIRBRAWL_CMAKE) + " --install " + Quote(AIRBRAWL_BUILD_DIR) + " --prefix " +
                              Quote(prefix.string()) + " >" + Quote((scratch / "install.log").string()) + " 2>&1";
        // A failure here is fatal, so googletest skips the test's body, and the log is printed,
        // since TearDown deletes it.
        ASSERT_EQ(Shell(command), 0) << test::ReadText(scratch / "install.log");
    }
    // Runs even after a fatal failure in SetUp. Data files made read-only do not stop the removal,
    // as that needs write permission on their folder, not on the files.
    void TearDown() override { fs::remove_all(scratch); }

    fs::path DataFile(int i) const { return prefix / "share" / "airbrawl" / DataFileName(i); }

    fs::path scratch, prefix;
};

TEST_F(InstalledGame, PutsTheProgramItsDataTheDesktopEntryTheIconsAndThePagesInTheirPlaces) {
    fs::path program = prefix / "bin" / "airbrawl";
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    for (int i = 0; i < kDataFiles; i++) {
        SCOPED_TRACE(DataFileName(i));
        ASSERT_TRUE(fs::is_regular_file(DataFile(i)));
        EXPECT_EQ(test::ReadBytes(DataFile(i)), test::ReadBytes(fs::path(AIRBRAWL_DATA_DIR) / DataFileName(i)));
    }
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/applications/airbrawl.desktop"));
    for (int size : kIconSizes) EXPECT_TRUE(fs::is_regular_file(prefix / IconPath(size))) << IconPath(size);
    EXPECT_TRUE(fs::is_regular_file(prefix / kMetainfo));
    EXPECT_TRUE(fs::is_regular_file(prefix / kManPage));
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const fs::path& path) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(test::ReadText(path));
    std::string line, group;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t equals = line.find('=');
        if (line[0] == '[') {
            group = line;
        } else if (group == "[Desktop Entry]" && equals != std::string::npos) {
            // Split at the first equals sign, so a value may hold more of them; a key given twice
            // keeps its last value.
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

TEST_F(InstalledGame, DesktopEntryStartsTheInstalledProgramWithTheInstalledIcon) {
    auto entry = DesktopEntry(prefix / "share/applications/airbrawl.desktop");
    // Indexing the map makes an empty string for an absent key, so a missing line fails its
    // comparison like a wrong one.
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], "Airbrawl");
    EXPECT_EQ(entry["Terminal"], "false");
    EXPECT_NE(entry["Categories"].find("Game;"), std::string::npos);
    std::string program = entry["Exec"].substr(0, entry["Exec"].find(' '));
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / program)) << "Exec=" << entry["Exec"];
    EXPECT_EQ(fs::path(IconPath(64)).stem(), entry["Icon"]);
    if (Shell("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(Shell("desktop-file-validate " + Quote((prefix / "share/applications/airbrawl.desktop").string())),
                  0);
    }
}

// Each icon shows the chopper's every pixel, and only those, as squares of one
// size in the palette's colours; the sky is transparent.
TEST_F(InstalledGame, EachIconIsPlayerOnesChopperInThePalettesColours) {
    std::vector<uint8_t> sprites = test::ReadBytes(DataFile(0)), palette = test::ReadBytes(DataFile(2));
    // Palette components run 0..63; repeating the top two bits at the bottom reaches both ends of
    // 0..255: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130 and 0 stays 0.
    auto widened = [](uint8_t c) { return static_cast<uint32_t>((c << 2) | (c >> 4)); };
    std::map<uint32_t, int> inSprite;  // pixels by 24-bit colour
    int left = kSpriteSide, right = -1;
    for (int y = 0; y < kChopperRows; y++) {
        for (int x = 0; x < kSpriteSide; x++) {
            uint8_t colour = sprites[kIconImage * 256 + y * kSpriteSide + x];
            if (!colour) continue;
            // Counting goes by colour, not by palette index, because the icon has no indices: two
            // indices with one colour add up.
            inSprite[widened(palette[colour * 3]) << 16 | widened(palette[colour * 3 + 1]) << 8 |
                     widened(palette[colour * 3 + 2])]++;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // With no coloured pixel left stays 16 and right -1, so this also guards the divisions by the
    // width below.
    ASSERT_GT(right, left);
    for (int size : kIconSizes) {
        SCOPED_TRACE(IconPath(size));
        test::Capture icon = test::ReadCapture(prefix / IconPath(size));
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        ASSERT_EQ(icon.pixels.size(), static_cast<size_t>(size) * size * 4) << "an RGBA picture";
        std::map<uint32_t, int> inIcon;
        int iconLeft = icon.width, iconRight = -1;
        for (int i = 0; i < icon.width * icon.height; i++) {
            const uint8_t* p = &icon.pixels[i * 4];
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "pixel " << i << " half transparent";
            if (p[3] == 0) continue;
            inIcon[uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]]++;
            iconLeft = std::min(iconLeft, i % icon.width);
            iconRight = std::max(iconRight, i % icon.width);
        }
        // Icon pixels per sprite pixel: a chopper 15 wide that spans 60 columns gives 60 / 15 = 4.
        // An icon without an opaque pixel gives a width below zero and fails the next line.
        int scale = (iconRight - iconLeft + 1) / (right - left + 1);
        ASSERT_GE(scale, 2);
        // One step larger must not fit: at scale 4 in a 64-pixel icon, 15 * 5 = 75 is over 64.
        EXPECT_GT((right - left + 1) * (scale + 1), size) << "as large as fits";
        EXPECT_EQ((iconRight - iconLeft + 1) % (right - left + 1), 0) << "whole squares across";
        std::map<uint32_t, int> scaled = inSprite;
        // Each sprite pixel becomes scale * scale icon pixels, 16 at scale 4, so a blended or
        // stray colour makes the two maps differ.
        for (auto& [colour, count] : scaled) count *= scale * scale;
        EXPECT_EQ(inIcon, scaled);
        EXPECT_LE(std::abs(iconLeft - (icon.width - 1 - iconRight)), 1) << "centred";
    }
}

// A user's install: the data files read-only (as root the run drops to nobody, for
// whom that holds), no --data, started from a directory without them. Escape is
// held longer than two explosions, during which the duel does not look at it.
TEST_F(InstalledGame, PlaysADuelFromAnotherDirectoryWithReadOnlyData) {
    for (int i = 0; i < kDataFiles; i++) {
        fs::permissions(DataFile(i), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    // After the drop to nobody the program still has to write duel.png here, in a folder made by
    // root.
    fs::permissions(elsewhere, fs::perms::all);
    std::ofstream(elsewhere / "duel.txt") << "1 tap l\n700 tap f1\n900 capture duel\n1500 down esc\n1620 up esc\n"
                                             "1700 down f10\n";
    std::string asUser = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    std::string command = "cd " + Quote(elsewhere.string()) + " && " + asUser +
                          Quote((prefix / "bin/airbrawl").string()) +
                          " --headless --script duel.txt --max-frames 20000 >out.txt 2>err.txt";
    ASSERT_EQ(Shell(command), 0) << test::ReadText(elsewhere / "out.txt") << test::ReadText(elsewhere / "err.txt");
    EXPECT_EQ(test::ReadText(elsewhere / "err.txt"), "");
    EXPECT_FALSE(fs::exists(elsewhere / DataFileName(0)));

    test::Capture duel = test::ReadCapture(elsewhere / "duel.png");
    ASSERT_EQ(duel.width, kScreenWidth);
    EXPECT_EQ(duel.text["mode"], "13h");
    // The capture holds palette indices, one byte a pixel, so its start compares directly with the
    // file's bytes; the width checked above makes 2560 bytes eight full rows.
    std::vector<uint8_t> panel = test::ReadBytes(DataFile(1));
    panel.resize(kPanelBytes);
    EXPECT_EQ(std::vector<uint8_t>(duel.pixels.begin(), duel.pixels.begin() + kPanelBytes), panel)
        << "the panel above the battlefield";
}

// The store's validator passes the installed metainfo, and it launches the installed entry.
TEST_F(InstalledGame, MetainfoIsValidAndNamesTheDesktopEntryAndTheProgram) {
    std::string metainfo = test::ReadText(prefix / kMetainfo);
    // Two stems take off .xml and then .metainfo, which leaves the component id that the file is
    // named after.
    EXPECT_NE(metainfo.find("<id>" + fs::path(kMetainfo).stem().stem().string() + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">airbrawl.desktop</launchable>"), std::string::npos);
    EXPECT_NE(metainfo.find("<binary>airbrawl</binary>"), std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" AIRBRAWL_VERSION "\""), std::string::npos)
        << "the release this build is";
    if (Shell("command -v appstreamcli >/dev/null") == 0) {
        EXPECT_EQ(Shell("appstreamcli validate --no-net " + Quote((prefix / kMetainfo).string()) + " >/dev/null"), 0);
    }
}

// The option names in a text: each "--" followed by a lower-case word, hyphens within.
std::vector<std::string> OptionNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) end++;
        if (end > at + 2 && text[at + 2] != '-') names.push_back(text.substr(at + 2, end - at - 2));
        // The loop adds 2 again, so the search resumes right after the name. In --max-frames the
        // hyphen within is taken as part of the name, and a rule such as ---- yields none.
        at = end - 2;
    }
    return names;
}

// The options under the page's OPTIONS heading: each .TP entry's tag line names its own.
std::set<std::string> ManPageOptions(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false, tagNext = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (line == ".TP") {
            tagNext = true;
            continue;
        }
        if (!tagNext) continue;
        // One line after .TP is the tag; options mentioned in the description under it do not
        // count as entries.
        tagNext = false;
        std::string plain;  // roff's \- is a hyphen
        for (size_t i = 0; i < line.size(); i++) {
            // Skipping the backslash lets the hyphen be copied: \-\-max\-frames becomes
            // --max-frames.
            if (line.compare(i, 2, "\\-") == 0) i++;
            plain += line[i];
        }
        for (const std::string& name : OptionNames(plain)) options.insert(name);
    }
    return options;
}

// The manual page cannot drift from the options: each one --help lists has its entry, and
// the page has no entry for an option the program does not take.
TEST_F(InstalledGame, ManPageHasAnEntryForEveryOptionAndNoOther) {
    fs::path help = scratch / "help.txt";
    ASSERT_EQ(Shell(Quote((prefix / "bin/airbrawl").string()) + " --help >" + Quote(help.string())), 0);
    std::set<std::string> inHelp;
    std::istringstream lines(test::ReadText(help));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  --", 0) == 0) inHelp.insert(OptionNames(line).front());
    }
    // Guards the comparison: were the help laid out differently, two nearly empty sets could
    // match.
    ASSERT_GT(inHelp.size(), 10u) << test::ReadText(help);
    std::string page = test::ReadText(prefix / kManPage);
    EXPECT_EQ(ManPageOptions(page), inHelp);
    EXPECT_NE(page.find("/share/airbrawl/airbrawl.000"), std::string::npos) << "where this install keeps the data";
    EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder left unfilled";
    if (Shell("command -v man >/dev/null") == 0) {
        fs::path warnings = scratch / "man-warnings.txt";
        // The page itself goes to /dev/null and stderr is kept, because the next check reads the
        // warnings as text rather than relying on the exit code.
        ASSERT_EQ(Shell("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l " +
                        Quote((prefix / kManPage).string()) + " >/dev/null 2>" + Quote(warnings.string())),
                  0);
        EXPECT_EQ(test::ReadText(warnings), "") << "groff's warnings on the page";
    }
}

}  // namespace
