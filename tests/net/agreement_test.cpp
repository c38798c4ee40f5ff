// What the two sides compare: every part of the machine the players see and
// steer moves the frame's hash, and every byte of the data files moves theirs;
// what the check reads of each file is what the game can load of it, streamed,
// so a huge file costs a block, not the file.
#include "net/agreement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/files.h"
#include "music/module_player.h"
#include "pc/vga.h"

namespace {

namespace fs = std::filesystem;

TEST(Agreement, EveryPartOfTheMachineMovesTheHash) {
    struct Case {
        const char* what;
        std::function<void(uint64_t&, pc::Vga&, net::HeldInput&)> change;
    } cases[] = {
        {"the frame", [](uint64_t& frame, pc::Vga&, net::HeldInput&) { frame++; }},
        {"a pixel", [](uint64_t&, pc::Vga& vga, net::HeldInput&) { vga.memory()[63999] ^= 1; }},
        {"a character", [](uint64_t&, pc::Vga& vga, net::HeldInput&) { vga.textMemory()[0] ^= 1; }},
        {"the mode", [](uint64_t&, pc::Vga& vga, net::HeldInput&) { vga.SetMode(pc::kModeColourText80); }},
        {"a colour",
         [](uint64_t&, pc::Vga& vga, net::HeldInput&) {
             vga.Out(0x3C8, 7);
             for (int i = 0; i < 3; i++) vga.Out(0x3C9, 0x15);
         }},
        {"a held key", [](uint64_t&, pc::Vga&, net::HeldInput& held) { held.keyTable[0x48] = 128; }},
        {"the stick", [](uint64_t&, pc::Vga&, net::HeldInput& held) { held.stick.x = 5; }},
        {"a stick button", [](uint64_t&, pc::Vga&, net::HeldInput& held) { held.stick.button2 = true; }},
    };
    auto hash = [](auto change) {
        uint64_t frame = 700;
        pc::Vga vga;
        vga.SetMode(pc::kModeGraphics13h);
        net::HeldInput held;
        held.stick.present = true;
        change(frame, vga, held);
        return net::HashMachine(frame, vga, held);
    };
    uint64_t same = hash([](uint64_t&, pc::Vga&, net::HeldInput&) {});
    EXPECT_EQ(same, hash([](uint64_t&, pc::Vga&, net::HeldInput&) {}));
    for (const Case& c : cases) EXPECT_NE(hash(c.change), same) << c.what;
}

TEST(Agreement, EveryByteOfTheDataFilesMovesTheirHash) {
    fs::path directory = fs::temp_directory_path() / ("airbrawl-agreement-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    auto write = [&](int file, const std::string& bytes) {
        std::ofstream(directory / ("airbrawl.00" + std::to_string(file)), std::ios::binary) << bytes;
    };
    for (int file = 0; file < 7; file++) write(file, "file " + std::to_string(file));
    std::optional<uint64_t> first = net::HashDataFiles(directory);
    ASSERT_TRUE(first);
    EXPECT_EQ(net::HashDataFiles(directory), first);
    write(6, "file 7");
    EXPECT_NE(net::HashDataFiles(directory), first);
    write(6, "file 6");
    write(5, "file 5 ");  // one byte longer
    EXPECT_NE(net::HashDataFiles(directory), first);
    fs::remove(directory / "airbrawl.003");
    EXPECT_FALSE(net::HashDataFiles(directory));
    fs::remove_all(directory);
}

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
