/*
 * Ends the keyboard interrupt's service on a non-specific EOI, ignoring other writes.
 */
#include "pc/pic.h"

#include "pc/hardware.h"

namespace pc {

void Pic::Out(uint16_t port, uint8_t value) {
    if (port == kPortPicCommand && value == kNonSpecificEoi) keyboardInService_ = false;
}

}  // namespace pc
