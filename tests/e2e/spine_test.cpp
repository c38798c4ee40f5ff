// The program's spine end to end: the sound dialog, shutdown, the command line
// and determinism, through airbrawl --headless --script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_airbrawl.h"

namespace {

using test::ReadText;
using test::RunAirbrawl;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    // getline drops the newline and keeps blank lines, which the dialog tests count as rows. A
    // newline at the very end adds no empty last line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::vector<std::string> kDeviceLines = {" [A]  PC Speaker",
                                               " [B]  D/A on LPT1",
                                               " [C]  D/A on LPT2",
                                               " [D]  D/A on LPT3",
                                               " [E]  D/A:s on LPT1 and LPT2 (stereo)",
                                               " [F]  D/A:s on LPT1 and LPT2 (mono)",
                                               " [G]  Soundblaster",
                                               " [H]  Stereo-on-1",
                                               " [I]  Disney sound source on LPT1",
                                               " [J]  Disney sound source on LPT2",
                                               " [K]  Disney sound source on LPT3",
                                               " [L]  No sound"};

TEST(SoundDialog, ShowsTheBannerTheDevicesAndAfterALetterTheRates) {
    // The script never answers the rate question, so the run can end only at the limit of 10
    // frames, which gives exit code 3.
    auto run = RunAirbrawl({"1 capture devices", "3 tap c", "6 capture rates"}, {}, std::nullopt, 10);
    EXPECT_EQ(run.exitCode, 3);
    auto devices = Lines(ReadText(run.directory / "devices.txt"));
    // Fatal, because the indexing and the range of rows 4 to 15 below need at least 16 lines.
    ASSERT_GE(devices.size(), 16u);
    EXPECT_EQ(devices[0], "Airbrawl 1.0 - two-player air combat - (C) 2026 Airbrawl Team");
    EXPECT_EQ(devices[1], "");
    EXPECT_EQ(devices[2], "Select output device:");
    EXPECT_EQ(devices[3], "");
    EXPECT_EQ(std::vector<std::string>(devices.begin() + 4, devices.begin() + 16), kDeviceLines);
    EXPECT_EQ(devices.size(), 50u) << "the 8 x 8 font's 50 rows";
    auto rates = Lines(ReadText(run.directory / "rates.txt"));
    std::vector<std::string> want = {"", "Select playing frequency (in Hz)", ""};
    // Nine rates in steps of 2000: [A] is 6000, [B] 8000, and so on to [I], 22000.
    for (int i = 0; i < 9; i++) {
        want.push_back(std::string(" [") + char('A' + i) + "]  " + std::to_string(6000 + 2000 * i));
    }
    // The question follows directly below the twelve devices, which end at row 15: three heading
    // rows and nine rates fill rows 16 to 27.
    EXPECT_EQ(std::vector<std::string>(rates.begin() + 16, rates.begin() + 28), want);
}

// After the rate question the program leaves text mode: a capture then is a PNG.
bool LeftTheDialog(const test::RunResult& run) { return std::filesystem::exists(run.directory / "after.png"); }

TEST(SoundDialog, KeysAreTakenByTheirUpperCasedCharacterAndOthersIgnored) {
    // Each case's "capture text" shows whether the rate question came; "after" whether the dialog ended.
    struct Case {
        const char* what;
        // Keys without a character count by their scan code, read as one: on a PC keyboard F7 is
        // 41h, the letter A, and cursor up is 48h, the letter H.
        std::vector<std::string> keys;
        bool rateAsked;
        // Needs a valid answer to both questions, or L, which skips the second.
        bool leaves;
    } cases[] = {
        {"lower case c", {"2 tap c", "4 capture text"}, true, false},
        {"F7 is the character A", {"2 tap f7", "4 capture text"}, true, false},
        {"cursor up is H", {"2 tap up", "4 capture text"}, true, false},
        {"M, digits, Enter and Escape",
         {"2 tap m", "4 tap 5", "6 tap enter", "8 tap esc", "10 capture text"},
         false,
         false},
        {"L: no rate question", {"2 tap l"}, false, true},
        {"rate J is ignored, I taken", {"2 tap a", "4 tap j", "6 capture text", "8 tap i"}, true, true},
        {"cursor up takes a rate", {"2 tap a", "4 capture text", "4 tap up"}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> script = c.keys;
        // The same capture line serves both outcomes: it writes after.png once the program is in
        // graphics mode, and no PNG while the dialog is still waiting.
        script.push_back("40 capture after");
        // A dialog that still waits would never end by itself; the limit of 50 leaves room for the
        // capture at 40.
        auto run = RunAirbrawl(script, {}, std::nullopt, 50);
        EXPECT_EQ(LeftTheDialog(run), c.leaves) << c.what;
        // The L case takes no text capture, so there is no text.txt to look into.
        if (c.leaves && !c.rateAsked) continue;
        std::string text = ReadText(run.directory / "text.txt");
        EXPECT_NE(text.find("Select output device:"), std::string::npos) << c.what;
        // Compared with the flag in both directions, so a question that appears when it should not
        // fails as well.
        EXPECT_EQ(text.find("Select playing frequency") != std::string::npos, c.rateAsked) << c.what;
    }
}

TEST(Shutdown, F10ZoomsOutOneStepAFrameWipesAndEndsInTextModeWithCodeZero) {
    std::vector<std::string> script = {"1 tap l", "800 tap f10"};
    // Thirty frames are more than the zoom needs, since the eleven steps from 1 to 12 take one
    // frame each. The F10 line stands before the capture of frame 800.
    for (int f = 800; f < 830; f++) script.push_back(std::to_string(f) + " capture z" + std::to_string(f));
    auto run = RunAirbrawl(script, {}, std::nullopt, 2000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<int> heights;
    for (int f = 800; f < 830; f++) {
        auto path = run.directory / ("z" + std::to_string(f) + ".png");
        // Frames after text mode returns have no PNG, so the first gap ends the series.
        if (!std::filesystem::exists(path)) break;
        int h = std::stoi(test::ReadCapture(path).text["cell-height"]);
        // Repeats are folded into one entry, so the check is on the order of heights and on none
        // being skipped, not on how long each is held.
        if (heights.empty() || heights.back() != h) heights.push_back(h);
    }
    EXPECT_EQ(heights, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Shutdown, AfterF10TheProgramExitsZeroWithNothingMoreOnStandardOutput) {
    auto run = RunAirbrawl({"1 tap l", "800 tap f10"}, {}, std::nullopt, 2000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Standard output is where the missing-file messages go, so a clean run must leave it empty.
    EXPECT_EQ(run.out, "") << "nothing on standard output after the first mode set";
}

TEST(CommandLine, HelpVersionAndBadOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* inErr;
    } cases[] = {
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--scale", "0"}, 2, "--scale takes"},
        {{"--max-frames", "x"}, 2, "--max-frames takes"},
        {{"--data"}, 2, "--data needs a value"},
        {{"--stats"}, 2, "--stats needs a value"},
        {{"--headless", "--stats", "stats.txt"}, 2, "no meaning with --headless"},
        {{"--stats", "/nonexistent/stats.txt"}, 2, "cannot write the stats file /nonexistent/stats.txt"},
    };
    for (const Case& c : cases) {
        std::string command = std::string(AIRBRAWL_BINARY);
        // Arguments are joined without quotes and the shell splits them again, so none of them may
        // hold spaces or characters special to the shell.
        for (const auto& a : c.arguments) command += " " + a;
        command += " >/dev/null 2>/tmp/airbrawl-cl-err.txt";
        int status = std::system(command.c_str());
        // system() returns a wait status, not the exit code itself; WEXITSTATUS takes the code out
        // of it.
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << command;
        // Looks for a part of the message only, so the rest of its wording may change.
        EXPECT_NE(ReadText("/tmp/airbrawl-cl-err.txt").find(c.inErr), std::string::npos) << command;
    }
}

// The stats file is written at exit; what would stop it then stops the run before it starts,
// and the check writes nothing, least of all through a link.
TEST(CommandLine, AStatsFileThatCouldNotBeWrittenIsRefusedAtStart) {
    // The --version run is made only for the directory that comes with it.
    const std::filesystem::path directory = RunAirbrawl({}, {"--version"}).directory;
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the program starts.
    std::ofstream(directory / "victim.txt") << "mine\n";
    std::filesystem::create_symlink("victim.txt", directory / "link.txt");
    // The target does not exist. A check that tried to open the file for writing would create it
    // through the link, which the last checks of this test would notice.
    std::filesystem::create_symlink("absent.txt", directory / "dangling.txt");
    std::filesystem::create_directory(directory / "folder");
    struct Case {
        const char* name;
        const char* why;
    } cases[] = {
        {"link.txt", "it is a link, which is never written through"},
        {"dangling.txt", "it is a link, which is never written through"},
        {"folder", "it is a directory"},
    };
    for (const Case& c : cases) {
        // Running inside the directory lets the bare names serve as paths, so the messages hold no
        // temporary path and can be compared whole. Should a name be accepted, --max-frames 1 ends
        // the run soon, with a code other than 2.
        std::string command = "cd '" + directory.string() + "' && '" + AIRBRAWL_BINARY +
                              "' --no-config --max-frames 1 --stats " + c.name + " >/dev/null 2>err.txt";
        int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
        EXPECT_EQ(ReadText(directory / "err.txt"),
                  std::string("airbrawl: cannot write the stats file ") + c.name + ": " + c.why + "\n");
    }
    // The refusal alone is not enough: the linked file must keep its text, the missing target must
    // stay missing and the folder must stay empty.
    EXPECT_EQ(ReadText(directory / "victim.txt"), "mine\n");
    EXPECT_FALSE(std::filesystem::exists(directory / "absent.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(directory / "folder"));
}

TEST(CommandLine, ABadScriptIsRefusedBeforeAnythingRuns) {
    auto run = RunAirbrawl({"1 tap l", "2 fly away"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("line 2: unknown verb \"fly\""), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
    // A headless run has no controllers: a script that plugs one in would fly no one there.
    auto padded = RunAirbrawl({"1 tap l", "5 pad 1 attach", "9 pad 1 button 0 1"});
    // The script is well formed, so this is refused for what it asks of a headless run, not for
    // its spelling.
    EXPECT_EQ(padded.exitCode, 2);
    EXPECT_NE(padded.err.find("line 2: pad plugs in a controller, and only a window has controllers"),
              std::string::npos)
        << padded.err;
    struct Case {
        const char* script;
        const char* inErr;
    } cases[] = {
        {"no-such-script.txt", "no-such-script.txt: cannot be read (No such file or directory)"},
        {".", ".: a directory, not a script"},
    };
    for (const Case& c : cases) {
        // A path that cannot be read and one that is a directory are told apart in the message but
        // share code 2 with a script that has a wrong line.
        auto bad = RunAirbrawl({}, {"--script", c.script});
        EXPECT_EQ(bad.exitCode, 2) << c.script;
        EXPECT_NE(bad.err.find(c.inErr), std::string::npos) << bad.err;
    }
}

TEST(CommandLine, AScreenshotNamedWithItsExtensionKeepsTheName) {
    // Both requests fall on frame 1: one name gets the extension added, the other already has it
    // and must not get it twice.
    auto run = RunAirbrawl({"1 screenshot plain", "1 screenshot named.png"}, {}, std::nullopt, 5);
    EXPECT_TRUE(std::filesystem::exists(run.directory / "plain.png"));
    EXPECT_TRUE(std::filesystem::exists(run.directory / "named.png"));
    EXPECT_FALSE(std::filesystem::exists(run.directory / "named.png.png"));
}

TEST(CommandLine, WithoutDataTheCurrentDirectoryComesBeforeTheExecutables) {
    auto fromExecutable = RunAirbrawl({"1 capture dialog"}, {}, std::filesystem::path(), 5);
    // Code 3 is the frame limit, reached only after the data files have loaded; a missing one
    // would have ended the run with 10 or more.
    EXPECT_EQ(fromExecutable.exitCode, 3) << "the files beside the built program were found";
    EXPECT_TRUE(std::filesystem::exists(fromExecutable.directory / "dialog.txt"));

    // A run directory holding only the first file is searched first, and so fails on the second.
    auto probe = RunAirbrawl({}, {"--version"});
    // One file is enough to tell the two places apart: had the search begun beside the executable,
    // the complete set there would have loaded and the run would have ended with 3.
    std::filesystem::copy_file(std::filesystem::path(AIRBRAWL_DATA_DIR) / "airbrawl.000",
                               probe.directory / "airbrawl.000");
    std::string command =
        "cd '" + probe.directory.string() + "' && '" + AIRBRAWL_BINARY + "' --headless --max-frames 5 >out.txt";
    int status = std::system(command.c_str());
    // 10 plus the one file that was found, so the program stayed with the current directory
    // instead of taking the second file from elsewhere.
    EXPECT_EQ(WEXITSTATUS(status), 11);
    EXPECT_EQ(ReadText(probe.directory / "out.txt"),
              "\xc3\x96\xc3\xb6y\xc3\xb6y\xc3\xb6y\xc3\xb6y\xc3\xb6! \xc3\x96y!\n");
}

TEST(CommandLine, MaxFramesStopsWithCodeThreeAndALine) {
    // L leads past the dialog, but no key ends the program, so only the limit can stop it.
    auto run = RunAirbrawl({"1 tap l"}, {}, std::nullopt, 100);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("100 frames"), std::string::npos);
}

// Two lists of script lines merged, each line in place by its frame.
std::vector<std::string> InFrameOrder(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    // stoull reads the leading frame number and stops at the space, so 1000 sorts after 700, which
    // comparing the text would reverse. It throws on a line that does not begin with a number. A
    // stable sort keeps lines of one frame in their order, those of the first list before those of
    // the second.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return std::stoull(a) < std::stoull(b); });
    return lines;
}

TEST(Determinism, TheSameScriptGivesTheSameCapturesAndARecordingReplaysThem) {
    // The dialog is answered with a real device and rate instead of "No sound", so the comparison
    // covers a run with sound chosen. The later keys fall between the captures: a before them all,
    // b after F2 and the first F4, c after the rest.
    std::vector<std::string> input = {"1 tap a", "3 tap c", "700 tap f2", "720 tap f4", "740 tap f4", "760 tap f3"};
    std::vector<std::string> captures = {"650 capture a", "730 capture b", "800 capture c"};
    std::vector<std::string> script = InFrameOrder(input, captures);
    auto first = RunAirbrawl(script, {"--record", "rec.txt"}, std::nullopt, 900);
    // Runs without --record, so equal pictures also show that recording does not change what is
    // drawn.
    auto second = RunAirbrawl(script, {}, std::nullopt, 900);
    EXPECT_EQ(first.exitCode, second.exitCode);

    // The recording, with the capture lines merged in frame order, replays the session.
    std::vector<std::string> recorded = Lines(ReadText(first.directory / "rec.txt"));
    // Without this an empty recording would still make a valid script of captures alone, and the
    // failure would show up only later as a difference in pictures.
    ASSERT_FALSE(recorded.empty());
    std::vector<std::string> replay = InFrameOrder(recorded, captures);
    auto third = RunAirbrawl(replay, {}, std::nullopt, 900);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        auto bytes = test::ReadBytes(first.directory / name);
        // Missing or empty captures would compare equal to each other and let the test pass with
        // nothing compared.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, test::ReadBytes(second.directory / name)) << name;
        EXPECT_EQ(bytes, test::ReadBytes(third.directory / name)) << name;
    }
    // Equal runs prove little if the keys have no effect; a menu that changed shows that the input
    // reached the program.
    EXPECT_NE(test::ReadBytes(first.directory / "a.png"), test::ReadBytes(first.directory / "c.png"))
        << "F2, F3 and F4 changed the menu";
}

}  // namespace
