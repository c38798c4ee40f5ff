// The real window under Xvfb: keys typed into it reach the game, closing it
// ends the program with exit code 0, and what it shows is its screenshot.
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    for (int i = 0; i < 100 && !fs::exists(directory / "dialog.txt"); i++) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(directory / "dialog.txt")) << "the dialog never showed";

    Xdotool({"windowfocus", "--sync", std::to_string(id)});
    Xdotool({"key", "--window", std::to_string(id), "l"});
    for (int i = 0; i < 300 && !fs::exists(directory / "answered.png") && !fs::exists(directory / "answered.txt");
         i++) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(fs::exists(directory / "answered.png")) << "the dialog did not take the key typed into the window";
    Xdotool({"key", "--window", std::to_string(id), "F12"});
    for (int i = 0; i < 100 && !fs::exists(directory / "airbrawl-1.png"); i++) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(directory / "airbrawl-1.png")) << "F12 wrote no screenshot";

    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// The sound dialog reads F7 to F9 as A to C, in the window as headless: F9 chooses the
// third device and F7 the first rate, and both are recorded. Once the dialog is answered
// F7 is the window's volume key again, which the game never sees.
TEST_F(RealWindow, F9AndF7AnswerTheSoundDialogThenF7IsTheVolumeAgain) {
    std::ofstream(directory / "watch.txt") << "1 capture dialog\n400 capture answered\n";
    Spawn({"--no-config", "--script", "watch.txt", "--record", "rec.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("dialog.txt", 5s)) << "the dialog never showed";
    Key(id, "key", "F9");
    Key(id, "key", "F7");
    EXPECT_TRUE(WaitForFile("answered.png", 20s)) << "the dialog did not take F9 and F7";
    EXPECT_EQ(Title(id).find("Volume"), std::string::npos) << "the volume moved at the dialog: " << Title(id);
    Key(id, "key", "F7");
    EXPECT_NE(TitleWith(id, "Volume 90%").find("Volume 90%"), std::string::npos) << Title(id);
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);

    std::string recording = test::ReadText(directory / "rec.txt");
    std::map<std::string, int> presses;
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string frame, verb, key;
        if (words >> frame >> verb >> key && verb == "down") presses[key]++;
    }
    EXPECT_EQ(presses, (std::map<std::string, int>{{"f7", 1}, {"f9", 1}})) << recording;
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
    EXPECT_EQ(test::FirstRecordedEvent(recording), "1 down g") << recording;
    std::string last = test::LastRecordedEvent(recording);
    EXPECT_EQ(last.substr(last.find(' ') + 1), "close") << recording;
}

// SDL's disk driver writes what the device is given: the WAV's own samples at the volume.
TEST_F(RealWindow, WavWritesTheMusicTheWindowPlaysAndTheDeviceHearsItAtTheVolume) {
    WriteMusicScript(directory, "900 close\n");
    std::vector<std::string> arguments = kMusicInTheWindow;
    arguments.insert(arguments.end(), {"--volume", "50"});
    std::string deviceFile = "SDL_DISKAUDIOFILE=" + (directory / "device.raw").string();
    Spawn(arguments, {"SDL_AUDIODRIVER=disk", deviceFile});
    EXPECT_EQ(WaitForExit(60s), 0) << test::ReadText(directory / "stderr.txt");
    ExpectCompleteOutputs(directory);

    test::Wav wav = test::ReadWav(directory / "music.wav");
    std::vector<uint8_t> bytes = test::ReadBytes(directory / "device.raw");
    std::vector<int16_t> device(bytes.size() / 2);
    std::memcpy(device.data(), bytes.data(), device.size() * 2);
    size_t both = std::min(device.size(), wav.samples.size());
    ASSERT_GT(both, 22000u) << "a second of music reached the device";
    size_t differing = 0;
    for (size_t i = 0; i < both; i++) differing += device[i] != wav.samples[i] * 50 / 100;
    EXPECT_EQ(differing, 0u) << "of " << both << " samples, the device's at half the WAV's";
}

TEST_F(RealWindow, AStopSignalOrALostDisplayCompletesTheWavAndTheRecording) {
    struct Case {
        const char* what;
        int exitCode;
        const char* inErr;
        bool paused;
    } cases[] = {{"SIGTERM", 128 + SIGTERM, "stopped by signal 15", false},
                 {"SIGTERM while paused", 128 + SIGTERM, "stopped by signal 15", true},
                 {"the display lost", 4, "the display went away", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMusicScript(directory);
        Spawn(kMusicInTheWindow);
        ASSERT_TRUE(WaitForFile("playing.png", 30s)) << "the music never started";
        std::this_thread::sleep_for(1500ms);
        if (c.paused) {
            Key(FindWindow(), "key", "Pause");
            std::this_thread::sleep_for(500ms);
        }
        if (c.exitCode == 4) {
            xvfb.reset();
        } else {
            game.Signal(SIGTERM);
        }
        EXPECT_EQ(WaitForExit(30s), c.exitCode);
        std::string err = test::ReadText(directory / "stderr.txt");
        EXPECT_NE(err.find(c.inErr), std::string::npos) << err;
        ExpectCompleteOutputs(directory);
        fs::remove(directory / "playing.png");
    }
}

// A FIFO in the title music's place once froze the window in open(): now the music is
// silent, the menu comes, and the close button ends the game.
TEST_F(RealWindow, AFifoForTheTitleMusicLeavesTheWindowPlayingAndClosable) {
    fs::path data = directory / "data";
    fs::create_directory(data);
    for (const char* name :
         {"airbrawl.000", "airbrawl.001", "airbrawl.002", "airbrawl.003", "airbrawl.004", "airbrawl.006"}) {
        fs::create_symlink(fs::path(AIRBRAWL_DATA_DIR) / name, data / name);
    }
    ASSERT_EQ(mkfifo((data / "airbrawl.005").c_str(), 0600), 0);
    std::ofstream(directory / "fifo.txt") << "1 tap g\n3 tap i\n700 capture menu\n";
    Spawn({"--no-config", "--data", data.string(), "--script", "fifo.txt"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForFile("menu.png", 30s)) << "the game stopped before its menu";
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
    std::string err = test::ReadText(directory / "stderr.txt");
    EXPECT_NE(err.find("airbrawl.005: not a regular file"), std::string::npos) << err;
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
    Xdotool({"key", "--window", std::to_string(id), "F12"});
    EXPECT_TRUE(WaitForFile("airbrawl-2.png", 10s)) << "F12 wrote no screenshot";
    EXPECT_FALSE(fs::exists(directory / "elsewhere.png")) << "written through the link";
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// The screenshot's pixels as RGB, in a grab's form.
test::Grab ReadRgbPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    test::Grab grab;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return grab;
    image.format = PNG_FORMAT_RGB;
    grab.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grab.rgb.data(), 0, nullptr)) return {};
    grab.width = static_cast<int>(image.width);
    grab.height = static_cast<int>(image.height);
    return grab;
}

// The share of pixels two pictures of one size have alike.
double Alike(const test::Grab& a, const test::Grab& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) same += std::memcmp(&a.rgb[i], &b.rgb[i], 3) == 0;
    return static_cast<double>(same) / static_cast<double>(a.rgb.size() / 3);
}

// The canvas a photograph of the window shows, at 4:3 in its middle, sampled to `like`'s size.
test::Grab CanvasOf(const test::Grab& photo, const test::Grab& like) {
    double aspect = static_cast<double>(like.width) / like.height;
    double width = std::min<double>(photo.width, photo.height * aspect), height = width / aspect;
    double left = (photo.width - width) / 2, top = (photo.height - height) / 2;
    test::Grab canvas{like.width, like.height, {}};
    for (int y = 0; y < like.height; y++) {
        for (int x = 0; x < like.width; x++) {
            const uint8_t* rgb = photo.at(static_cast<int>(left + (x + 0.5) * width / like.width),
                                          static_cast<int>(top + (y + 0.5) * height / like.height));
            canvas.rgb.insert(canvas.rgb.end(), rgb, rgb + 3);
        }
    }
    return canvas;
}

// The test's X server has no window manager to answer a request for full screen: the window
// fills the screen itself, with the whole picture scaled, from --fullscreen and from F11, and
// F11 gives back the window of its size showing the whole picture.
TEST_F(RealWindow, FullScreenWithoutAWindowManagerShowsTheWholePictureAndComesBackWhole) {
    std::ofstream(directory / "watch.txt") << "1 tap l\n760 capture menu\n";
    Spawn({"--no-config", "--script", "watch.txt", "--scale", "2", "--fullscreen"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("menu.png", 20s)) << "the menu never showed";
    Xdotool({"key", "--window", std::to_string(id), "F12"});
    ASSERT_TRUE(WaitForFile("airbrawl-1.png", 5s)) << "F12 wrote no screenshot";
    std::this_thread::sleep_for(300ms);  // written whole
    test::Grab screenshot = ReadRgbPng(directory / "airbrawl-1.png");
    ASSERT_EQ(screenshot.width, 672);
    struct Step {
        const char* name;
        bool pressF11;
        int width, height;
    } steps[] = {{"--fullscreen", false, 1280, 1024}, {"F11 back", true, 672, 499}, {"F11 again", true, 1280, 1024}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.pressF11) Xdotool({"key", "--window", std::to_string(id), "F11"});
        test::Grab photo;
        for (int i = 0; i < 50; i++) {  // the window takes its size, then its picture
            std::this_thread::sleep_for(100ms);
            photo = test::GrabWindow(display, id);
            if (photo.width == step.width && Alike(CanvasOf(photo, screenshot), screenshot) >= 0.9) break;
        }
        EXPECT_EQ(photo.width, step.width);
        EXPECT_EQ(photo.height, step.height);
        EXPECT_GE(Alike(CanvasOf(photo, screenshot), screenshot), 0.9);
    }
    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// At scale 2 the window is the screenshot's size, 672 x 499, and shows what F12
// writes: the picture each presenter path built from the changes alone. Through
// the surface every pixel is the screenshot's; a renderer's own sampling may put
// a row or column boundary one pixel off.
TEST_F(RealWindow, ShowsWhatItsScreenshotShows) {
    // The title's zoom is over by frame 700; the menu then stands still.
    std::ofstream(directory / "watch.txt") << "1 tap l\n760 capture menu\n";
    Spawn({"--no-config", "--script", "watch.txt", "--scale", "2"});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("menu.png", 20s)) << "the menu never showed";
    std::this_thread::sleep_for(300ms);
    test::Grab shown = test::GrabWindow(display, id);
    Xdotool({"key", "--window", std::to_string(id), "F12"});
    ASSERT_TRUE(WaitForFile("airbrawl-1.png", 5s)) << "F12 wrote no screenshot";
    std::this_thread::sleep_for(200ms);  // written whole
    test::Grab screenshot = ReadRgbPng(directory / "airbrawl-1.png");
    ASSERT_EQ(shown.width, screenshot.width);
    ASSERT_EQ(shown.height, screenshot.height);
    bool surface = test::RendererArguments() != std::vector<std::string>{"--renderer", "gpu"};
    EXPECT_GE(Alike(shown, screenshot), surface ? 1.0 : 0.9);

    ASSERT_TRUE(test::SendClose(display, id));
    EXPECT_EQ(WaitForExit(20s), 0);
}

// SDL falls back to drivers that show nothing; without a display the program must say so and end.
TEST(NoDisplay, WithoutADisplayTheWindowHostEndsWithCodeFourAndSaysWhy) {
    struct Case {
        const char* environment;
        int exitCode;
        const char* why;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 4, "(no display: set DISPLAY"},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=", 4, "(no display: set DISPLAY"},
        {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:7731", 4, "(the display :7731 did not answer"},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 3, ""},  // asked for by name: it runs
    };
    fs::path directory = fs::temp_directory_path() / ("airbrawl-nodisplay-" + std::to_string(getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "s.txt") << "1 tap l\n";
    for (const Case& c : cases) {
        // The key test's window waits for a key: only where nobody could press one must it not open.
        for (const char* run : {"--script s.txt --max-frames 20", "--key-test"}) {
            if (c.exitCode != 4 && std::string(run) == "--key-test") continue;
            SCOPED_TRACE(std::string(c.environment) + " " + run);
            std::string command = "cd '" + directory.string() +
                                  "' && ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " + c.environment +
                                  " timeout 60 '" + AIRBRAWL_BINARY + "' --data '" + AIRBRAWL_DATA_DIR + "' " + run +
                                  " 2>err.txt >/dev/null";
            int status = test::Shell(command);
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
            std::ifstream in(directory / "err.txt");
            std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (c.exitCode == 4) {
                EXPECT_NE(err.find(std::string("airbrawl: cannot open a window ") + c.why), std::string::npos) << err;
            }
        }
    }
    fs::remove_all(directory);
}

// --stats: the frames the machine ran, those shown and presented, and wall time no shorter than they take.
TEST_F(RealWindow, TheStatsFileCountsTheFramesAndTheirRealTime) {
    constexpr int kCloseFrame = 210;
    std::ofstream(directory / "close.txt") << "1 tap l\n" << kCloseFrame << " close\n";
    Spawn({"--no-config", "--script", "close.txt", "--scale", "1", "--stats", "stats.txt"});
    ASSERT_EQ(WaitForExit(20s), 0);
    std::map<std::string, double> stats;
    std::ifstream in(directory / "stats.txt");
    std::string name;
    for (double value; in >> name >> value;) stats[name] = value;
    EXPECT_EQ(stats["retrace_starts"], kCloseFrame + 1) << "frames 0 to the close";
    EXPECT_GT(stats["shown"], kCloseFrame - 70) << "the window opens at the first mode set";
    EXPECT_LE(stats["shown"], stats["retrace_starts"]);
    EXPECT_GE(stats["presents"], 2) << "the dialog and the intro card at least";
    EXPECT_GE(stats["seconds"], (kCloseFrame - 1) / 70.086) << "the window keeps to the wall clock";
    for (const char* key : {"largest_gap_ms", "largest_gap_frame", "audio_blocks", "underruns"}) {
        EXPECT_TRUE(stats.count(key)) << key;
    }
    std::string text = test::ReadText(directory / "stats.txt");
    EXPECT_NE(text.find("\npresenter "), std::string::npos) << "complete, to its last line: " << text;
    EXPECT_EQ(text.back(), '\n') << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 3)
        << "the script, stderr.txt and the stats: no temporary file left";
}

// A link put in the stats file's place during the run is not written through at exit, and the
// exit code says the file failed, as a failed WAV's does.
TEST_F(RealWindow, AStatsFileThatCannotBeWrittenAtExitFailsTheRun) {
    std::ofstream(directory / "close.txt") << "1 capture dialog\n140 close\n";
    std::ofstream(directory / "victim.txt") << "mine\n";
    Spawn({"--no-config", "--script", "close.txt", "--scale", "1", "--stats", "stats.txt"});
    for (int i = 0; i < 100 && !fs::exists(directory / "dialog.txt"); i++) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(directory / "dialog.txt")) << "the run never started";
    fs::create_symlink("victim.txt", directory / "stats.txt");
    EXPECT_EQ(WaitForExit(20s), 6);
    EXPECT_NE(test::ReadText(directory / "stderr.txt")
                  .find("airbrawl: at exit, cannot write stats.txt: it is a link, which is never written through\n"),
              std::string::npos)
        << test::ReadText(directory / "stderr.txt");
    EXPECT_EQ(test::ReadText(directory / "victim.txt"), "mine\n");
}

}  // namespace

// Pure white in the bottom right corner of the window, where a replay's time is shown.
int WhiteInTheCorner(const test::Grab& grab) {
    int white = 0;
    for (int y = grab.height * 9 / 10; y < grab.height; y++) {
        for (int x = grab.width * 2 / 3; x < grab.width; x++) {
            const uint8_t* rgb = grab.at(x, y);
            white += rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
        }
    }
    return white;
}

// A window run keeps its replay under $XDG_DATA_HOME; played back in the window it gives the run's
// captures again, with the time played over the picture and never in its captures.
TEST_F(RealWindow, KeepsItsReplayUnderXdgDataHomeAndPlaysItBackWithTheTimeShown) {
    std::ofstream(directory / "run.txt") << "1 tap l\n150 capture a\n280 capture b\n300 close\n";
    const std::string dataHome = "XDG_DATA_HOME=" + (directory / "data").string();
    Spawn({"--no-config", "--script", "run.txt"}, {dataHome});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("a.png", 30s));
    int whiteInTheRun = WhiteInTheCorner(test::GrabWindow(display, id));
    ASSERT_EQ(WaitForExit(30s), 0) << test::ReadText(directory / "stderr.txt");
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(directory / "data" / "airbrawl" / "replays")) {
        replays.push_back(entry.path());
    }
    ASSERT_EQ(replays.size(), 1u);

    fs::create_directories(directory / "played");
    Spawn({"--no-config", "--script", "run.txt", "--capture-dir", "played", "--replay", replays[0].string()},
          {dataHome});
    id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("played/a.png", 30s));
    EXPECT_GT(WhiteInTheCorner(test::GrabWindow(display, id)), whiteInTheRun + 20) << "no time shown";
    ASSERT_EQ(WaitForExit(30s), 0) << test::ReadText(directory / "stderr.txt");
    EXPECT_NE(test::ReadText(directory / "stderr.txt").find("played whole: 300 frames (0:04)"), std::string::npos)
        << test::ReadText(directory / "stderr.txt");
    for (const char* name : {"a.png", "b.png"}) {
        EXPECT_EQ(test::ReadBytes(directory / "played" / name), test::ReadBytes(directory / name)) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "data" / "airbrawl" / "replays"), {}), 1)
        << "a playback keeps no replay of its own";
}

// Page Down and Page Up step a replay played back in the window 10 s (701 frames) forward and
// back; the script's frames count the frames shown, so its captures after each step show the
// frames the straight playback shows there, 701 frames on and then none.
TEST_F(RealWindow, PageDownAndPageUpStepAReplayTenSecondsForwardAndBack) {
    test::RunResult recorded = test::RunAirbrawl(
        {"1 tap l", "701 tap f1", "850 down up", "900 capture b", "1000 up up", "1050 tap rshift", "1101 capture a"},
        {"--replay-dir", "kept"}, std::nullopt, 1150);
    ASSERT_EQ(recorded.exitCode, 3) << recorded.err;
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(recorded.directory / "kept")) replays.push_back(entry.path());
    ASSERT_EQ(replays.size(), 1u);

    std::ofstream(directory / "steps.txt") << "100 capture early\n400 capture a\n900 capture b\n";
    Spawn({"--no-config", "--script", "steps.txt", "--replay", replays[0].string()});
    unsigned long id = FindWindow();
    ASSERT_NE(id, 0u) << "no window appeared";
    ASSERT_TRUE(WaitForFile("early.png", 30s));
    Key(id, "key", "Next");  // Page Down: frame 802 or so comes next, 400 shows 1101
    ASSERT_TRUE(WaitForFile("a.png", 30s));
    Key(id, "key", "Prior");  // Page Up: back by as much, 900 shows 900
    ASSERT_EQ(WaitForExit(40s), 0) << test::ReadText(directory / "stderr.txt");
    EXPECT_NE(
        test::ReadText(directory / "stderr.txt").find("played whole: 1150 frames (0:16), 17 machine hashes matched"),
        std::string::npos)
        << test::ReadText(directory / "stderr.txt");
    for (const char* name : {"a.png", "b.png"}) {
        std::vector<uint8_t> straight = test::ReadBytes(recorded.directory / name);
        ASSERT_FALSE(straight.empty()) << name;
        EXPECT_EQ(test::ReadBytes(directory / name), straight) << name;
    }
}
