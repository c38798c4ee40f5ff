#pragma once
// SIGINT and SIGTERM end the run at the next retrace start, as a closed window
// does, so that the WAV and the recording are completed before the program exits.
namespace host {

void CatchStopSignals();
// The stop signal caught, or 0.
int StopSignalCaught();
// The program's own exit code for a caught signal: 128 + its number, as shells report it.
int ExitCodeForSignal(int signal);
// Says on stderr that `signal` stopped the run, and gives its exit code.
int ReportStop(int signal);

}  // namespace host
