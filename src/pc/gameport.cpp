#include "pc/gameport.h"

namespace pc {

namespace {
constexpr uint8_t kAxisX = 0x01;
constexpr uint8_t kAxisY = 0x02;
constexpr uint8_t kButton1 = 0x10;
constexpr uint8_t kButton2 = 0x20;
constexpr uint8_t kStickBButtons = 0xC0;  // no second stick: its buttons read released
}  // namespace

uint8_t GamePort::In() {
    uint8_t value = kStickBButtons;
    if (!stick_.present) return value | kButton1 | kButton2;
    if (xReadsLeft_ > 0) value |= kAxisX, xReadsLeft_--;
    if (yReadsLeft_ > 0) value |= kAxisY, yReadsLeft_--;
    if (!stick_.button1) value |= kButton1;
    if (!stick_.button2) value |= kButton2;
    return value;
}

}  // namespace pc
