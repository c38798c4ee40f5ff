#pragma once
// One number for what the machine shows and holds at a retrace start: video
// and text memory, the DAC, the VGA's registers, the keyboard and game port,
// the BIOS's key state and the clock. Two machines that agree on it show and
// will go on showing the same frames; replays and sync checks compare it.
#include <cstdint>

namespace pc {
class Machine;
}

namespace host {

uint64_t HashMachine(const pc::Machine& machine);

}  // namespace host
