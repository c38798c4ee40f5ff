#include "pc/pic.h"

namespace pc {

namespace {
constexpr uint16_t kPortCommand = 0x20;
constexpr uint8_t kNonSpecificEoi = 0x20;
}  // namespace

void Pic::Out(uint16_t port, uint8_t value) {
    if (port == kPortCommand && value == kNonSpecificEoi) keyboardInService_ = false;
}

}  // namespace pc
