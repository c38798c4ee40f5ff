// The music compiler on small scores: what it refuses, and what it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music.h"
#include "music/synth.h"

namespace {

// Feeds short scores to the module compiler and checks either the error it reports or the bytes it
// writes. WriteScore puts the text on disk, Compile turns it into a module, and Word and CellAt
// decode the parts the tests look at. Most scores start with kHeader, whose length is built into
// the expected line numbers, so adding a line there shifts them all. Offsets into the sample data
// also rest on how many patterns the score has.
constexpr size_t kHeaderBytes = 1084;  // title, 31 sample headers, order table and "M.K."
constexpr size_t kSampleHeader0 = 20;  // offset of the first sample header
constexpr size_t kPatternBytes = 1024;

std::filesystem::path WriteScore(const std::string& name, const std::string& text) {
    std::filesystem::path dir = std::filesystem::path(AIRBRAWL_TEST_OUTPUT_DIR) / "music_score";
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / (name + ".txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned. Binary mode keeps the newlines as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Two instruments and a drum sound every case can use; 12 lines.
const std::string kHeader =
    "speed 6\n"
    "instrument 1 bass\n"
    "  wave saw\n"
    "  cycle 64\n"
    "  lowpass 800\n"
    "  decay 50\n"
    "  sustain 50\n"
    "instrument 2 kick\n"
    "  wave sine\n"
    "  freq 150 40 50\n"
    "  decay 100\n"
    "sound k 2 C-2\n";

std::vector<uint8_t> Compile(const std::string& name, const std::string& text) {
    std::vector<uint8_t> mod;
    std::string error;
    // An ASSERT cannot be used here because the function returns a value.
    EXPECT_TRUE(mkdata::CompileModule(WriteScore(name, text), mod, error)) << error;
    return mod;
}

// Words in a module are big-endian: bytes 01 AC give 428.
int Word(const std::vector<uint8_t>& mod, size_t at) { return mod[at] << 8 | mod[at + 1]; }

// One cell of pattern `pattern`, row `row`, channel `channel`.
struct ModCell {
    int sample, period, effect, param;
};

// A row is 4 cells of 4 bytes, so pattern 1, row 8, channel 0 starts at 1084 + 1024 + 128 = 2236.
// The sample number is split over the top halves of bytes 0 and 2, and the period takes the 12
// bits left in bytes 0 and 1. Bytes 01 AC 1F 06 read as sample 1, period 428, effect F, parameter
// 6.
ModCell CellAt(const std::vector<uint8_t>& mod, int pattern, int row, int channel) {
    size_t at = kHeaderBytes + pattern * kPatternBytes + (row * 4 + channel) * 4;
    return {(mod[at] & 0xF0) | (mod[at + 2] >> 4), (mod[at] & 0x0F) << 8 | mod[at + 1], mod[at + 2] & 0x0F,
            mod[at + 3]};
}

struct BrokenScore {
    const char* name;
    std::string text;
    int line;
    const char* reason;
};

TEST(MusicScore, BrokenScoresNameFileAndLine) {
    const std::string one = "track a\n  i1 C-2/64\n";  // a valid track, 2 lines
    const std::vector<BrokenScore> cases = {
        {"unknown_keyword", kHeader + "tune 5\n", 13, "unknown keyword"},
        {"short_track", kHeader + "track a\n  i1 C-2/60\npattern p a - - -\norder p\n", 13, "has 60 rows"},
        {"note_before_instrument", kHeader + "track a\n  C-2/64\n", 14, "before any instrument"},
        {"undefined_instrument", kHeader + "track a\n  i7 C-2/64\n", 14, "instrument 7 is not defined"},
        {"bad_note", kHeader + "track a\n  i1 E#2/64\n", 14, "not a note"},
        {"two_effects", kHeader + "track a\n  i1 C-2+47v20/64\n", 14, "one effect per row"},
        {"open_bracket", kHeader + "track a\n  i1 [C-2/32\n", 14, "never closed"},
        {"bad_repeat", kHeader + "track a\n  i1 [C-2/32]x\n", 14, "]xN"},
        {"undefined_track", kHeader + one + "pattern p a b - -\norder p\n", 15, "track b is not defined"},
        {"transpose_out", kHeader + "track a\n  i1 A-3/64\npattern p a+3 - - -\norder p\n", 15, "out of C-1..B-3"},
        {"unplayed_pattern", kHeader + one + "pattern p a - - -\npattern q - a - -\norder p\n", 16, "never played"},
        {"undefined_pattern", kHeader + one + "pattern p a - - -\norder p r\n", 16, "pattern r is not defined"},
        {"no_order", kHeader + one + "pattern p a - - -\n", 1, "no order"},
        {"unpitched_wave", "instrument 1 lead\n  wave square\n  decay 10\n", 1, "needs a cycle or a freq"},
        {"held_noise", "instrument 1 hiss\n  wave noise\n  sustain 50\n", 1, "cannot carry noise"},
        {"odd_loop", "instrument 1 buzz\n  wave saw\n  cycle 33\n  sustain 50\n", 1, "even number"},
        {"bad_setting", "instrument 1 buzz\n  wave saw\n  cycle 8000\n", 3, "cycle needs"},
        {"sound_without_instrument", "sound k 4 C-2\n", 1, "names no defined instrument"},
        {"long_title", "title This title is far too long\n", 1, "over 20 letters"},
        {"slow_tempo", "tempo 20\n", 1, "tempo needs"},
        {"no_room_for_speed", kHeader + "track a\n  i1 C-2+47/64\npattern p a a a - \norder p\n", 16,
         "speed and tempo"},
    };
    for (const BrokenScore& c : cases) {
        std::filesystem::path path = WriteScore(c.name, c.text);
        std::vector<uint8_t> mod;
        std::string error;
        EXPECT_FALSE(mkdata::CompileModule(path, mod, error)) << c.name;
        std::string where = path.string() + ":" + std::to_string(c.line) + ": ";
        // Comparing the cut-off start of the message with where prints both texts on a mismatch.
        EXPECT_EQ(error.substr(0, where.size()), where) << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(MusicScore, MissingScoreIsAnError) {
    std::vector<uint8_t> mod;
    std::string error;
    EXPECT_FALSE(mkdata::CompileModule("/nonexistent/score.txt", mod, error));
    EXPECT_EQ(error.rfind("/nonexistent/score.txt:", 0), 0u) << error;
}

TEST(MusicScore, PeriodsFollowTheClassicTable) {
    const int classic[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                             302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    // Note 0 is C-1 and 12 notes halve the period: 856, 428, 214. The tolerance of 1 allows for
    // rounding in the table, where 453 is followed an octave up by 226.
    for (int note = 0; note < 36; note++) EXPECT_NEAR(mkdata::music::NotePeriod(note), classic[note], 1) << note;
}

// Repeats, transposes, sounds, carried arpeggios, silences and the order all land in the right cells.
TEST(MusicScore, TracksBecomeCells) {
    // The line track fills its 64 rows as follows: 0..7 the repeated pair, 8..11 the arpeggio, 12
    // an empty row, 13 a silence, 14..15 volume 20, and 16..63 the drum.
    std::vector<uint8_t> mod = Compile("cells", kHeader +
                                                    "tempo 140\n"
                                                    "track line\n"
                                                    "  i1 [C-2 .]x4 E-2+37/4 . ^ .v20/2 k/48\n"
                                                    "track low\n"
                                                    "  i1 C-1/64\n"
                                                    "pattern first line low - -\n"
                                                    "pattern second - line+12 - -\n"
                                                    "order second first second\n");
    ASSERT_EQ(mod.size() % 2, 0u);
    EXPECT_EQ(mod[950], 3);    // song length
    EXPECT_EQ(mod[951], 127);  // restart byte
    // Patterns are numbered in the order they are first played, not declared: second comes first
    // and gets 0, though first stands above it in the score.
    EXPECT_EQ(std::vector<int>(mod.begin() + 952, mod.begin() + 955), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");

    // Pattern 0 is "second": the line an octave up on channel 1, speed and tempo in free slots.
    ModCell c = CellAt(mod, 0, 0, 0);
    EXPECT_EQ(c.effect, 0xF);
    EXPECT_EQ(c.param, 6);
    c = CellAt(mod, 0, 0, 1);
    // C-2 raised by 12 is C-3, with period 214.
    EXPECT_EQ(c.period, 214);
    EXPECT_EQ(c.sample, 1);
    EXPECT_EQ(c.effect, 0xF);
    EXPECT_EQ(c.param, 140);
    EXPECT_EQ(CellAt(mod, 0, 6, 1).period, 214);

    // Pattern 1 is "first".
    EXPECT_EQ(CellAt(mod, 1, 0, 0).period, 428);
    EXPECT_EQ(CellAt(mod, 1, 1, 0).period, 0);
    for (int row = 8; row < 12; row++) {
        ModCell arp = CellAt(mod, 1, row, 0);
        EXPECT_EQ(arp.effect, 0x0) << row;
        EXPECT_EQ(arp.param, 0x37) << row;
        // The note is struck on row 8 alone; the rows after it repeat the effect with period 0,
        // which keeps the chord going without starting the sample again.
        EXPECT_EQ(arp.period, row == 8 ? mkdata::music::NotePeriod(16) : 0) << row;  // E-2
    }
    EXPECT_EQ(CellAt(mod, 1, 12, 0).param, 0);  // '.' after the arpeggio: the chord is over
    c = CellAt(mod, 1, 13, 0);
    // A silence is written as effect C, set volume, with parameter 0.
    EXPECT_EQ(c.effect, 0xC);
    EXPECT_EQ(c.param, 0);
    c = CellAt(mod, 1, 14, 0);
    EXPECT_EQ(c.effect, 0xC);
    EXPECT_EQ(c.param, 20);
    EXPECT_EQ(c.period, 0);
    EXPECT_EQ(CellAt(mod, 1, 15, 0).effect, 0);  // a volume is set once, not carried
    c = CellAt(mod, 1, 16, 0);
    EXPECT_EQ(c.sample, 2);
    // The sound k stands for instrument 2 at C-2, so it sets both sample and period.
    EXPECT_EQ(c.period, 428);
    EXPECT_EQ(CellAt(mod, 1, 0, 1).period, 856);
    EXPECT_EQ(CellAt(mod, 1, 0, 2).period, 0);
}

// A one-shot sample rests on two zero bytes; a held one loops whole periods of a settled wave.
TEST(MusicScore, SamplesLoopOrRest) {
    std::vector<uint8_t> mod = Compile("samples", kHeader + "track a\n  i1 C-2/32 k/32\npattern p a - - -\norder p\n");
    size_t bass = kSampleHeader0, kick = kSampleHeader0 + 30, unused = kSampleHeader0 + 60;
    EXPECT_EQ(std::string(mod.begin() + bass, mod.begin() + bass + 4), "bass");
    EXPECT_EQ(mod[bass + 25], 64);  // default volume

    int bassWords = Word(mod, bass + 22), bassStart = Word(mod, bass + 26), bassLoop = Word(mod, bass + 28);
    // The loop length is in words, so 32 words make the 64 bytes of one cycle.
    EXPECT_EQ(bassLoop * 2, 64);  // one period of a 64-sample cycle
    // The loop has to run to the very end of the sample.
    EXPECT_EQ(bassStart + bassLoop, bassWords);
    // The score has one pattern, so the sample data starts at 1084 + 1024 = 2108.
    size_t bassData = kHeaderBytes + kPatternBytes;
    for (int i = 0; i < 64; i++) {  // the period before the loop matches the loop: the join is seamless
        // Samples are signed bytes; without the cast a step from 1 to -1 would look like one from
        // 1 to 255.
        EXPECT_NEAR(static_cast<int8_t>(mod[bassData + bassStart * 2 + i]),
                    static_cast<int8_t>(mod[bassData + bassStart * 2 - 64 + i]), 1)
            << i;
    }

    int kickWords = Word(mod, kick + 22);
    // The bound is 90 ms, or 745 bytes, against about 828 for the full 100 ms.
    EXPECT_GT(kickWords * 2, 8287 * 90 / 1000);  // 100 ms at C-2's rate, with rounding room
    EXPECT_EQ(Word(mod, kick + 26), 0);
    // Start 0 with length 1 is how a module marks a sample that does not loop.
    EXPECT_EQ(Word(mod, kick + 28), 1);
    // Samples follow each other without gaps, so the kick starts where the bass ends.
    size_t kickData = bassData + bassWords * 2;
    EXPECT_EQ(mod[kickData], 0);
    EXPECT_EQ(mod[kickData + 1], 0);
    // Past the two zero bytes the drum must begin almost at once.
    EXPECT_NE(mod[kickData + 2] | mod[kickData + 3] | mod[kickData + 4], 0);

    EXPECT_EQ(Word(mod, unused + 22), 0);
    // An unused slot has length 0 but still a loop length of 1.
    EXPECT_EQ(Word(mod, unused + 28), 1);
    EXPECT_EQ(mod.size(), kickData + kickWords * 2);
}

}  // namespace
