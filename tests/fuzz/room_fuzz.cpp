// libFuzzer target: what strangers and players send the room server.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunRoomInput(data, size);
    return 0;
}
