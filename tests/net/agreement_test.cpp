// What the two sides compare: every part of the machine the players see and
// steer moves the frame's hash, and every byte of the data files moves theirs.
#include "net/agreement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
