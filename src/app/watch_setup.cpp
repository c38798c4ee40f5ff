/*
 * Connects a session to a room's stream, as its source when watching and as its destination when
 * hosting. A watcher's feed must start before its replay can be taken and its header checked, and
 * only then is the session pointed at it. A host attaches the stream and the watcher count, then
 * finishes the stream at the end.
 */
#include "app/watch_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/replay_setup.h"
#include "app/run_end.h"
#include "host/common/replay.h"
#include "host/common/stop_signals.h"

std::unique_ptr<net::WatchFeed> WatchRoom(const Options& options, uint64_t dataHash, host::SessionOptions& session) {
    net::WatchOptions watching{options.server, options.serverPort, *options.watch, host::StopSignalCaught};
    std::string error;
    std::unique_ptr<net::WatchFeed> feed = net::WatchFeed::Start(watching, error);
    if (!feed) {
        std::fprintf(stderr, "airbrawl: --watch %s: %s\n", options.watch->c_str(), error.c_str());
        // A stop signal can also be why the start failed, as the feed is given the same test to
        // poll. The exit code is then the signal's.
        if (int signal = host::StopSignalCaught()) std::exit(host::ExitCodeForSignal(signal));
        std::exit(Ended(net::kExitNoGame));
    }
    session.playback = feed->Replay();
    std::string why = host::ReplayMismatch(session.playback->header, ThisBuild(dataHash));
    if (!why.empty()) {
        std::fprintf(stderr, "airbrawl: --watch %s: %s; it cannot be watched here\n", options.watch->c_str(),
                     why.c_str());
        std::exit(Ended(net::kExitNoGame));
    }
    // The session gets a plain pointer while the caller gets ownership, so the returned feed must
    // outlive the session's use of it.
    session.playbackFeed = feed.get();
    session.playbackName = "of room " + *options.watch;
    return feed;
}

void StreamToWatchers(net::OnlineGame& online, host::Session& live, const Options& options, host::SdlHost* window) {
    if (online.stream()) live.StreamTo(online.stream(), options.watchDelay);
    // The callback keeps a reference to `online`, which must therefore live as long as the window
    // may call it. A missing count shows as 0.
    if (window && online.watching()) window->NoteWatchers([&online] { return online.watching().value_or(0); });
}

void EndStream(net::OnlineGame& online) {
    online.FinishStream();
    // A count of 0 is still printed; only a missing one is passed over.
    if (online.watching()) std::fprintf(stderr, "airbrawl: %d watching\n", *online.watching());
}
