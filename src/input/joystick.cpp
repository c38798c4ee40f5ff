#include "input/joystick.h"

#include "input/state.h"

#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

constexpr uint32_t kLastPass = 65534;  // 65535 passes in all
constexpr uint16_t kTimedOut = 65535;

// The signed quotient of a 16-bit difference, or 0 where it cannot be taken.
int32_t Deflection(uint16_t count, uint16_t centre, int16_t divisor) {
    if (divisor == 0) return 0;
    int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(count - centre));
    return static_cast<int32_t>(difference) / divisor;
}

// The pass becomes the axis's count when its bit has just dropped to 0; true when it did.
bool TakeAxis(uint8_t bits, uint8_t axisBit, uint32_t pass, bool& have, uint16_t& count) {
    if (have || (bits & axisBit)) return false;
    have = true;
    count = static_cast<uint16_t>(pass);
    return true;
}

}  // namespace

JoystickAxes ReadJoystickAxes() {
    pc::DisableInterrupts();
    pc::Out(pc::kPortGame, 0);
    bool haveX = false, haveY = false;
    JoystickAxes counts{0, 0};
    for (uint32_t pass = 0; pass <= kLastPass && !(haveX && haveY); pass++) {
        uint8_t bits = pc::In(pc::kPortGame);
        bool foundFirst = TakeAxis(bits, pc::kGameAxisX, pass, haveX, counts.x);
        if (TakeAxis(bits, pc::kGameAxisY, pass, haveY, counts.y)) foundFirst = !foundFirst;
        // In the pass that finds the first axis, the port is read once more for the other.
        if (foundFirst && !(haveX && haveY)) {
            bits = pc::In(pc::kPortGame);
            TakeAxis(bits, pc::kGameAxisX, pass, haveX, counts.x);
            TakeAxis(bits, pc::kGameAxisY, pass, haveY, counts.y);
        }
    }
    pc::EnableInterrupts();
    if (!haveX && !haveY) return {0, 0};
    if (!haveY) return {kTimedOut, kTimedOut};
    if (!haveX) return {kTimedOut, counts.y};
    return counts;
}

uint8_t CalibrateJoystick(int16_t n) {
    JoystickAxes reading = ReadJoystickAxes();
    int32_t combined = static_cast<int32_t>((static_cast<uint32_t>(reading.y) << 16) | reading.x);
    if (combined <= 0) {
        ClearJoystickFlags();
        return Input.Joystick.Present;
    }
    Input.Joystick.CentreX = reading.x;
    Input.Joystick.CentreY = reading.y;
    Input.Joystick.Present = 1;
    int16_t sum = static_cast<int16_t>(static_cast<uint16_t>(reading.x + reading.y));
    Input.Joystick.Divisor = n == 0 ? 0 : static_cast<int16_t>(sum / n);
    return Input.Joystick.Present;
}

// Without calibration the divisor is 0 and every flag reads 0.
void ReadJoystickDirections() {
    Input.Joystick.LastReading = ReadJoystickAxes();
    int32_t h = Deflection(Input.Joystick.LastReading.x, Input.Joystick.CentreX, Input.Joystick.Divisor);
    int32_t v = Deflection(Input.Joystick.LastReading.y, Input.Joystick.CentreY, Input.Joystick.Divisor);
    Input.Joystick.Right = h > 0;
    Input.Joystick.Left = h < 0;
    Input.Joystick.Down = v > 0;
    Input.Joystick.Up = v < 0;
}

bool JoystickButton1() { return (pc::In(pc::kPortGame) & pc::kGameButton1) == 0; }
bool JoystickButton2() { return (pc::In(pc::kPortGame) & pc::kGameButton2) == 0; }

void ClearJoystickFlags() {
    Input.Joystick.Present = 0;
    Input.Joystick.Left = Input.Joystick.Right = Input.Joystick.Up = Input.Joystick.Down = 0;
}
