/*
 * Turns messages into datagrams for a Transport and its events back into LinkEvents; Poll hides
 * datagrams that Parse turns down, and Refuse builds on Send.
 */
#include "net/link.h"

#include <algorithm>

namespace net {

void Send(Transport& link, const Message& message) { link.Send(Encode(message), Delivery::Reliable); }

void SendUnreliable(Transport& link, const Message& message) { link.Send(Encode(message), Delivery::Unreliable); }

std::optional<LinkEvent> Poll(Transport& link, uint32_t milliseconds) {
    std::chrono::microseconds until = link.Now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - link.Now()).count();
        // Each pass waits only for what is left of the deadline, so unreadable datagrams cannot
        // stretch it: after one at 30 ms of 100, the next wait is 70. Below zero, the cast to
        // unsigned would make a huge wait, hence the clamp.
        std::optional<TransportEvent> event = link.Poll(static_cast<uint32_t>(std::max<int64_t>(left, 0)));
        if (!event) return std::nullopt;
        switch (event->kind) {
            case TransportEvent::Kind::Arrived:
                return LinkEvent{LinkEvent::Kind::Connected, {}};
            case TransportEvent::Kind::Departed:
                return LinkEvent{LinkEvent::Kind::Left, {}};
            case TransportEvent::Kind::Datagram:
                if (std::optional<Message> message = Parse(event->bytes)) {
                    return LinkEvent{LinkEvent::Kind::Message, std::move(*message)};
                }
                break;
        }
        if (link.Now() >= until) return std::nullopt;
    }
}

void Refuse(Transport& link, Refusal why) {
    if (!link.connected()) return;
    // The refusal has to go before Drop, while there is still a connection to carry it.
    Send(link, MakeRefuse(why));
    link.Drop();
}

}  // namespace net
