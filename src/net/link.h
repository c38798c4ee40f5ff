#pragma once
// Our messages over a transport: each one datagram, read by wire's one reader;
// a datagram that is no message of ours is dropped as if it never came.
#include <cstdint>
#include <optional>

#include "net/transport.h"
#include "net/wire.h"

namespace net {

struct LinkEvent {
    enum class Kind { Connected, Message, Left } kind = Kind::Message;
    Message message;
};

// Reliable, ordered, and on its way at once.
void Send(Transport& link, const Message& message);
// Once, maybe never, maybe late: for what is sent again until the other side has it.
void SendUnreliable(Transport& link, const Message& message);
// The next event within `milliseconds` of the transport's time; nullopt when none came.
std::optional<LinkEvent> Poll(Transport& link, uint32_t milliseconds);
// Tells the other side why not and lets it go; a host waits for another.
void Refuse(Transport& link, Refusal why);

}  // namespace net
