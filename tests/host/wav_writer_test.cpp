// The WAV writer: a 32-bit size never wraps, and a failed file leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/common/wav_writer.h"
#include "support/run_airbrawl.h"
#include "support/wav_file.h"

namespace fs = std::filesystem;

namespace {

// Takes host::WavWriter through Open, Start, Write and Finish on files in the temporary directory,
// and reads the results back with test::ReadWav. Scratch names the folder after the process id and
// removes an old file of the same name, so a result cannot come from an earlier run.
fs::path Scratch(const std::string& name) {
    fs::path directory = fs::temp_directory_path() / ("airbrawl-wav-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    fs::remove(directory / name);
    return directory / name;
}

TEST(WavWriter, AtItsLimitTheFileIsFinishedWithWholeSampleFramesAndSaysSo) {
    EXPECT_EQ(host::kWavLargestDataBytes + 36, 0xFFFFFFFFull) << "the RIFF size counts 36 header bytes too";
    struct Case {
        int channels;
        uint64_t limit;
        // Samples are two bytes each. In mono 1000 bytes hold 500 frames; in stereo 1002 bytes
        // hold 250 frames of four bytes, and the two bytes over are left unused rather than filled
        // with half a frame.
        size_t keptFrames;
    } cases[] = {{1, 1000, 500}, {2, 1002, 250}};
    for (const Case& c : cases) {
        fs::path path = Scratch("limit.wav");
        host::WavWriter wav(c.limit);
        std::string error;
        ASSERT_TRUE(wav.Open(path, error)) << error;
        wav.Start(8000, c.channels);
        std::vector<int16_t> samples(1000 * c.channels, 7);
        wav.Write(samples.data(), 100);
        EXPECT_TRUE(wav.trouble().empty());
        // Crosses the limit partway: of these 1000 frames, 400 still fit in mono and 150 in
        // stereo.
        wav.Write(samples.data(), 1000);
        EXPECT_NE(wav.trouble().find("a WAV file holds at most 4 GiB"), std::string::npos);
        // Writing past the limit is allowed and adds nothing.
        wav.Write(samples.data(), 100);
        ASSERT_TRUE(wav.Finish(error)) << error;
        test::Wav read = test::ReadWav(path);
        EXPECT_EQ(read.samples.size(), c.keptFrames * c.channels) << c.channels << " channels";
    }
}

TEST(WavWriter, AFileThatWasNeverStartedHoldsNoSamplesAndOneNeverFinishedIsRemoved) {
    fs::path path = Scratch("empty.wav");
    std::string error;
    {
        host::WavWriter wav;
        ASSERT_TRUE(wav.Open(path, error));
        EXPECT_FALSE(fs::exists(path)) << "the name is taken only when the file is complete";
        ASSERT_TRUE(wav.Finish(error));
    }
    EXPECT_TRUE(test::ReadWav(path).samples.empty());
    fs::path abandoned = Scratch("abandoned.wav");
    {
        // The block ends the writer's life without a Finish.
        host::WavWriter wav;
        ASSERT_TRUE(wav.Open(abandoned, error));
    }
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

}  // namespace
