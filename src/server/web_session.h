#pragma once
// The TCP side: HTTP requests (the page's files, /stats) and, upgraded on
// /ws, a page's WebSocket into the rooms. Every read has a deadline and a
// size limit; a WebSocket message over kMaxMessage closes the connection
// with status 1009, a text message with 1003.
#include <boost/asio/ip/tcp.hpp>

#include "server/protocol.h"

namespace server {

class ServerApp;

constexpr size_t kMaxRequestHeader = 8192;  // bytes of an HTTP request's header; a page sends a few hundred
constexpr int kRequestSeconds = 30;         // for a whole request, or a connection between two
constexpr size_t kMaxQueuedMessages = 256;  // WebSocket messages waiting to be written to a slow page

// Serves the connection until it closes; `from` was admitted by the rooms and is released at its end.
void StartHttpSession(ServerApp& app, boost::asio::ip::tcp::socket socket, const Address& from);

}  // namespace server
