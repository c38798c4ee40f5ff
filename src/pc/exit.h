#pragma once
// The end of the DOS process: thrown by the exit service, caught by main(),
// so that every destructor runs and the host shuts down cleanly.
namespace pc {

struct ProgramExit {
    int code;
};

// The program's exit codes, the one table of them.
constexpr int kExitDone = 0;            // F10 in the menu, or the window closed
constexpr int kExitBadInput = 2;        // a bad option or script, or an output that cannot be written
constexpr int kExitFrameGuard = 3;      // --max-frames reached, or a headless script long past its last line
constexpr int kExitNoDisplay = 4;       // no window could be opened, or the display went away
constexpr int kExitWriteFailed = 6;     // a capture, screenshot, WAV or recording failed mid-run, or the stats at exit
constexpr int kExitMachinesDiffer = 7;  // two runs that must agree came to differ: online, a sync test, a replay
constexpr int kExitFirstDataFile = 10;  // 10 to 14: the game could not load airbrawl.000 to airbrawl.004
constexpr int kExitLastDataFile = 14;
constexpr int kExitSignalBase = 128;  // SIGINT or SIGTERM: 128 + the signal's number, as shells report it

}  // namespace pc
