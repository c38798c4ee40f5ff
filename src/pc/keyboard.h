#pragma once
// The keyboard controller: bytes from the keyboard wait in its queue; each is
// latched into port 0x60 when IRQ 1 is raised for it. Port 0x61 is port B.
#include <cstdint>

#include "pc/fixed_ring.h"

namespace pc {

// Bytes the controller holds for the program; more in one frame than a keyboard ever sends are lost.
constexpr size_t kKeyboardQueueBytes = 256;

class KeyboardController {
public:
    uint8_t In(uint16_t port) const;
    void Out(uint16_t port, uint8_t value);

    void Receive(uint8_t byte) { queue_.push_back(byte); }
    bool HasPending() const { return !queue_.empty(); }
    // Moves the next waiting byte into the data port, as the controller does before IRQ 1.
    void LatchNext();

private:
    FixedRing<uint8_t, kKeyboardQueueBytes> queue_;
    uint8_t data_ = 0;
    uint8_t portB_ = 0;
};

}  // namespace pc
