/*
 * Puts this build's identity, the data hash and the stop check into the online options, starts the
 * game and sorts out how that ended. A started game is wired to the session and the watchers; any
 * other ending finishes the session here and gives the exit code.
 */
#include "app/online_setup.h"

#include <cstdio>
#include <string>

#include "app/online_view.h"
#include "app/watch_setup.h"
#include "build_id.h"
#include "host/common/stop_signals.h"
#include "pc/exit.h"

std::optional<int> Connect(Options& options, uint64_t dataHash, host::Session& live, host::SdlHost* window,
                           std::unique_ptr<net::OnlineGame>& online) {
    net::OnlineOptions& settings = *options.online;
    settings.version = AIRBRAWL_VERSION;
    settings.build = AIRBRAWL_BUILD_ID;
    settings.dataHash = dataHash;
    settings.stopSignal = host::StopSignalCaught;
    settings.waiting = window;
    std::string error;
    try {
        online = net::OnlineGame::Start(settings, OnlineView(), error);
    } catch (const pc::ProgramExit& exit) {
        return live.Finish(exit.code);  // no window could open to show the wait, said on stderr
    }
    if (online) {
        // The session is handed a pointer into the online game, so that game must stay alive while
        // the session uses it.
        live.SetExchange(&online->exchange());
        if (window) window->NotePath(online->path());
        StreamToWatchers(*online, live, options, window);
        return std::nullopt;
    }
    // The recording and the WAV, complete and empty.
    if (int signal = host::StopSignalCaught()) return live.EndNow(host::ReportStop(signal));
    // A stop signal and a closed window are looked at before the error is printed, so a player who
    // gave up waiting is not told of a failed connection.
    if (window && window->closeRequested()) return live.EndNow(0);
    std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
    return live.Finish(net::kExitNoGame);
}
