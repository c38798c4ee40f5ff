#include "host/common/stop_signals.h"

#include <signal.h>

#include <initializer_list>

#include "pc/exit.h"

namespace host {

namespace {

volatile sig_atomic_t caught = 0;

void Catch(int signal) { caught = signal; }

}  // namespace

void CatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = Catch;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int StopSignalCaught() { return caught; }

int ExitCodeForSignal(int signal) { return pc::kExitSignalBase + signal; }

}  // namespace host
