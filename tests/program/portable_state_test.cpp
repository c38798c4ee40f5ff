// Save states that leave the process: every retrace start of a run with the intro, the menu,
// the help and a duel exports; a state put back from its exported bytes goes on to the hashes
// the run itself reached; a state holding an address no other process could follow is
// refused, and so are exported bytes damaged, cut short or of another build.
#include "pc/portable_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/fiber.h"  // AIRBRAWL_ADDRESS_SANITIZER
#include "pc/machine.h"
#include "shell/program.h"
#include "shell/saved_state.h"
#include "support/child_process.h"
#include "support/watched_script_host.h"

namespace {

// The intro card, the menu, two help pages, a duel flown and shot in, Escape and F10.
constexpr const char* kWholeRun =
    "1 tap l\n150 tap enter\n720 tap f5\n780 tap enter\n840 tap enter\n880 tap enter\n960 tap f1\n"
    "1050 down up\n1120 up up\n1200 tap rshift\n1250 down r\n1300 up r\n1400 tap rshift\n1450 tap lshift\n"
    "1600 tap esc\n1700 tap f10\n";
constexpr uint64_t kFrameGuard = 3000;

// A sanitizer build's states stay in their process (pc/portable_state.cpp says why).
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
#define SKIP_IN_SANITIZER_BUILDS() GTEST_SKIP() << "a sanitizer build's save states do not travel"
#else
#define SKIP_IN_SANITIZER_BUILDS() (void)0
#endif

// The program on the script host, stepped by the test: the driver as Run drives it, for a host
// that guesses nothing.
struct SteppedRun {
    explicit SteppedRun(std::span<const pc::StateRegion> regions = SavedProgramState()) {
        pc::SetStackScrubbing(true);  // as online play runs
        std::string error;
        auto script = host::ParseScript(kWholeRun, error);
        EXPECT_TRUE(script) << error;
        session = std::make_unique<host::Session>(host::SessionOptions{*script, ".", kFrameGuard, std::nullopt});
        headless = std::make_unique<test::WatchedScriptHost>(*session);
        headless->quiet = true;
        machine = std::make_unique<pc::Machine>(*headless, AIRBRAWL_DATA_DIR);
        driver = std::make_unique<pc::Driver>(*machine, &RunProgram, regions);
    }
    ~SteppedRun() {
        driver.reset();  // the fiber and the machine go before the host they talk to
        machine.reset();
        pc::SetStackScrubbing(false);
    }
    std::unique_ptr<host::Session> session;
    std::unique_ptr<test::WatchedScriptHost> headless;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::Driver> driver;
};

TEST(PortableState, EveryRetraceStartOfAWholeRunExportsAndImports) {
    SKIP_IN_SANITIZER_BUILDS();
    SteppedRun run;
    auto state = std::make_unique<pc::SaveState>();
    auto back = std::make_unique<pc::SaveState>();
    std::vector<uint8_t> bytes;
    std::string why;
    uint64_t frames = 0;
    std::map<std::string, int> refused;
    size_t deepest = 0, largest = 0;
    for (bool running = run.driver->Start(); running; running = run.driver->LiveFrame()) {
        run.driver->SaveInto(*state);
        pc::ProcessAddresses addresses = pc::AddressesOf(*run.machine, *run.driver);
        if (!pc::ExportState(*state, SavedProgramState(), addresses, bytes, why)) {
            refused[why.substr(0, why.find(" at byte"))]++;
            continue;
        }
        ASSERT_TRUE(pc::ImportState(bytes, SavedProgramState(), addresses, *back, why))
            << "frame " << run.driver->frame() << ": " << why;
        ASSERT_EQ(back->stack.bytes, state->stack.bytes);
        ASSERT_EQ(std::memcmp(back->stack.data, state->stack.data, state->stack.bytes), 0)
            << "frame " << run.driver->frame() << ": the stack came back otherwise";
        ASSERT_EQ(std::memcmp(&back->machine, &state->machine, sizeof state->machine), 0);
        ASSERT_EQ(std::memcmp(back->program, state->program, state->programBytes), 0);
        ASSERT_EQ(back->fiber.stackPointer, state->fiber.stackPointer);
        deepest = std::max(deepest, state->stack.bytes);
        largest = std::max(largest, bytes.size());
        frames++;
    }
    EXPECT_GT(frames, 1600u) << "the run ended early";
    for (auto& [what, count] : refused) ADD_FAILURE() << count << " refused: " << what;
    std::printf("%llu retrace starts exported; the deepest stack %zu bytes, the largest export %zu bytes\n",
                static_cast<unsigned long long>(frames), deepest, largest);
}

// Runs the program to `upTo`, keeping each frame's hash and input, and the state of `exported`.
struct Straight {
    std::map<uint64_t, uint64_t> hashes;
    std::map<uint64_t, pc::HostInput> inputs;
    std::vector<uint8_t> bytes;
};

void RunStraight(SteppedRun& run, uint64_t exported, uint64_t upTo, Straight& straight) {
    auto state = std::make_unique<pc::SaveState>();
    std::string why;
    for (bool running = run.driver->Start(); running && run.driver->frame() < upTo;) {
        uint64_t frame = run.driver->frame();
        if (frame == exported) {
            run.driver->Save();  // this side's own state of the frame, which an import is held against
            run.driver->SaveInto(*state);
            ASSERT_TRUE(pc::ExportState(*state, SavedProgramState(), pc::AddressesOf(*run.machine, *run.driver),
                                        straight.bytes, why))
                << why;
        }
        straight.hashes[frame] = run.driver->Hash();
        running = run.driver->LiveFrame();
        straight.inputs[frame] = run.driver->InputOf(frame);
    }
}

constexpr uint64_t kExported = 1260, kLater = 1500;  // mid-duel, and a few seconds on
constexpr const char* kExportTo = "AIRBRAWL_TEST_EXPORT_TO";

// The other process's half of the next test: the state of kExported into the file named, and
// where this process's image was loaded beside it.
TEST(PortableState, DISABLED_ExportsForAnotherProcess) {
    SKIP_IN_SANITIZER_BUILDS();
    const char* to = std::getenv(kExportTo);
    ASSERT_NE(to, nullptr);
    SteppedRun run;
    Straight straight;
    RunStraight(run, kExported, kExported + 1, straight);
    ASSERT_FALSE(straight.bytes.empty());
    std::ofstream out(to, std::ios::binary);
    uint64_t loadedAt = pc::AddressesOf(*run.machine, *run.driver).image.low;
    out.write(reinterpret_cast<const char*>(&loadedAt), sizeof loadedAt);
    out.write(reinterpret_cast<const char*>(straight.bytes.data()),
              static_cast<std::streamsize>(straight.bytes.size()));
    ASSERT_TRUE(out.good());
}

// The state exported by another process, loaded elsewhere, put in place here: simulated again
// with this run's input it reaches this run's hashes.
TEST(PortableState, AStateFromAnotherProcessGoesOnToTheSameHashes) {
    SKIP_IN_SANITIZER_BUILDS();
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("airbrawl-portable-" + std::to_string(::getpid()) + ".state");
    test::ChildProcess other({"/proc/self/exe", "--gtest_filter=PortableState.DISABLED_ExportsForAnotherProcess",
                              "--gtest_also_run_disabled_tests"},
                             {.environment = {std::string(kExportTo) + "=" + file.string()}});
    ASSERT_TRUE(other.started()) << other.startError();
    ASSERT_EQ(other.Wait().code, 0);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(file);
    ASSERT_GT(got.size(), sizeof(uint64_t));
    uint64_t otherLoadedAt;
    std::memcpy(&otherLoadedAt, got.data(), sizeof otherLoadedAt);
    std::vector<uint8_t> bytes(got.begin() + sizeof otherLoadedAt, got.end());

    SteppedRun run;
    Straight straight;
    RunStraight(run, kExported, kLater, straight);
    EXPECT_NE(otherLoadedAt, pc::AddressesOf(*run.machine, *run.driver).image.low)
        << "both processes were loaded at one address: nothing was rebased";
    std::string why;
    ASSERT_TRUE(run.driver->ImportAndRestore(bytes, why)) << why;
    ASSERT_EQ(run.driver->frame(), kExported);
    for (uint64_t frame = kExported; frame < kLater; frame++) {
        ASSERT_EQ(run.driver->Hash(), straight.hashes[frame]) << "frame " << frame;
        ASSERT_TRUE(run.driver->ReplayFrame(straight.inputs[frame]));
    }
}

// The state of a frame mid-duel, exported and put back in this process once the run has gone on.
TEST(PortableState, AStatePutBackFromItsBytesGoesOnToTheSameHashes) {
    SKIP_IN_SANITIZER_BUILDS();
    SteppedRun run;
    Straight straight;
    RunStraight(run, kExported, kLater, straight);
    std::string why;
    ASSERT_TRUE(run.driver->ImportAndRestore(straight.bytes, why)) << why;
    ASSERT_EQ(run.driver->frame(), kExported);
    for (uint64_t frame = kExported; frame < kLater; frame++) {
        ASSERT_EQ(run.driver->Hash(), straight.hashes[frame]) << "frame " << frame;
        ASSERT_TRUE(run.driver->ReplayFrame(straight.inputs[frame]));
    }
}

// Only a run that scrubs its stack (online play) lets a state of its ring leave, and says so.
TEST(PortableState, ARunThatDoesNotScrubItsStackKeepsItsStatesInItsProcess) {
    SKIP_IN_SANITIZER_BUILDS();
    SteppedRun run;
    ASSERT_TRUE(run.driver->Start());
    for (int i = 0; i < 300; i++) ASSERT_TRUE(run.driver->LiveFrame());
    uint64_t frame = run.driver->frame();
    run.driver->Save();
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(run.driver->ExportFrame(frame, bytes, why)) << why;
    pc::SetStackScrubbing(false);
    EXPECT_FALSE(run.driver->ExportFrame(frame, bytes, why));
    EXPECT_NE(why.find("keeps its save states in its process"), std::string::npos) << why;
}

// An imported state is resumed only where our own addresses stand: a return address moved, an
// address where ours holds a number, a changed interrupt vector, a stack of another depth, or a
// frame of which we keep no state of our own is refused; the game's numbers may differ.
TEST(PortableState, AStateWhoseAddressesAreNotOursIsRefused) {
    SKIP_IN_SANITIZER_BUILDS();
    std::string why;
    Straight straight;
    {
        SteppedRun run;
        RunStraight(run, kExported, kExported + 1, straight);
        auto own = std::make_unique<pc::SaveState>();
        pc::ProcessAddresses addresses = pc::AddressesOf(*run.machine, *run.driver);
        ASSERT_TRUE(pc::ImportState(straight.bytes, SavedProgramState(), addresses, *own, why)) << why;
        ASSERT_LT(addresses.code.low, addresses.code.high);
        auto isAddress = [&](uint64_t word) {
            for (const pc::AddressRange* range : {&addresses.image, &addresses.machine, &addresses.driver}) {
                if (range->Holds(word)) return true;
            }
            return std::any_of(addresses.elsewhere.begin(), addresses.elsewhere.end(),
                               [word](const pc::ProcessAddresses::Mapped& mapped) { return mapped.range.Holds(word); });
        };
        // The stack's words that are code addresses, other addresses, and those that hold no address.
        std::vector<size_t> returns, pointers, numbers;
        for (size_t at = 0; at + 8 <= own->stack.bytes; at += 8) {
            uint64_t word;
            std::memcpy(&word, own->stack.data + at, 8);
            if (addresses.code.Holds(word)) {
                returns.push_back(at);
            } else if (addresses.machine.Holds(word) || addresses.image.Holds(word)) {
                pointers.push_back(at);
            } else if (!isAddress(word) && word > 0xFFFF) {
                numbers.push_back(at);
            }
        }
        ASSERT_FALSE(returns.empty());
        ASSERT_FALSE(pointers.empty());
        ASSERT_FALSE(numbers.empty());
        // A word of the program's regions that holds no address here.
        size_t programNumber = SIZE_MAX, at = 0;
        for (const pc::StateRegion& region : SavedProgramState()) {
            for (size_t i = (8 - reinterpret_cast<uintptr_t>(region.address) % 8) % 8; i + 8 <= region.size; i += 8) {
                uint64_t word;
                std::memcpy(&word, own->program + at + i, 8);
                if (programNumber == SIZE_MAX && !isAddress(word)) programNumber = at + i;
            }
            at += region.size;
        }
        ASSERT_NE(programNumber, SIZE_MAX);
        auto arrived = std::make_unique<pc::SaveState>();
        auto put = [](uint8_t* at, uint64_t word) { std::memcpy(at, &word, 8); };
        auto word = [](const uint8_t* at) {
            uint64_t value;
            std::memcpy(&value, at, 8);
            return value;
        };
        uint64_t codeAddress = addresses.code.low, dataAddress = addresses.machine.low + 8;
        struct Case {
            const char* what;
            std::function<void(pc::SaveState&)> change;
            const char* refusal;  // nullptr: taken, as ours but for the change to a number
        } cases[] = {
            {"the very state", [](pc::SaveState&) {}, nullptr},
            {"a number on the stack", [&](pc::SaveState& state) { put(state.stack.data + numbers[0], 7); }, nullptr},
            {"a number of the program's", [&](pc::SaveState& state) { put(state.program + programNumber, 7); },
             nullptr},
            {"one of our pointers moved, which stays ours",
             [&](pc::SaveState& state) {
                 put(state.stack.data + pointers[0], word(own->stack.data + pointers[0]) + 8);
             },
             nullptr},
            {"a return address moved",
             [&](pc::SaveState& state) { put(state.stack.data + returns[0], word(own->stack.data + returns[0]) + 16); },
             "stack returns elsewhere than ours"},
            {"a code address where ours holds a number",
             [&](pc::SaveState& state) { put(state.stack.data + numbers[0], codeAddress); },
             "stack returns elsewhere than ours"},
            {"a pointer where ours holds a number",
             [&](pc::SaveState& state) { put(state.stack.data + numbers[0], dataAddress); },
             "stack points elsewhere than ours"},
            {"a pointer in the program's state where ours holds a number",
             [&](pc::SaveState& state) { put(state.program + programNumber, dataAddress); },
             "points elsewhere than ours at byte"},
            {"an interrupt vector",
             [](pc::SaveState& state) {
                 std::span<pc::InterruptHandler> vectors = state.machine.vectors();
                 auto set = std::find_if(vectors.begin(), vectors.end(), [](pc::InterruptHandler h) { return h; });
                 ASSERT_NE(set, vectors.end());
                 *set = nullptr;
             },
             "interrupt vectors are not ours"},
            {"another depth", [](pc::SaveState& state) { state.stack.bytes -= 16; }, "bytes deep"},
        };
        for (const Case& c : cases) {
            *arrived = *own;
            c.change(*arrived);
            auto changed = std::make_unique<pc::SaveState>(*arrived);
            why.clear();
            bool taken = pc::KeepOwnAddresses(*arrived, *own, SavedProgramState(), addresses, why);
            EXPECT_EQ(taken, c.refusal == nullptr) << c.what << ": " << why;
            if (c.refusal) {
                EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
                continue;
            }
            // What is taken is theirs in its numbers and ours in its addresses.
            EXPECT_EQ(std::memcmp(arrived->program, changed->program, own->programBytes), 0) << c.what;
            for (size_t at = 0; at + 8 <= own->stack.bytes; at += 8) {
                bool ours = std::find(pointers.begin(), pointers.end(), at) != pointers.end();
                EXPECT_EQ(word(arrived->stack.data + at), word((ours ? own : changed)->stack.data + at))
                    << c.what << " at " << at;
            }
        }
    }
    SteppedRun fresh;  // keeps no state of its own of the frame
    ASSERT_TRUE(fresh.driver->Start());
    EXPECT_FALSE(fresh.driver->ImportAndRestore(straight.bytes, why));
    EXPECT_NE(why.find("our own save state of frame"), std::string::npos) << why;
}

// A block of the program's own state holding an address, as a struct that forgot the rule would.
struct Holder {
    const void* address;
};
Holder Held;

TEST(PortableState, AStateHoldingAnAddressNoOtherProcessCouldFollowIsRefused) {
    SKIP_IN_SANITIZER_BUILDS();
    std::vector<pc::StateRegion> regions(SavedProgramState().begin(), SavedProgramState().end());
    regions.push_back({"Held", &Held, sizeof Held});
    SteppedRun run(regions);
    std::vector<uint8_t> block(4096);  // its middle far from any other object's bytes
    auto state = std::make_unique<pc::SaveState>();
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(run.driver->Start());
    pc::ProcessAddresses addresses = pc::AddressesOf(*run.machine, *run.driver);
    struct Case {
        const char* what;
        const void* address;
        const char* says;
    } cases[] = {
        {"a heap block", block.data() + block.size() / 2, "[heap]"},
        {"a library's function", reinterpret_cast<const void*>(&std::printf), "libc"},
        {"the host's stack", &why, "[stack]"},
    };
    for (const Case& c : cases) {
        Held.address = c.address;
        run.driver->SaveInto(*state);
        why.clear();
        EXPECT_FALSE(pc::ExportState(*state, regions, addresses, bytes, why)) << c.what;
        EXPECT_NE(why.find("the save state's Held holds an address into"), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    Held.address = &Held;  // into the program's own image: placed
    run.driver->SaveInto(*state);
    EXPECT_TRUE(pc::ExportState(*state, regions, addresses, bytes, why)) << why;
}

// Exported bytes damaged on the way, cut short, of another build or of another list of regions.
TEST(PortableState, BytesDamagedCutShortOrOfAnotherBuildAreRefused) {
    SKIP_IN_SANITIZER_BUILDS();
    SteppedRun run;
    ASSERT_TRUE(run.driver->Start());
    auto state = std::make_unique<pc::SaveState>();
    run.driver->SaveInto(*state);
    pc::ProcessAddresses addresses = pc::AddressesOf(*run.machine, *run.driver);
    std::vector<uint8_t> good;
    std::string why;
    ASSERT_TRUE(pc::ExportState(*state, SavedProgramState(), addresses, good, why)) << why;
    auto resum = [](std::vector<uint8_t> bytes) {  // a checksum that matches what was changed
        uint64_t sum = 0xcbf29ce484222325ULL;
        for (size_t i = 0; i + 8 < bytes.size(); i++) sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
        std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
        return bytes;
    };
    std::vector<uint8_t> flipped = good, cut(good.begin(), good.end() - 100), otherBuild = good, torn = good;
    flipped[good.size() / 2] ^= 0x10;
    otherBuild[8] ^= 1;  // the image's id
    torn.resize(torn.size() - 200);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"a byte flipped", flipped, "damaged"},
        {"cut short", cut, "damaged or cut short"},
        {"cut short, its sum made again", resum(torn), "damaged or cut short"},
        {"nothing", {}, "cut short"},
        {"of another build", resum(otherBuild), "another build"},
    };
    auto back = std::make_unique<pc::SaveState>();
    for (const Case& c : cases) {
        why.clear();
        EXPECT_FALSE(pc::ImportState(c.bytes, SavedProgramState(), addresses, *back, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    std::vector<pc::StateRegion> fewer(SavedProgramState().begin(), SavedProgramState().end() - 1);
    EXPECT_FALSE(pc::ImportState(good, fewer, addresses, *back, why));
    EXPECT_NE(why.find("not of this build's sizes"), std::string::npos) << why;
    EXPECT_TRUE(pc::ImportState(good, SavedProgramState(), addresses, *back, why)) << why;
}

}  // namespace
