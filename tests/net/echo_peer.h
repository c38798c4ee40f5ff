#pragma once
// A side of an online game with no machine of its own, for playing against a real
// airbrawl over UDP: it answers each frame of the other side's input with its own
// (its script's), sending back the other side's hash so that the two agree, until
// the frame where it is told to lie. It cannot mend a disagreement, and says so.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/common/input_exchange.h"
#include "net/transport.h"

namespace online_test {

struct EchoScript {
    std::map<uint32_t, std::vector<host::InputEvent>> input;  // by the frame it is taken at
    std::optional<uint32_t> lieAt;                            // from this frame on, a hash that differs
};

struct EchoEnd {
    uint32_t framesAnswered = 0;
    std::optional<uint32_t> disagreedAt;  // as the other side said
};

// Plays until the other side leaves or goes quiet for a few seconds.
EchoEnd Echo(net::Transport& link, const EchoScript& script);

}  // namespace online_test
