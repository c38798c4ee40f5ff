#pragma once
// Watching a room's duel, from both sides: a watcher's run (--watch) plays the
// room's stream back as it grows; a room's host streams its duel to them
// (--watch-delay behind) and counts them.
#include <cstdint>
#include <memory>

#include "app/options.h"
#include "host/common/session.h"
#include "host/sdl/sdl_host.h"
#include "net/online.h"
#include "net/watch.h"

// --watch CODE: the room's stream so far, checked against this build before any frame, made the
// session's playback; a wrong code, a server that does not answer or a duel this build cannot play
// is exit 5.
std::unique_ptr<net::WatchFeed> WatchRoom(const Options& options, uint64_t dataHash, host::SessionOptions& session);

// Hosting a room: the session's frames streamed to its watchers, and their count in the window's.
void StreamToWatchers(net::OnlineGame& online, host::Session& live, const Options& options, host::SdlHost* window);

// The run has ended: the last of the stream handed on, and how many watched said on stderr.
void EndStream(net::OnlineGame& online);
