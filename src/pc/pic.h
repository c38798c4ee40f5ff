#pragma once
// The master interrupt controller, as far as IRQ 1 needs it: a raised IRQ
// stays in service, holding back the next, until the handler writes an EOI.
#include <cstdint>

namespace pc {

class Pic {
public:
    void Out(uint16_t port, uint8_t value);
    bool keyboardInService() const { return keyboardInService_; }
    void RaiseKeyboard() { keyboardInService_ = true; }

private:
    bool keyboardInService_ = false;
};

}  // namespace pc
