/*
 * Carries messages between this process and one partner over a single ENet host. Listen or Reach
 * creates the host, Poll runs ENet and has Handle turn its events into LinkEvents, and Queue
 * encodes what is sent. Everything turns on partner_: Handle sets it on a connection, and a
 * disconnection, Refuse, Drop, Forget or Close clears it, after which sends do nothing. Poll has
 * to be called steadily, because ENet receives and resends inside it.
 */
#include "net/connection.h"

#include <chrono>

namespace net {

namespace {

constexpr size_t kHostingPeers = 2;              // the player, and room to tell a third one no
constexpr size_t kMaxPacketBytes = 4096;         // ENet drops anything longer before we see it
constexpr size_t kMaxWaitingBytes = 256 * 1024;  // queued for delivery from one peer, at most
constexpr uint32_t kCloseMilliseconds = 1000;
// Travels as the data of ENet's connect request; a hosting side refuses a peer that brings another
// value.
constexpr enet_uint32 kConnectMagic = kMagic;

bool EnetReady() {
    // Runs once per process; a failure is remembered too, and not tried again.
    static const bool ready = enet_initialize() == 0;
    return ready;
}

}  // namespace

Connection::~Connection() {
    // Comes before the host is destroyed, because the partner's peer lives in the host's memory.
    Close();
    if (host_) enet_host_destroy(host_);
}

bool Connection::Create(const ENetAddress* address, size_t peers, std::string& error) {
    if (!EnetReady()) {
        error = "the network cannot be used";
        return false;
    }
    // One channel and no bandwidth limit either way. A null address, on the joining side, lets the
    // system choose the port.
    host_ = enet_host_create(address, peers, 1, 0, 0);
    if (!host_) {
        error = address ? "cannot use port " + std::to_string(address->port) : "cannot open a network socket";
        return false;
    }
    // Both sides must set the same checksum, or each drops the other's datagrams.
    host_->checksum = enet_crc32;
    host_->maximumPacketSize = kMaxPacketBytes;
    host_->maximumWaitingData = kMaxWaitingBytes;
    return true;
}

bool Connection::Listen(uint16_t port, std::string& error) {
    hosting_ = true;
    ENetAddress address{ENET_HOST_ANY, port};
    return Create(&address, kHostingPeers, error);
}

// True means only that the attempt has begun; success comes later as a Connected event from Poll.
bool Connection::Reach(const std::string& name, uint16_t port, std::string& error) {
    if (name.find(':') != std::string::npos) {
        error = "IPv6 addresses cannot be joined yet: ENet 1.3 speaks IPv4 only";
        return false;
    }
    if (!Create(nullptr, 1, error)) return false;
    ENetAddress address{};
    address.port = port;
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        error = "cannot find the address " + name;
        return false;
    }
    if (!enet_host_connect(host_, &address, 1, kConnectMagic)) {
        error = "cannot connect to " + name;
        return false;
    }
    return true;
}

// Asks the socket itself, so after Listen(0) it gives the port the system chose; 0 when there is
// none.
uint16_t Connection::port() const {
    ENetAddress bound{};
    if (!host_ || enet_socket_get_address(host_->socket, &bound) != 0) return 0;
    return bound.port;
}

void Connection::Queue(const Message& message, bool reliable) {
    if (!partner_) return;
    std::vector<uint8_t> bytes = Encode(message);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet only once the send succeeds; after a failure it is still ours to free.
    if (packet && enet_peer_send(partner_, 0, packet) != 0) enet_packet_destroy(packet);
}

void Connection::Send(const Message& message) {
    Queue(message, true);
    if (host_) enet_host_flush(host_);
}

// Queued; the next Send, Flush or Poll puts them on the wire together.
void Connection::SendUnreliable(const Message& message) { Queue(message, false); }

void Connection::Flush() {
    if (host_) enet_host_flush(host_);
}

void Connection::RefuseStranger(ENetPeer* stranger) {
    std::vector<uint8_t> bytes = Encode(MakeRefuse(Refusal::Full));
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(stranger, 0, packet) != 0) enet_packet_destroy(packet);
    // Waits until the queued refusal has been delivered; a plain disconnect would throw it away.
    // The stranger never becomes partner_, so Handle ignores its later events.
    enet_peer_disconnect_later(stranger, 0);
}

std::optional<LinkEvent> Connection::Handle(ENetEvent& event) {
    switch (event.type) {
        // Only a hosting side checks who connects; a joining side has one peer, the one it called.
        case ENET_EVENT_TYPE_CONNECT:
            // One player a game: a third side, or one that comes back, hears no.
            if (hosting_ && (partner_ || locked_ || event.data != kConnectMagic)) {
                RefuseStranger(event.peer);
                return std::nullopt;
            }
            partner_ = event.peer;
            // With minimum and maximum equal, ENet gives up after 30 seconds without an
            // acknowledgement, whatever the round trip time. The 0 keeps ENet's default limit.
            enet_peer_timeout(partner_, 0, kEnetTimeoutMilliseconds, kEnetTimeoutMilliseconds);
            // Losses never thin out what we send: every input goes again until it is in.
            enet_peer_throttle_configure(partner_, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE,
                                         0);
            return LinkEvent{LinkEvent::Kind::Connected, {}};
        case ENET_EVENT_TYPE_RECEIVE: {
            std::optional<Message> message;
            // A stranger's packet is not parsed but still freed below, as the event hands over its
            // ownership.
            if (event.peer == partner_) message = Parse({event.packet->data, event.packet->dataLength});
            enet_packet_destroy(event.packet);
            if (!message) return std::nullopt;
            return LinkEvent{LinkEvent::Kind::Message, *message};
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            // A peer already refused or dropped also ends up here, and must not look like the
            // present partner leaving.
            if (event.peer != partner_) return std::nullopt;
            partner_ = nullptr;
            return LinkEvent{LinkEvent::Kind::Left, {}};
        case ENET_EVENT_TYPE_NONE:
            break;
    }
    return std::nullopt;
}

std::optional<LinkEvent> Connection::Poll(uint32_t milliseconds) {
    if (!host_) return std::nullopt;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        ENetEvent event;
        // Worked out anew each time round, as events that Handle swallows use up time: if a
        // stranger connects 15 ms into Poll(20), at most 5 ms of waiting remain.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        int got = enet_host_service(host_, &event, static_cast<enet_uint32>(std::max<int64_t>(left.count(), 0)));
        // A failure of ENet (below 0) looks the same to the caller as a quiet wait.
        if (got <= 0) return std::nullopt;
        if (std::optional<LinkEvent> handled = Handle(event)) return handled;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    }
}

void Connection::Refuse(Refusal why) {
    if (!partner_) return;
    Send(MakeRefuse(why));
    enet_peer_disconnect_later(partner_, 0);
    // Cleared last, since Send needs it. The peer's later disconnection then gives no Left event.
    partner_ = nullptr;
}

void Connection::Drop() {
    if (partner_) enet_peer_disconnect_later(partner_, 0);
    partner_ = nullptr;
}

void Connection::Forget() {
    // Discards what is queued and frees the peer at once; the other side is not told and no event
    // follows.
    if (partner_) enet_peer_reset(partner_);
    partner_ = nullptr;
}

void Connection::Close() {
    if (!host_ || !partner_) return;
    enet_peer_disconnect_later(partner_, 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseMilliseconds);
    ENetEvent event;
    // Services ENet in slices of 10 ms so that queued packets and the goodbye go out. Ends when
    // the partner acknowledges, after a second, or when ENet fails.
    while (partner_ && std::chrono::steady_clock::now() < until && enet_host_service(host_, &event, 10) >= 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == partner_) partner_ = nullptr;
        // What still arrives is not read, but has to be freed.
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    if (partner_) enet_peer_reset(partner_);
    partner_ = nullptr;
}

}  // namespace net
