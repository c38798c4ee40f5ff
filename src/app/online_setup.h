#pragma once
// Online play's connecting step, before the machine's first frame: the game and
// this build introduced to the other side, and the session handed the exchange.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/options.h"
#include "host/common/session.h"
#include "host/sdl/sdl_host.h"
#include "net/online.h"

// Shown in `window` when there is one. When it ends without a game, the session is finished and
// the run's exit code given; else `online` has started.
std::optional<int> Connect(Options& options, uint64_t dataHash, host::Session& live, host::SdlHost* window,
                           std::unique_ptr<net::OnlineGame>& online);
