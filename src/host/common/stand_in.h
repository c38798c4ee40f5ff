#pragma once
// A player flown by the program instead of a person. At each retrace start it
// sees the picture a host sees, and what people pressed in that frame, and adds
// its own input after theirs: the session records and delivers both alike.
#include <cstdint>
#include <vector>

#include "host/common/input_exchange.h"
#include "pc/vga.h"

namespace host {

class StandIn {
public:
    virtual ~StandIn() = default;
    virtual void RetraceStart(uint64_t frame, const pc::Vga& vga, const std::vector<InputEvent>& people,
                              std::vector<InputEvent>& own) = 0;
};

}  // namespace host
