/*
 * A caught signal only has its number stored, for the program to poll; printing and the exit code
 * are left to ordinary code outside the handler.
 */
#include "host/common/stop_signals.h"

#include <signal.h>
#include <string.h>

#include <cstdio>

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
    // Without this, a blocking system call interrupted by the signal could fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int StopSignalCaught() { return caught; }

int ExitCodeForSignal(int signal) { return pc::kExitSignalBase + signal; }

int ReportStop(int signal) {
    std::fprintf(stderr, "airbrawl: stopped by signal %d (%s)\n", signal, strsignal(signal));
    return ExitCodeForSignal(signal);
}

}  // namespace host
