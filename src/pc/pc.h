#pragma once
// The machine as the game sees it: ports, video memory and the interrupt flag.
#include <cstdint>

namespace pc {

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);
// A 16-bit OUT: the low byte to the port, the high byte to port + 1.
void OutWord(uint16_t port, uint16_t value);
// The 64 KiB window at segment A000h.
uint8_t* VideoMemory();
// CLI and STI.
void DisableInterrupts();
void EnableInterrupts();
// The program polled memory that only an interrupt writes and found it unchanged.
void IdleRead();

}  // namespace pc
