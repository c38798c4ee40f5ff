/*
 * Builds each port read from the attached stick, using up the axis counts that Out() loaded.
 */
#include "pc/gameport.h"

#include "pc/hardware.h"

namespace pc {

uint8_t GamePort::In() {
    uint8_t value = kGameStickBButtons;  // no second stick: its buttons read released
    if (!stick_.present) return value | kGameButton1 | kGameButton2;
    // A centred stick (x = 0) gives 16 + 1000 = 1016 reads of 1, then 0 until the next Out().
    if (xReadsLeft_ > 0) {
        value |= kGameAxisX;
        xReadsLeft_--;
    }
    if (yReadsLeft_ > 0) {
        value |= kGameAxisY;
        yReadsLeft_--;
    }
    if (!stick_.button1) value |= kGameButton1;
    if (!stick_.button2) value |= kGameButton2;
    return value;
}

}  // namespace pc
