// libFuzzer target: the reader of replay files, past their checksum.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunReplayInput(data, size);
    return 0;
}
