#pragma once
// The end of the DOS process: thrown by the exit service, caught by main(),
// so that every destructor runs and the host shuts down cleanly.
namespace pc {

struct ProgramExit {
    int code;
};

}  // namespace pc
