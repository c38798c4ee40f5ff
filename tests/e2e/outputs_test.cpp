// The files a run writes, end to end: an output that cannot be written is
// refused before the first frame, one that fails later ends the run, none is
// ever left half-written or written through a link, a stop signal completes
// them, and a headless run always ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pc/machine.h"
#include "support/child_process.h"
#include "support/run_airbrawl.h"
#include "support/wav_file.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Soundblaster at 22000 Hz, so that the WAV fills quickly.
const std::vector<std::string> kMusic = {"1 tap g", "3 tap i"};

// Sorted because a directory is listed in no set order, and a test compares the whole list.
// Subdirectories are listed by name but not entered.
std::vector<std::string> FilesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An output is written under its name plus ".part-" and a suffix until it is complete, as
// music.wav.part-... is in the stop signal test. A name with that mark after the run is an
// unfinished output left behind.
bool HasPartFile(const fs::path& directory) {
    for (const std::string& name : FilesIn(directory)) {
        if (name.find(".part-") != std::string::npos) return true;
    }
    return false;
}

// The run's own directory, made before the run so that a test can set things up in it.
struct Prepared {
    // The --version run is made only for the directory it returns; its exit code is not looked at.
    // RunIn then works in that directory, as often as a test likes.
    fs::path directory = test::RunAirbrawl({}, {"--version"}).directory;
};

// airbrawl headless in `directory` with `script`, after `shell` (limits, traps); waits for it.
test::RunResult RunIn(const fs::path& directory, const std::vector<std::string>& script,
                      const std::vector<std::string>& arguments, const std::string& shell = "") {
    {
        // The inner block closes the stream, so the script is wholly on disk before the program
        // opens it.
        std::ofstream out(directory / "script.txt");
        for (const std::string& line : script) out << line << '\n';
    }
    // The cd makes relative names in the arguments resolve inside `directory`. `shell` goes
    // straight before the program's path, so text given there must end with a semicolon. Paths and
    // arguments stand in single quotes and must contain none themselves.
    std::string command = "cd '" + directory.string() + "' && " + shell + " '" + AIRBRAWL_BINARY +
                          "' --headless --script script.txt --data '" + AIRBRAWL_DATA_DIR + "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " >stdout.txt 2>stderr.txt";
    test::RunResult run;
    int status = std::system(("(" + command + ")").c_str());
    // WEXITSTATUS means something only after a normal exit; any other end is reported as -1, which
    // no test expects.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::ReadText(directory / "stdout.txt");
    run.err = test::ReadText(directory / "stderr.txt");
    run.directory = directory;
    return run;
}

TEST(Outputs, AnOutputThatCannotBeWrittenIsRefusedBeforeTheFirstFrame) {
    Prepared place;
    fs::create_directory(place.directory / "a-directory");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before any run sees it.
    std::ofstream(place.directory / "a-file") << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string inErr;
    } cases[] = {
        {{"--capture-dir", "missing"}, "--capture-dir missing: no such directory"},
        {{"--capture-dir", "a-file"}, "--capture-dir a-file: not a directory"},
        {{"--wav", "missing/music.wav"}, "cannot write missing/music.wav: its directory does not exist"},
        {{"--wav", "a-directory"}, "cannot write a-directory: it is a directory"},
        {{"--wav", "/dev/full"}, "cannot write /dev/full: it is not a regular file"},
        {{"--record", "missing/rec.txt"}, "cannot write missing/rec.txt: its directory does not exist"},
        {{"--record", "a-directory"}, "cannot write a-directory: it is a directory"},
        {{"--record", "/dev/full"}, "cannot write /dev/full: it is not a regular file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Should a case wrongly be accepted, the run still ends after five frames, and the capture
        // in frame 1 would leave the dialog.txt looked for below.
        arguments.insert(arguments.end(), {"--max-frames", "5"});
        test::RunResult run = RunIn(place.directory, {"1 capture dialog"}, arguments);
        EXPECT_EQ(run.exitCode, 2) << c.inErr;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "nothing ran: " << c.inErr;
        EXPECT_FALSE(fs::exists(place.directory / "dialog.txt")) << c.inErr;
    }
    EXPECT_FALSE(HasPartFile(place.directory));
}

// Two outputs, or an output and the script being read, on one file would overwrite each
// other: refused before the first frame, naming both, and the script left as it was.
TEST(Outputs, OutputsThatWouldOverwriteEachOtherAreRefusedNamingBoth) {
    Prepared place;
    fs::create_directory(place.directory / "shots");
    // Each line matters to a case: the capture writes dialog.txt and the screenshot shot.png, both
    // names the outputs below collide with, and the close ends the run that is accepted.
    const std::vector<std::string> script = {"1 capture dialog", "2 screenshot shot", "3 close"};
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--record", "out", "--wav", "./out"}, "--record out and --wav ./out are one file"},
        {{"--record", "script.txt"}, "--script script.txt and --record script.txt are one file"},
        {{"--wav", "dialog.txt"}, "--wav dialog.txt and capture dialog (script line 1) are one file"},
        {{"--capture-dir", "shots", "--record", "shots/../shots/shot.png"},
         "--record shots/../shots/shot.png and screenshot shot (script line 2) are one file"},
    };
    // Some cases spell one file in two ways, such as out and ./out, so comparing the names as text
    // would not find the clash.
    for (const Case& c : cases) {
        test::RunResult run = RunIn(place.directory, script, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.err;
        EXPECT_EQ(run.err, "airbrawl: " + c.err + "; give each its own\n");
        // RunIn writes the script afresh before each run, so this shows what the run just made did
        // to it, not an earlier one.
        EXPECT_EQ(test::ReadText(place.directory / "script.txt"), "1 capture dialog\n2 screenshot shot\n3 close\n");
        EXPECT_EQ(FilesIn(place.directory),
                  (std::vector<std::string>{"script.txt", "shots", "stderr.txt", "stdout.txt"}));
    }
    // The same script with separate outputs must run, which shows that the refusals came from the
    // shared names and not from the script.
    test::RunResult apart = RunIn(place.directory, script, {"--record", "out", "--wav", "music.wav"});
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
}

// A file-size limit fails writes as a full disk does (with SIGXFSZ ignored, write() says EFBIG).
TEST(Outputs, AWriteThatFailsMidRunEndsItWithCodeSixAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::vector<std::string> arguments;
        const char* file;
    } cases[] = {
        {"the WAV", kMusic, {"--wav", "music.wav"}, "music.wav"},
        {"a screenshot", {"1 screenshot shot"}, {}, "shot.png"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so a file left by one cannot be taken for another's.
        Prepared place;
        std::vector<std::string> arguments = c.arguments;
        // 3000 frames are about 43 seconds of game time, at 22000 Hz far more music than the size
        // limit lets through.
        arguments.insert(arguments.end(), {"--max-frames", "3000"});
        // An ignored signal stays ignored in a program the shell starts. Without the trap, SIGXFSZ
        // would kill the game at the limit before it could report the error and remove its file.
        // The limit is in blocks, so 4 is only a few kilobytes.
        test::RunResult run = RunIn(place.directory, c.script, arguments, "trap '' XFSZ; ulimit -f 4;");
        EXPECT_EQ(run.exitCode, 6) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(c.file) + ": File too large"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(place.directory / c.file)) << c.what;
        EXPECT_FALSE(HasPartFile(place.directory)) << c.what;
    }
}

TEST(Outputs, ACaptureReplacesARegularFileButNeverWritesThroughALink) {
    Prepared place;
    fs::path target = place.directory / "target.txt";
    std::ofstream(target) << "mine";
    std::ofstream(place.directory / "old.txt") << "an older capture";
    fs::create_symlink(target, place.directory / "linked.txt");
    // A link to a file that does not exist is a case of its own: opening it for writing in the
    // usual way would create the target.
    fs::create_symlink("nowhere.txt", place.directory / "dangling.txt");
    // The first capture succeeds and the second ends the run, so one run shows both that a regular
    // file is replaced and that it stays when a later output fails.
    test::RunResult run = RunIn(place.directory, {"1 capture old", "2 capture linked"}, {"--max-frames", "20"});
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_NE(run.err.find("cannot write ./linked.txt: it is a link, which is never written through"),
              std::string::npos)
        << run.err;
    EXPECT_NE(test::ReadText(place.directory / "old.txt").find("Select output device"), std::string::npos);
    EXPECT_EQ(test::ReadText(target), "mine");
    run = RunIn(place.directory, {"1 capture dangling"}, {"--max-frames", "20"});
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_FALSE(fs::exists(place.directory / "nowhere.txt")) << "the link's target was made";
    EXPECT_FALSE(HasPartFile(place.directory));
}

// A headless run killed mid-way: the WAV's header counts its samples and the recording ends with the stop.
TEST(Outputs, AStopSignalCompletesTheWavAndTheRecording) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Prepared place;
        {
            std::ofstream out(place.directory / "script.txt");
            for (const std::string& line : kMusic) out << line << '\n';
        }
        // RunIn waits for the program to end, so the game is started as a child process that can
        // be signalled while it runs. The huge frame limit leaves the ending to the signal.
        test::ChildProcess game({AIRBRAWL_BINARY, "--headless", "--data", AIRBRAWL_DATA_DIR, "--script", "script.txt",
                                 "--max-frames", "100000000", "--wav", "music.wav", "--record", "rec.txt"},
                                {.directory = place.directory, .err = "stderr.txt"});
        ASSERT_TRUE(game.started()) << game.startError();
        // Until the music has been written a while: the temporary WAV beside its name grows.
        auto grown = [&] {
            for (const auto& entry : fs::directory_iterator(place.directory)) {
                // rfind from position 0 asks whether the name begins with this text. The size
                // makes sure that the signal arrives in the middle of writing, not before the
                // first samples.
                if (entry.path().filename().string().rfind("music.wav.part-", 0) == 0 && entry.file_size() > 200000) {
                    return true;
                }
            }
            return false;
        };
        // Waits at most 600 * 50 ms = 30 seconds. The check after it reports a timeout, but the
        // game is still signalled and waited for.
        for (int i = 0; i < 600 && !grown(); i++) std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(grown());
        game.Signal(signal);
        test::ExitStatus status = game.Wait();
        EXPECT_EQ(status.signal, 0) << "it exited";
        // The usual shell code for a stop by signal, returned here by the program itself: 130 for
        // SIGINT (2) and 143 for SIGTERM (15).
        EXPECT_EQ(status.code, 128 + signal) << test::ReadText(place.directory / "stderr.txt");
        test::Wav wav = test::ReadWav(place.directory / "music.wav");
        EXPECT_EQ(wav.rate, 22000);
        EXPECT_GT(wav.samples.size(), 100000u);
        std::string recording = test::ReadText(place.directory / "rec.txt");
        EXPECT_EQ(test::FirstRecordedEvent(recording), "1 down g") << recording;
        std::string last = test::LastRecordedEvent(recording);
        // The frame number before the space is dropped, as it depends on when the signal arrived.
        EXPECT_EQ(last.substr(last.find(' ') + 1), "close") << recording;
        EXPECT_FALSE(HasPartFile(place.directory));
    }
}

TEST(HeadlessEnd, AScriptPastItsLastLineEndsTenMinutesOfGameTimeLaterWithCodeThree) {
    Prepared place;
    // No --max-frames is given, so the game's own guard has to end the run. The tap at frame 3 is
    // released at frame 4, which is why the message names 4 as the last event.
    test::RunResult run = RunIn(place.directory, kMusic, {"--wav", "music.wav"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("stopped ten minutes of game time after the script's last event (frame 4)"),
              std::string::npos)
        << run.err;
    // The music runs to the retrace start of the guard's frame: 600 s of frames after the tap's release.
    constexpr uint64_t kGuardFrame = 4 + 42052;
    test::Wav wav = test::ReadWav(place.directory / "music.wav");
    EXPECT_EQ(wav.samples.size(), pc::FrameStartNanoseconds(kGuardFrame) * 22000 / 1000000000ULL);
    // These two pin down 42052: it is the first frame to start at 600 seconds or later, as 42051
    // still starts before. If the frame timing changes, they show that the constant needs a new
    // value.
    EXPECT_GE(pc::FrameStartNanoseconds(kGuardFrame - 4), 600ULL * 1000000000ULL);
    EXPECT_LT(pc::FrameStartNanoseconds(kGuardFrame - 5), 600ULL * 1000000000ULL);
    // Here F10 ends the program long before the guard is due, so the code is 0 and not 3.
    run = RunIn(place.directory, {"1 tap l", "800 tap f10"}, {});
    EXPECT_EQ(run.exitCode, 0) << "the program's own end comes first";
}

TEST(HeadlessEnd, HeadlessWithNeitherAScriptNorMaxFramesIsABadCommandLine) {
    test::ChildProcess game({AIRBRAWL_BINARY, "--headless"},
                            {.out = "/dev/null", .err = "/tmp/airbrawl-headless-err.txt"});
    // Wait() comes before the message is read, since the error file is complete only once the
    // program has ended.
    EXPECT_EQ(game.Wait().code, 2);
    EXPECT_NE(
        test::ReadText("/tmp/airbrawl-headless-err.txt").find("--headless with neither --script nor --max-frames"),
        std::string::npos);
}

}  // namespace
