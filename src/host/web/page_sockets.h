#pragma once
// The page's one way out: the room server's WebSocket, which ENet's sockets in the page use as
// their network (page_sockets.cpp answers ENet's socket calls).
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::web {

// What the page's sockets call the room server, 0.0.0.0:0: the address of no socket of the page,
// to which a datagram goes out on the WebSocket, and from which what the WebSocket brings comes.
constexpr uint32_t kServerLabelHost = 0;
constexpr uint16_t kServerLabelPort = 0;
constexpr size_t kLargestMessage = 1212;  // the room protocol's largest message

// Opens the WebSocket to `url`, sleeping until it is open; false with `error` when it cannot be.
bool OpenServerSocket(const std::string& url, std::string& error);
// Why the WebSocket has gone, or "" while it is open.
std::string ServerSocketLost();

}  // namespace host::web
