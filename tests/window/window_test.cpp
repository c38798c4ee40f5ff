// The real window under Xvfb: keys typed into it reach the game, and closing
// it ends the program with exit code 0.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "support/run_airbrawl.h"
#include "support/wav_file.h"
#include "window/real_window.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::RealWindow;

TEST_F(RealWindow, KeysTypedIntoTheWindowReachTheGameAndClosingItEndsWithCodeZero) {
    // Frame 400 comes 5.7 s in: in mode 13h (a PNG) only if the dialog took the key.
    std::ofstream(directory / "watch.txt") << "1 capture dialog\n400 capture answered\n";
    Spawn({"--no-config", "--script", "watch.txt", "--scale", "2"});
    std::string window = Xdotool("search --sync --onlyvisible --name Airbrawl");
    ASSERT_FALSE(window.empty()) << "no window appeared";
    unsigned long id = std::stoul(window);
    for (int i = 0; i < 100 && !fs::exists(directory / "dialog.txt"); i++) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(directory / "dialog.txt")) << "the dialog never showed";

    Xdotool("windowfocus --sync " + std::to_string(id));
    Xdotool("key --window " + std::to_string(id) + " l");
    for (int i = 0; i < 300 && !fs::exists(directory / "answered.png") && !fs::exists(directory / "answered.txt"); i++)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(directory / "answered.png")) << "the dialog did not take the key typed into the window";
    Xdotool("key --window " + std::to_string(id) + " F12");
    for (int i = 0; i < 100 && !fs::exists(directory / "airbrawl-1.png"); i++) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(directory / "airbrawl-1.png")) << "F12 wrote no screenshot";

    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// Soundblaster at 22000 Hz in the window, the WAV and the recording asked for; the title music
// starts near frame 630.
const std::vector<std::string> kMusicInTheWindow = {"--no-config", "--script", "music.txt", "--wav",
                                                    "music.wav",   "--record", "rec.txt"};

void WriteMusicScript(const fs::path& directory, const std::string& more = "") {
    std::ofstream(directory / "music.txt") << "1 tap g\n3 tap i\n700 capture playing\n" << more;
}

// The WAV holds the music the device was fed; the recording ends as a closed window's does.
void ExpectCompleteOutputs(const fs::path& directory) {
    test::Wav wav = test::ReadWav(directory / "music.wav");
    EXPECT_EQ(wav.rate, 22000);
    double sum = 0;
    for (int16_t sample : wav.samples) sum += std::abs(sample);
    EXPECT_GT(wav.samples.size(), 22000u) << "a second of music at least";
    EXPECT_GT(sum / std::max<size_t>(wav.samples.size(), 1), 50) << "not silence";
    std::string recording = test::ReadText(directory / "rec.txt");
    EXPECT_EQ(recording.rfind("1 down g\n", 0), 0u) << recording;
    ASSERT_GE(recording.size(), 7u);
    EXPECT_EQ(recording.substr(recording.size() - 7), " close\n") << recording;
}

TEST_F(RealWindow, WavWritesTheMusicTheWindowPlays) {
    WriteMusicScript(directory, "900 close\n");
    Spawn(kMusicInTheWindow);
    EXPECT_EQ(WaitForExit(60s), 0) << test::ReadText(directory / "stderr.txt");
    ExpectCompleteOutputs(directory);
}

TEST_F(RealWindow, AStopSignalOrALostDisplayCompletesTheWavAndTheRecording) {
    struct Case {
        const char* what;
        int exitCode;
        const char* inErr;
    } cases[] = {{"SIGTERM", 128 + SIGTERM, "stopped by signal 15"}, {"the display lost", 4, "the display went away"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMusicScript(directory);
        pid_t running = Spawn(kMusicInTheWindow);
        ASSERT_TRUE(WaitForFile("playing.png", 30s)) << "the music never started";
        std::this_thread::sleep_for(1500ms);
        if (c.exitCode == 4)
            xvfb.reset();
        else
            kill(running, SIGTERM);
        EXPECT_EQ(WaitForExit(30s), c.exitCode);
        std::string err = test::ReadText(directory / "stderr.txt");
        EXPECT_NE(err.find(c.inErr), std::string::npos) << err;
        ExpectCompleteOutputs(directory);
        fs::remove(directory / "playing.png");
    }
}

TEST_F(RealWindow, WithoutAnAudioDeviceOneLineSaysSoAndTheGamePlaysOnSilently) {
    std::ofstream(directory / "sound.txt") << "1 tap g\n3 tap a\n700 capture menu\n701 close\n";
    Spawn({"--no-config", "--script", "sound.txt"}, {"SDL_AUDIODRIVER=no-such-driver"});
    EXPECT_EQ(WaitForExit(60s), 0);
    std::string err = test::ReadText(directory / "stderr.txt");
    EXPECT_NE(err.find("airbrawl: no audio device ("), std::string::npos) << err;
    EXPECT_EQ(err.find("no audio device", err.find("no audio device") + 1), std::string::npos) << "said once";
    EXPECT_TRUE(fs::exists(directory / "menu.png")) << "the game went on to its menu";
}

TEST_F(RealWindow, F12CountsADanglingLinkAsTakenAndNeverWritesThroughIt) {
    fs::create_symlink("elsewhere.png", directory / "airbrawl-1.png");
    std::ofstream(directory / "watch.txt") << "1 capture dialog\n";
    Spawn({"--no-config", "--script", "watch.txt", "--scale", "1"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("dialog.txt", 10s));
    Xdotool("key --window " + std::to_string(id) + " F12");
    EXPECT_TRUE(WaitForFile("airbrawl-2.png", 10s)) << "F12 wrote no screenshot";
    EXPECT_FALSE(fs::exists(directory / "elsewhere.png")) << "written through the link";
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// SDL falls back to drivers that show nothing; without a display the program must say so and end.
TEST(NoDisplay, WithoutADisplayTheWindowHostEndsWithCodeFourAndSaysWhy) {
    struct Case {
        const char* environment;
        int exitCode;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 4},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=", 4},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 3},  // asked for by name: it runs
    };
    fs::path directory = fs::temp_directory_path() / ("airbrawl-nodisplay-" + std::to_string(getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "s.txt") << "1 tap l\n";
    for (const Case& c : cases) {
        std::string command = "cd '" + directory.string() + "' && ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " +
                              c.environment + " timeout 60 '" + AIRBRAWL_BINARY + "' --data '" + AIRBRAWL_DATA_DIR +
                              "' --script s.txt --max-frames 20 2>err.txt >/dev/null";
        int status = test::Shell(command);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.environment;
        std::ifstream in(directory / "err.txt");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.exitCode == 4) {
            EXPECT_NE(err.find("airbrawl: cannot open a window (no display"), std::string::npos) << err;
        }
    }
    fs::remove_all(directory);
}

}  // namespace
