// The music end to end: airbrawl --headless --wav, read back against the
// modules as the player renders them alone. The file's sample n is the
// machine's time n / rate, so frames and samples line up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "music/sound_capture.h"
#include "pc/machine.h"
#include "support/run_airbrawl.h"
#include "support/wav_file.h"

namespace {

using test::ReadWav;
using test::Wav;

// The WAV's name is relative, so it lands in run.directory, where the tests read it. A wrong exit
// code is reported but does not stop the caller, which still goes on to read the file.
test::RunResult RunWithWav(const std::vector<std::string>& script) {
    test::RunResult run = test::RunAirbrawl(script, {"--wav", "music.wav"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
}

struct FormatCase {
    const char* deviceKey;
    const char* rateKey;
    int channels;
    int rate;
};

TEST(MusicWav, EachDeviceGivesItsChannelsAndRate) {
    // For devices a to h the rate key counts up from 6000 Hz in steps of 2000: c is 6000 + 2 *
    // 2000 = 10000, i is 22000. Devices i, j and k are tried with three different rate keys and
    // must stay at 7000.
    const FormatCase cases[] = {
        {"a", "c", 1, 10000}, {"b", "b", 1, 8000},  {"c", "d", 1, 12000}, {"d", "a", 1, 6000},
        {"e", "i", 2, 22000}, {"f", "e", 1, 14000}, {"g", "f", 1, 16000}, {"h", "a", 2, 6000},
        {"i", "i", 1, 7000},  {"j", "a", 1, 7000},  {"k", "e", 1, 7000},
    };
    for (const FormatCase& c : cases) {
        // F10 at frame 800 leaves about 155 frames, some two seconds, after the zoom's end near
        // frame 645 for the title to be heard.
        test::RunResult run =
            RunWithWav({std::string("1 tap ") + c.deviceKey, std::string("3 tap ") + c.rateKey, "800 down f10"});
        Wav wav = ReadWav(run.directory / "music.wav");
        EXPECT_EQ(wav.channels, c.channels) << "device key " << c.deviceKey;
        EXPECT_EQ(wav.rate, c.rate) << "device key " << c.deviceKey;
        EXPECT_GT(test::Loudness(wav.samples), 100) << "device key " << c.deviceKey << ": the title played a while";
    }
}

TEST(MusicWav, NoSoundGivesAFileWithNoSamples) {
    test::RunResult run = RunWithWav({"1 tap l", "900 tap f1", "1500 tap esc", "2200 down f10"});
    Wav wav = ReadWav(run.directory / "music.wav");
    EXPECT_EQ(wav.channels, 1);
    EXPECT_TRUE(wav.samples.empty());
}

// The game's timeline on the D/A on LPT1 at 6000 Hz.
class MusicTimeline : public test::PlayerTest {
protected:
    // These must agree with the keys b and a in Script(), as the references are rendered with them
    // and compared sample for sample.
    static constexpr uint8_t kConverter = 1;
    static constexpr int kRate = 6000;
    static constexpr uint64_t kDuelKey = 900, kEscapeKey = 1500, kExitKey = 2200;
    // The menu's zoom ends near these frames; captures around them tell exactly.
    static constexpr uint64_t kFirstZoomNear = 645, kSecondZoomNear = 1626, kZoomWindow = 15;

    static std::vector<std::string> Script() {
        std::vector<std::pair<uint64_t, std::string>> events = {
            {1, "tap b"}, {3, "tap a"}, {kDuelKey, "tap f1"}, {kEscapeKey, "tap esc"}, {kExitKey, "down f10"}};
        for (uint64_t near : {kFirstZoomNear, kSecondZoomNear}) {
            for (uint64_t f = near - kZoomWindow; f <= near + kZoomWindow; f++) {
                events.push_back({f, "capture zoom" + std::to_string(f)});
            }
        }
        // The captures were appended after all the keys, so the events are put in frame order
        // here: frames 630 to 660 go between the taps at 3 and 900.
        std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string> lines;
        for (auto& [frame, verb] : events) lines.push_back(std::to_string(frame) + " " + verb);
        return lines;
    }
    // The frame in which the zoom set its last cell height, from the captures around `near`.
    static uint64_t ZoomEnd(const test::RunResult& run, uint64_t near) {
        // Starts one past the window's first capture, so that f - 1 was captured too. If frame 645
        // shows height 2 and 646 shows 1, the step was made during 645, and 645 is returned.
        for (uint64_t f = near - kZoomWindow + 1; f <= near + kZoomWindow; f++) {
            auto height = [&](uint64_t g) {
                return test::ReadCapture(run.directory / ("zoom" + std::to_string(g) + ".png")).text["cell-height"];
            };
            if (height(f) == "1" && height(f - 1) == "2") return f - 1;
        }
        ADD_FAILURE() << "the zoom did not end near frame " << near;
        return 0;
    }
    // A frame lasts about 14.27 ms, so at 6000 Hz it spans some 85 samples. Multiplying before
    // dividing keeps the fraction of a second; the result is rounded down.
    static size_t SampleAt(uint64_t frame) {
        return static_cast<size_t>(pc::FrameStartNanoseconds(frame) * kRate / 1000000000ULL);
    }
    // `seconds` of a module from its start, as the player renders it alone.
    std::vector<int16_t> Reference(const char* module, double seconds) {
        // The fixture's one player renders both modules in turn, so whatever the last call left
        // playing is stopped before the next module starts.
        StopModule();
        FullVolume();
        EXPECT_EQ(Start(module), kModulePlaying);
        return Pull(seconds);
    }
};

// Where in [from, to] the wav takes up `reference` from its first sample; npos: nowhere.
size_t FindStart(const std::vector<int16_t>& wav, const std::vector<int16_t>& reference, size_t from, size_t to) {
    // Half a second at 6000 Hz. `reference` must hold at least this many samples, since std::equal
    // reads that far without checking.
    const size_t kProbe = 3000;
    for (size_t at = from; at <= to && at + kProbe <= wav.size(); at++) {
        if (std::equal(reference.begin(), reference.begin() + kProbe, wav.begin() + at)) return at;
    }
    return std::string::npos;
}

// How long the wav keeps to `reference` from `at`.
size_t MatchLength(const std::vector<int16_t>& wav, size_t at, const std::vector<int16_t>& reference) {
    size_t n = 0;
    while (at + n < wav.size() && n < reference.size() && wav[at + n] == reference[n]) n++;
    return n;
}

bool SilentBetween(const std::vector<int16_t>& wav, size_t from, size_t to) {
    // Both ends are cut to the WAV's length, so a range past its end counts as silent. `from` must
    // not exceed `to`; the callers ensure it by searching for `to` from `from` onwards.
    return std::all_of(wav.begin() + std::min(from, wav.size()), wav.begin() + std::min(to, wav.size()),
                       [](int16_t s) { return s == 0; });
}

// Every half second of the module is heard.
void ExpectSoundsThroughout(const std::vector<int16_t>& samples, const char* what) {
    // Half a second at the timeline's 6000 Hz; a shorter rest at the end is not checked. A loud
    // first half second also means that FindStart's probe cannot match mere silence.
    const size_t half = 3000;
    for (size_t at = 0; at + half <= samples.size(); at += half) {
        EXPECT_GT(test::Loudness({samples.begin() + at, samples.begin() + at + half}), 300) << what << " at " << at;
    }
}

TEST_F(MusicTimeline, TitleFromTheZoomsEndDuelThroughTheDuelTitleAgainThenNothing) {
    test::RunResult run = RunWithWav(Script());
    Wav wav = ReadWav(run.directory / "music.wav");
    ASSERT_EQ(wav.channels, 1);
    ASSERT_EQ(wav.rate, kRate);
    Prepare(kConverter, kRate);
    // Twelve seconds outlast each stretch compared: the longest, the duel from F1 at 900 to Esc at
    // 1500, is under nine. A match therefore ends where the WAV changes, not where the reference
    // runs out.
    std::vector<int16_t> title = Reference(test::kTitleModule, 12);
    std::vector<int16_t> duel = Reference(test::kDuelModule, 12);
    ExpectSoundsThroughout(title, "title");
    ExpectSoundsThroughout(duel, "duel");
    ASSERT_NE(title, duel) << "the two modules tell apart";
    const std::vector<int16_t>& heard = wav.samples;

    uint64_t firstZoom = ZoomEnd(run, kFirstZoomNear);
    size_t titleStart = FindStart(heard, title, 0, SampleAt(kDuelKey));
    ASSERT_NE(titleStart, std::string::npos) << "the title module from its start";
    EXPECT_GE(titleStart, SampleAt(firstZoom)) << "not before the zoom's last step";
    EXPECT_LE(titleStart, SampleAt(firstZoom + 1)) << "in the frame the zoom ends";
    EXPECT_TRUE(SilentBetween(heard, 0, titleStart));
    // The first sample that departs from the reference. The next search and the silence check both
    // begin here, so no sample between the two modules goes unchecked.
    size_t titleEnd = titleStart + MatchLength(heard, titleStart, title);
    EXPECT_GE(titleEnd, SampleAt(kDuelKey)) << "the title plays on until F1";

    // The 150 frames allow the duel a little over two seconds to start its music after F1.
    size_t duelStart = FindStart(heard, duel, titleEnd, SampleAt(kDuelKey + 150));
    ASSERT_NE(duelStart, std::string::npos) << "the duel module from its start, soon after F1";
    EXPECT_TRUE(SilentBetween(heard, titleEnd, duelStart));
    size_t duelEnd = duelStart + MatchLength(heard, duelStart, duel);
    EXPECT_GE(duelEnd, SampleAt(kEscapeKey)) << "the duel module plays until the duel ends";

    uint64_t secondZoom = ZoomEnd(run, kSecondZoomNear);
    size_t againStart = FindStart(heard, title, duelEnd, SampleAt(kExitKey));
    ASSERT_NE(againStart, std::string::npos) << "the title again from its start";
    EXPECT_TRUE(SilentBetween(heard, duelEnd, againStart));
    EXPECT_GE(againStart, SampleAt(secondZoom));
    EXPECT_LE(againStart, SampleAt(secondZoom + 1));
    size_t againEnd = againStart + MatchLength(heard, againStart, title);
    EXPECT_GE(againEnd, SampleAt(kExitKey)) << "until F10";
    // The lower bound alone would pass if the title went on playing after F10; two frames, about
    // 170 samples, are allowed for it to stop.
    EXPECT_LE(againEnd, SampleAt(kExitKey + 2)) << "and no further";
    EXPECT_TRUE(SilentBetween(heard, againEnd, heard.size())) << "nothing after F10";
    EXPECT_GE(heard.size(), SampleAt(kExitKey + 12)) << "the file runs on to the zoom-out's end";
}

}  // namespace
