// The game's two modules, as built and as compiled afresh: players read them and
// they play a minute of sound or more before they loop.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music.h"

namespace {

// Compiles each score in memory and looks at the result from three sides: against the built file,
// byte by byte against the MOD layout, and through two player libraries. MusicModule compiles the
// score in SetUp, so the tests share no module and can run in any order. The layout test walks the
// file as a player would, from the order table to the patterns to the sample data behind them. The
// libxmp test also measures loudness second by second.
constexpr int kMixRate = 44100;        // rate the players render at
constexpr double kMinSeconds = 60.0;   // music before the order list loops
constexpr double kSilenceRms = 400.0;  // a second below this RMS (16-bit, about -38 dB) counts as silent
constexpr size_t kOrderTable = 952;    // offset of the order table
constexpr size_t kPatterns = 1084;     // offset of the first pattern
constexpr size_t kPatternBytes = 1024;

struct Theme {
    const char* score;
    const char* dataFile;
};

const Theme kThemes[] = {{"title.txt", "airbrawl.005"}, {"duel.txt", "airbrawl.006"}};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Theme's namespace;
// failures then name the score instead of dumping the struct's bytes.
void PrintTo(const Theme& theme, std::ostream* out) { *out << theme.score; }

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class MusicModule : public testing::TestWithParam<Theme> {
protected:
    void SetUp() override {
        std::filesystem::path score = std::filesystem::path(AIRBRAWL_SOURCE_DIR) / "assets/music" / GetParam().score;
        std::string error;
        // A failed assertion in SetUp keeps the test body from running, so the tests can count on
        // a compiled module.
        ASSERT_TRUE(mkdata::CompileModule(score, mod, error)) << error;
    }
    std::vector<uint8_t> mod;
};

TEST_P(MusicModule, BuiltFileMatchesAFreshCompile) {
    std::vector<uint8_t> built = ReadFile(std::filesystem::path(AIRBRAWL_DATA_DIR) / GetParam().dataFile);
    ASSERT_FALSE(built.empty()) << GetParam().dataFile << " was not built";
    EXPECT_TRUE(built == mod) << GetParam().dataFile << " differs from a fresh compile of " << GetParam().score;
}

TEST_P(MusicModule, HeaderKeepsTheTrackerRules) {
    ASSERT_GT(mod.size(), kPatterns);
    EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");
    EXPECT_EQ(mod[951], 127);
    int songLength = mod[950];
    ASSERT_GE(songLength, 1);
    int patterns = 0;
    for (int i = 0; i < 128; i++) {
        if (i >= songLength) {
            EXPECT_EQ(mod[kOrderTable + i], 0) << "order " << i;
        }
        // The file does not store its pattern count; it is the highest order entry plus one, so
        // orders 0, 1, 0 mean two patterns. The entries past the song length are zero and cannot
        // raise it.
        patterns = std::max(patterns, mod[kOrderTable + i] + 1);
    }

    size_t sampleData = kPatterns + patterns * kPatternBytes, sampleBytes = 0;
    for (int s = 0; s < 31; s++) {
        const uint8_t* h = &mod[20 + s * 30];
        // Length, loop start and loop length are big-endian and count 16-bit words, so a loop
        // length of 32 is 64 bytes.
        int words = h[22] << 8 | h[23], start = h[26] << 8 | h[27], loop = h[28] << 8 | h[29];
        EXPECT_GE(loop, 1) << "sample " << s + 1;
        EXPECT_LE(h[25], 64) << "sample " << s + 1;
        if (words > 0 && loop > 1) {
            EXPECT_LE(start + loop, words) << "sample " << s + 1;
        }
        // A loop length of 1 marks a sample that does not loop. Players may go on repeating its
        // first word, so those two bytes must be zero for it to end in silence.
        if (words > 0 && loop == 1) {
            EXPECT_EQ(mod[sampleData + sampleBytes], 0) << "sample " << s + 1;
            EXPECT_EQ(mod[sampleData + sampleBytes + 1], 0) << "sample " << s + 1;
        }
        // Moves on to the next sample's data, so this has to come after the checks that use
        // sampleBytes as the current offset.
        sampleBytes += words * 2;
    }
    // The sample data must end exactly at the end of the file, with nothing missing or left over.
    EXPECT_EQ(mod.size(), sampleData + sampleBytes);

    // The first row played sets both speed (F below 0x20) and tempo (F from 0x20).
    size_t firstRow = kPatterns + mod[kOrderTable] * kPatternBytes;
    bool speed = false, tempo = false;
    for (int c = 0; c < 4; c++) {
        const uint8_t* cell = &mod[firstRow + c * 4];
        // The low nibble of the third byte is the effect and the fourth byte its parameter. F with
        // 06 sets speed 6, F with 8C sets tempo 140, and F with 00 counts as neither.
        if ((cell[2] & 0x0F) != 0xF || cell[3] == 0) continue;
        if (cell[3] < 0x20) {
            speed = true;
        } else {
            tempo = true;
        }
    }
    EXPECT_TRUE(speed);
    EXPECT_TRUE(tempo);
}

// Renders until the song first loops; each whole second must carry sound.
TEST_P(MusicModule, LibxmpPlaysAMinuteWithoutSilenceBeforeLooping) {
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, mod.data(), static_cast<long>(mod.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->chn, 4);
    ASSERT_EQ(xmp_start_player(ctx, kMixRate, 0), 0);

    std::vector<double> secondRms;
    double sum = 0;
    long frames = 0;
    xmp_frame_info frame;
    while (xmp_play_frame(ctx) == 0) {
        xmp_get_frame_info(ctx, &frame);
        // Leaves before the frame's samples are added, so sound from the repeat is not counted.
        if (frame.loop_count > 0) break;
        const int16_t* pcm = static_cast<const int16_t*>(frame.buffer);
        // buffer_size is in bytes, and format 0 gives 16-bit stereo, so half of it is the number
        // of values and each step takes a left and right pair.
        for (int i = 0; i + 1 < frame.buffer_size / 2; i += 2) {
            sum += (double(pcm[i]) * pcm[i] + double(pcm[i + 1]) * pcm[i + 1]) / 2;
            // Seconds do not line up with player frames, which are far shorter (882 sample pairs
            // at tempo 125), so the sum carries over from one to the next. A last part shorter
            // than a second is dropped.
            if (++frames == kMixRate) {
                secondRms.push_back(std::sqrt(sum / frames));
                sum = 0;
                frames = 0;
            }
        }
        // Ends the test after ten minutes of sound, as a song that does not loop would otherwise
        // keep this running forever.
        ASSERT_LT(secondRms.size(), 600u) << "the song never loops";
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);

    EXPECT_GE(secondRms.size(), static_cast<size_t>(kMinSeconds));
    for (size_t s = 0; s < secondRms.size(); s++) EXPECT_GT(secondRms[s], kSilenceRms) << "second " << s;
}

TEST_P(MusicModule, LibopenmptReadsAMinuteOfMusic) {
    int error = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(mod.data(), mod.size(), nullptr, nullptr, nullptr,
                                                                nullptr, &error, &message, nullptr);
    ASSERT_NE(module, nullptr) << (message ? message : "");
    EXPECT_EQ(openmpt_module_get_num_channels(module), 4);
    EXPECT_GE(openmpt_module_get_duration_seconds(module), kMinSeconds);
    openmpt_module_destroy(module);
    // The library allocates the message, so it has to be released with the library's own function.
    if (message) openmpt_free_string(message);
}

INSTANTIATE_TEST_SUITE_P(Themes, MusicModule, testing::ValuesIn(kThemes),
                         [](const testing::TestParamInfo<Theme>& info) {
                             // Test names may hold letters, digits and underscores, so the dot is
                             // replaced: airbrawl.005 becomes airbrawl_005.
                             return std::string(info.param.dataFile).substr(0, 8) + "_" +
                                    std::string(info.param.dataFile).substr(9);
                         });

}  // namespace
