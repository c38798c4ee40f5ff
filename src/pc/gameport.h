#pragma once
// The game port at 0x201: a write fires the axis timers; each axis bit reads 1
// for a number of reads that follows the stick's position. Buttons read 0 while pressed.
#include <cstdint>

#include "pc/host.h"

namespace pc {

class GamePort {
public:
    uint8_t In();
    void Out() {
        xReadsLeft_ = ReadsFor(stick_.x);
        yReadsLeft_ = ReadsFor(stick_.y);
    }
    void Attach(const JoystickState& stick) { stick_ = stick; }
    const JoystickState& stick() const { return stick_; }

    // Reads for which an axis bit stays 1: 16 + (axis + 32768) * 2000 / 65536.
    static int ReadsFor(int axis) { return 16 + (axis + 32768) * 2000 / 65536; }

private:
    JoystickState stick_;
    int xReadsLeft_ = 0;
    int yReadsLeft_ = 0;
};

}  // namespace pc
