// Every global of the core is in the save state's one list: kept by a save state, or left
// alone for a reason given there. A new global, in any file, fails here until it is listed.
// The data symbols come from objdump on the built libairbrawl-core.a.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "shell/saved_state.h"
#include "support/child_process.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;

// Objects in writable data or bss, as `objdump -t -C` names them (nm would read the LTO
// plugin's table, which leaves file-local symbols out); the compiler's own bookkeeping
// (guards of function statics, vtables, type names) left out.
std::set<std::string> DataSymbols(const std::string& objdumpOutput) {
    std::set<std::string> symbols;
    std::istringstream lines(objdumpOutput);
    for (std::string line; std::getline(lines, line);) {
        // "ADDRESS FLAGS SECTION<tab>SIZE NAME", an object's flags ending in O.
        size_t object = line.find(" O ");
        size_t tab = line.find('\t');
        if (object == std::string::npos || tab == std::string::npos || tab < object) continue;
        std::string section = line.substr(object + 3, tab - object - 3);
        bool writable = section.rfind(".bss", 0) == 0 || section.rfind(".tbss", 0) == 0 ||
                        section.rfind(".tdata", 0) == 0 ||
                        (section.rfind(".data", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0);
        if (!writable) continue;
        std::string name = line.substr(line.find(' ', tab) + 1);
        if (name.rfind(".hidden ", 0) == 0) name = name.substr(8);
        if (name.rfind("guard variable for ", 0) == 0 || name.rfind("vtable for ", 0) == 0 ||
            name.rfind("typeinfo", 0) == 0 || name.rfind("__", 0) == 0 || name.rfind("DW.ref.", 0) == 0) {
            continue;
        }
        symbols.insert(name);
    }
    return symbols;
}

std::set<std::string> Listed() {
    std::set<std::string> listed;
    for (const pc::StateRegion& region : SavedProgramState()) listed.insert(region.name);
    for (const UnsavedData& data : UnsavedProgramData()) listed.insert(data.symbol);
    return listed;
}

TEST(SavedState, EveryDataSymbolOfTheCoreIsListedAndEverySavedStructIsOne) {
    fs::path library = fs::path(AIRBRAWL_BUILD_DIR) / "libairbrawl-core.a";
    fs::path out = fs::path(AIRBRAWL_TEST_OUTPUT_DIR) / "core-symbols.txt";
    fs::create_directories(out.parent_path());
    test::ChildProcess objdump({"objdump", "-t", "-C", library.string()}, {.out = out});
    ASSERT_TRUE(objdump.started()) << objdump.startError();
    ASSERT_EQ(objdump.Wait().code, 0);
    std::set<std::string> symbols = DataSymbols(test::ReadText(out));
    ASSERT_TRUE(symbols.count("Duel")) << "objdump found the core's data";
    ASSERT_TRUE(symbols.count("pc::(anonymous namespace)::ProgramStack")) << "and the file-local data too";
    std::set<std::string> listed = Listed();
    for (const std::string& symbol : symbols) {
        EXPECT_TRUE(listed.count(symbol)) << symbol << " holds state: list it in src/shell/saved_state.cpp";
    }
    for (const pc::StateRegion& region : SavedProgramState()) {
        EXPECT_TRUE(symbols.count(region.name)) << region.name << " is saved but is no symbol of the core";
    }
}

TEST(SavedState, TheSymbolReaderTakesDataAndLeavesCodeAndTheCompilersOwn) {
    const std::string objdump =
        "\nmodule_player.cpp.o:     file format elf64-x86-64\n\nSYMBOL TABLE:\n"
        "0000000000000000 g     F .text\t0000000000000050 StopModule()\n"
        "0000000000000000 l     O .data\t0000000000000028 (anonymous namespace)::Playing\n"
        "0000000000000000 g     O .bss\t000000000000014a Duel\n"
        "0000000000000000 l     O .data.rel.local\t0000000000000008 (anonymous namespace)::Source\n"
        "0000000000000000 g     O .data.rel.ro.local\t0000000000000180 kDeviceOutputs\n"
        "0000000000000000 l     O .bss\t0000000000000008 guard variable for Foo()::lines\n"
        "0000000000000000 l     O .data.rel.ro.local\t0000000000000028 vtable for (anonymous namespace)::X\n"
        "0000000000000000 l     O .rodata\t0000000000000010 kRules\n"
        "0000000000000000 w     O .data.rel.local.DW.ref.x\t0000000000000008 .hidden DW.ref.__gxx_personality_v0\n"
        "0000000000000000 l     O .bss\t00000000000000a0 Foo()::lines\n";
    EXPECT_EQ(DataSymbols(objdump), (std::set<std::string>{"(anonymous namespace)::Playing", "Duel",
                                                           "(anonymous namespace)::Source", "Foo()::lines"}));
}

}  // namespace
