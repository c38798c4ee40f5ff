#pragma once
// What entered one side's machine, frame by frame, and the report written when
// the two sides disagree: a script that plays that machine to the frame named
// and captures its picture there, so the two sides' reports set side by side
// show where the machines came apart.
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/input_exchange.h"

namespace net {

class DisagreementReport {
public:
    // `events` entered the machine at `frame` from player `side` + 1 (0 for the joystick too).
    void Add(uint64_t frame, int side, const std::vector<host::InputEvent>& events);
    // The report on the disagreement at `frame`, from player `ownSide` + 1's machine: what
    // entered it before that frame (each line saying from whom), then that frame's capture and
    // the end. `airbrawl --headless --script` of it stands where the machine stood.
    std::string Text(uint64_t frame, int ownSide, uint8_t delay) const;

private:
    struct Line {
        uint64_t frame = 0;
        std::string text;
    };
    std::vector<Line> lines_;  // in the order they entered
};

}  // namespace net
