#include "pc/keyboard.h"

#include "pc/hardware.h"

namespace pc {

uint8_t KeyboardController::In(uint16_t port) const {
    if (port == kPortKeyboardData) return data_;
    if (port == kPortB) return portB_;
    return 0xFF;
}

void KeyboardController::Out(uint16_t port, uint8_t value) {
    if (port == kPortB) portB_ = value;  // bit 7 pulses acknowledge the byte; nothing more to do
}

void KeyboardController::LatchNext() {
    data_ = queue_.front();
    queue_.pop_front();
}

}  // namespace pc
