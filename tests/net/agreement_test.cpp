// The data check both sides make before play: what it reads of each file is what
// the game can load of it, streamed, so a huge file costs a block, not the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/files.h"
#include "music/module_player.h"
#include "net/agreement.h"

namespace {

namespace fs = std::filesystem;

static_assert(net::kMostHashedFileBytes >= kDosMemoryForModules && net::kMostHashedFileBytes >= kBattlefieldSetBytes &&
                  net::kMostHashedFileBytes >= kSpriteSheetBytes,
              "the check must read at least what the game loads of each file");

class DataAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("airbrawl-agreement-" + std::to_string(getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        for (int i = 0; i < 7; i++) fs::copy_file(fs::path(AIRBRAWL_DATA_DIR) / File(i).filename(), File(i));
    }
    void TearDown() override { fs::remove_all(directory); }
    fs::path File(int i) const { return directory / ("airbrawl.00" + std::to_string(i)); }
    // Writes `byte` at `offset` of the file, making it that long at least.
    void Poke(int i, uint64_t offset, char byte) {
        std::fstream file(File(i), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        file.put(byte);
    }
    fs::path directory;
};

TEST_F(DataAgreement, WhatTheGameLoadsCountsAndWhatLiesPastItDoesNot) {
    std::optional<uint64_t> built = net::HashDataFiles(directory);
    ASSERT_TRUE(built);
    Poke(3, 10, '\x7f');
    std::optional<uint64_t> changed = net::HashDataFiles(directory);
    ASSERT_TRUE(changed);
    EXPECT_NE(*changed, *built) << "a changed byte of the font went unseen";

    // A 3 GiB sparse module, as an edited copy might leave: it is hashed in a block at a
    // time, its length counts, and what lies past the most the game loads does not.
    constexpr uint64_t kHuge = 3ULL << 30;
    ASSERT_EQ(::truncate(File(5).c_str(), static_cast<off_t>(kHuge)), 0);
    std::optional<uint64_t> huge = net::HashDataFiles(directory);
    ASSERT_TRUE(huge);
    EXPECT_NE(*huge, *changed);
    Poke(5, kHuge - 1, 'x');
    EXPECT_EQ(net::HashDataFiles(directory), huge) << "a byte the game never loads was read";
    Poke(5, net::kMostHashedFileBytes - 1, 'x');
    EXPECT_NE(net::HashDataFiles(directory), huge) << "a byte the game loads went unseen";
}

TEST_F(DataAgreement, AFifoOrAMissingFileIsNoAgreement) {
    fs::remove(File(6));
    EXPECT_FALSE(net::HashDataFiles(directory));
    ASSERT_EQ(::mkfifo(File(6).c_str(), 0600), 0);
    EXPECT_FALSE(net::HashDataFiles(directory)) << "a FIFO in a data file's place";
}

}  // namespace
