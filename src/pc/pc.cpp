/*
 * Forwards the game's hardware calls to the one current Machine; with none running, the process
 * aborts.
 */
#include "pc/pc.h"

#include "pc/machine.h"

namespace pc {

uint8_t In(uint16_t port) { return Machine::Current().In(port); }
void Out(uint16_t port, uint8_t value) { Machine::Current().Out(port, value); }
void OutWord(uint16_t port, uint16_t value) {
    Out(port, value & 0xFF);
    Out(port + 1, value >> 8);
}
uint8_t* VideoMemory() { return Machine::Current().vga.memory(); }
void DisableInterrupts() { Machine::Current().DisableInterrupts(); }
// Waiting key bytes may run the keyboard handler before this returns.
void EnableInterrupts() { Machine::Current().EnableInterrupts(); }
void IdleRead() { Machine::Current().IdleRead(); }

}  // namespace pc
