#pragma once
// A save state that another process of the same build can put in place. Inside one process a
// save state is plain bytes, but some of its words are addresses: the interrupt vectors, the
// program's pointers to its own constants, and on the program's stack return addresses and
// pointers to the program's globals (the stack itself is one of them) and to the machine.
// Every process is loaded at an address of its own, so those words go out as offsets into
// the region they point into, their places listed, and come back rebased on the receiver's
// own addresses (the driver's and the host's too: the stack's first calls and the registers
// saved at the switch hold them). A word that points anywhere else this process has mapped (the heap, a
// library, the host's stack) cannot be placed, and the state is refused.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/driver.h"

namespace pc {

class Machine;

// The address ranges of one process that a portable state's words may point into.
struct AddressRange {
    uintptr_t low = 0;
    uintptr_t high = 0;  // one past the last byte
    bool Holds(uint64_t word) const { return word >= low && word < high; }
};

struct ProcessAddresses {
    AddressRange image;    // the program's code, constants, data and bss (the fiber's stack is there)
    AddressRange code;     // the part of the image that runs: its executable segments
    AddressRange machine;  // the running machine, which the program's stack points at
    AddressRange driver;   // the driver and its fiber, which the stack's first calls point at
    AddressRange host;     // the host's address alone, which the machine's calls keep in registers
    uint64_t imageId = 0;  // the linker's build id and the image's layout: one binary
    // Every other range mapped in this process, named: a word inside one cannot be placed.
    struct Mapped {
        AddressRange range;
        std::string name;
    };
    std::vector<Mapped> elsewhere;
};

// This process's ranges, with `machine` and `driver` as those the program runs on.
ProcessAddresses AddressesOf(const Machine& machine, const Driver& driver);

// `state`, whose program part is `program`'s regions in order, as bytes for another process.
// False, with `why`, when one of its words points where no other process could follow.
bool ExportState(const SaveState& state, std::span<const StateRegion> program, const ProcessAddresses& addresses,
                 std::vector<uint8_t>& out, std::string& why);
// Bytes exported by another process of this build into `state`, rebased on `addresses`. False,
// with `why`, for bytes damaged, cut short, of another binary or of another program's regions.
bool ImportState(std::span<const uint8_t> bytes, std::span<const StateRegion> program,
                 const ProcessAddresses& addresses, SaveState& state, std::string& why);

// Holds `arrived`, a state another process sent, to `own`, this process's state of the same frame:
// the same interrupt vectors, a stack as deep, and in the program's regions and on the stack every
// word that is an address in ours (a return address above all) the same in theirs, and none of
// theirs an address here where ours is a number. Where ours is a byte stored over a dead address,
// that address stays ours under their byte. An imported state is resumed, so a sender that could
// choose its addresses could choose what this process reads, writes and runs; it may choose only
// the game's numbers. False, with `why`.
bool KeepOwnAddresses(SaveState& arrived, const SaveState& own, std::span<const StateRegion> program,
                      const ProcessAddresses& addresses, std::string& why);

}  // namespace pc
