#include "net/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

#include "net/wire.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHostingPeers = 2;              // the player, and room to tell a third one no
constexpr size_t kMaxPacketBytes = 4096;         // ENet drops anything longer before we see it
constexpr size_t kMaxWaitingBytes = 256 * 1024;  // queued for delivery from one peer, at most
constexpr uint32_t kCloseMilliseconds = 1000;
constexpr enet_uint32 kConnectMagic = kMagic;
// ENet gives up on a peer whose reliable packets go unanswered this long. The players' own
// silence limit decides while playing; this is for the handshake and a last resort.
constexpr uint32_t kEnetTimeoutMilliseconds = 30000;
// With a guest on the socket, a wait is cut in slices this long so that its messages go on time.
constexpr uint32_t kGuestSliceMilliseconds = 2;
constexpr size_t kLargestDatagram = 1500;  // a loopback datagram from our own ENet, at most

server::Address FromEnet(const ENetAddress& address) {
    server::Address out;
    out.family = 4;
    std::memcpy(out.bytes.data(), &address.host, 4);  // both in network order
    out.port = address.port;
    return out;
}

ENetAddress ToEnet(const server::Address& address) {
    ENetAddress out{};
    std::memcpy(&out.host, address.bytes.data(), 4);
    out.port = address.port;
    return out;
}

bool EnetReady() {
    static const bool ready = enet_initialize() == 0;
    return ready;
}

class EnetTransport : public Transport {
public:
    EnetTransport(bool hosting, std::vector<uint8_t> refusal, std::shared_ptr<SocketGuest> guest = nullptr)
        : hosting_(hosting), refusal_(std::move(refusal)), guest_(std::move(guest)) {}
    ~EnetTransport() override;

    bool Create(const ENetAddress* address, size_t peers, std::string& error);
    bool Connect(const std::string& name, uint16_t port, std::string& error);
    bool OpenShim(std::string& error);
    uint16_t port() const;

    void Send(std::span<const uint8_t> datagram, Delivery delivery) override;
    void Flush() override;
    std::optional<TransportEvent> Poll(uint32_t milliseconds) override;
    std::chrono::microseconds Now() const override;
    bool connected() const override { return partner_ != nullptr; }
    void Lock() override { locked_ = true; }
    void Drop() override;
    void Forget() override;
    void Close() override;

private:
    std::optional<TransportEvent> Handle(ENetEvent& event);
    void Queue(ENetPeer* peer, std::span<const uint8_t> datagram, Delivery delivery);
    void RefuseStranger(ENetPeer* stranger);
    int Service(ENetEvent& event, uint32_t milliseconds);
    void TendGuest();
    void SendRaw(const server::Outgoing& out);
    void ForwardShim();
    static int Intercept(ENetHost* host, ENetEvent* event);

    ENetHost* host_ = nullptr;
    ENetPeer* partner_ = nullptr;
    bool hosting_;
    bool locked_ = false;
    std::vector<uint8_t> refusal_;  // what a third side is told
    Clock::time_point epoch_ = Clock::now();
    std::shared_ptr<SocketGuest> guest_;  // the room protocol on the same socket, when there is one
    bool connecting_ = false;             // joining with a guest: ENet's connect is out
    ENetSocket shim_ = ENET_SOCKET_NULL;  // loopback: what ENet sends here goes through the relay
    ENetAddress shimAddress_{};
    uint16_t enetPort_ = 0;  // ENet's socket, the one sender the shim takes
};

// The transport whose host is being serviced; ENet's intercept hook has no room for it.
thread_local EnetTransport* servicing = nullptr;

EnetTransport::~EnetTransport() {
    Close();
    if (host_) enet_host_destroy(host_);
    if (shim_ != ENET_SOCKET_NULL) enet_socket_destroy(shim_);
}

bool EnetTransport::OpenShim(std::string& error) {
    shim_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress loopback{};
    enet_address_set_host_ip(&loopback, "127.0.0.1");
    if (shim_ == ENET_SOCKET_NULL || enet_socket_bind(shim_, &loopback) != 0 ||
        enet_socket_set_option(shim_, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
        enet_socket_get_address(shim_, &shimAddress_) != 0) {
        error = "cannot open a loopback socket for the relay";
        return false;
    }
    enetPort_ = port();
    host_->intercept = &EnetTransport::Intercept;
    return true;
}

// The guest's datagrams stay with it; what the relay carries reaches ENet as if from the shim.
int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    EnetTransport* self = servicing;
    if (!self || !self->guest_) return 0;
    std::span<const uint8_t> bytes(host->receivedData, host->receivedDataLength);
    std::optional<std::span<const uint8_t>> game = self->guest_->Arrived(FromEnet(host->receivedAddress), bytes);
    if (!game) return 1;
    if (game->data() != bytes.data() || game->size() != bytes.size()) {
        host->receivedAddress = self->shimAddress_;
        host->receivedData = const_cast<uint8_t*>(game->data());
        host->receivedDataLength = game->size();
    }
    return 0;
}

void EnetTransport::SendRaw(const server::Outgoing& out) {
    ENetAddress to = ToEnet(out.to);  // the server's address, when it is for the server
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(out.bytes.data());
    buffer.dataLength = out.bytes.size();
    enet_socket_send(host_->socket, &to, &buffer, 1);
}

// What ENet sent to the shim goes to the other player through the relay.
void EnetTransport::ForwardShim() {
    uint8_t bytes[kLargestDatagram];
    for (;;) {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = bytes;
        buffer.dataLength = sizeof bytes;
        int got = enet_socket_receive(shim_, &from, &buffer, 1);
        if (got <= 0) return;
        // Only ENet's own: another program on this machine is not let into the relay.
        if (from.host != shimAddress_.host || from.port != enetPort_) continue;
        SendRaw(guest_->Wrap({bytes, static_cast<size_t>(got)}));
    }
}

void EnetTransport::TendGuest() {
    for (const server::Outgoing& out : guest_->Due()) SendRaw(out);
    ForwardShim();
    GuestRoute route = guest_->Route();
    if (hosting_ || connecting_ || route.kind == GuestRoute::Kind::Unknown) return;
    ENetAddress to = route.kind == GuestRoute::Kind::Direct ? ToEnet(route.direct) : shimAddress_;
    connecting_ = enet_host_connect(host_, &to, 1, kConnectMagic) != nullptr;
}

// enet_host_service, with the guest tended every slice of the wait.
int EnetTransport::Service(ENetEvent& event, uint32_t milliseconds) {
    if (!guest_) return enet_host_service(host_, &event, milliseconds);
    auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    servicing = this;
    int got = 0;
    for (;;) {
        TendGuest();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        uint32_t slice = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, kGuestSliceMilliseconds));
        got = enet_host_service(host_, &event, slice);
        ForwardShim();
        if (got != 0 || Clock::now() >= until) break;
    }
    servicing = nullptr;
    return got;
}

bool EnetTransport::Create(const ENetAddress* address, size_t peers, std::string& error) {
    if (!EnetReady()) {
        error = "the network cannot be used";
        return false;
    }
    host_ = enet_host_create(address, peers, 1, 0, 0);
    if (!host_) {
        error = address ? "cannot use port " + std::to_string(address->port) : "cannot open a network socket";
        return false;
    }
    host_->checksum = enet_crc32;
    host_->maximumPacketSize = kMaxPacketBytes;
    host_->maximumWaitingData = kMaxWaitingBytes;
    return true;
}

bool EnetTransport::Connect(const std::string& name, uint16_t port, std::string& error) {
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

uint16_t EnetTransport::port() const {
    ENetAddress bound{};
    if (!host_ || enet_socket_get_address(host_->socket, &bound) != 0) return 0;
    return bound.port;
}

void EnetTransport::Queue(ENetPeer* peer, std::span<const uint8_t> datagram, Delivery delivery) {
    enet_uint32 flags = delivery == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(datagram.data(), datagram.size(), flags);
    if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

// A reliable datagram goes on the wire at once; unreliable ones wait for the next Flush or Poll.
void EnetTransport::Send(std::span<const uint8_t> datagram, Delivery delivery) {
    if (!partner_) return;
    Queue(partner_, datagram, delivery);
    if (delivery == Delivery::Reliable) Flush();
}

void EnetTransport::Flush() {
    if (!host_) return;
    enet_host_flush(host_);
    if (guest_) ForwardShim();
}

void EnetTransport::RefuseStranger(ENetPeer* stranger) {
    Queue(stranger, refusal_, Delivery::Reliable);
    enet_peer_disconnect_later(stranger, 0);
}

std::optional<TransportEvent> EnetTransport::Handle(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // One player a game: a third side, or one that comes back, hears no.
            if (hosting_ && (partner_ || locked_ || event.data != kConnectMagic)) {
                RefuseStranger(event.peer);
                return std::nullopt;
            }
            partner_ = event.peer;
            enet_peer_timeout(partner_, 0, kEnetTimeoutMilliseconds, kEnetTimeoutMilliseconds);
            // Losses never thin out what we send: every input goes again until it is in.
            enet_peer_throttle_configure(partner_, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE,
                                         0);
            return TransportEvent{TransportEvent::Kind::Arrived, {}};
        case ENET_EVENT_TYPE_RECEIVE: {
            std::optional<TransportEvent> datagram;
            if (event.peer == partner_) {
                const uint8_t* bytes = event.packet->data;
                datagram = TransportEvent{TransportEvent::Kind::Datagram, {bytes, bytes + event.packet->dataLength}};
            }
            enet_packet_destroy(event.packet);
            return datagram;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer != partner_) return std::nullopt;
            partner_ = nullptr;
            return TransportEvent{TransportEvent::Kind::Departed, {}};
        case ENET_EVENT_TYPE_NONE:
            break;
    }
    return std::nullopt;
}

std::optional<TransportEvent> EnetTransport::Poll(uint32_t milliseconds) {
    if (!host_) return std::nullopt;
    auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        ENetEvent event;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        int got = Service(event, static_cast<enet_uint32>(std::max<int64_t>(left.count(), 0)));
        if (got <= 0) return std::nullopt;
        if (std::optional<TransportEvent> handled = Handle(event)) return handled;
        if (Clock::now() >= until) return std::nullopt;
    }
}

std::chrono::microseconds EnetTransport::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch_);
}

void EnetTransport::Drop() {
    if (partner_) enet_peer_disconnect_later(partner_, 0);
    partner_ = nullptr;
}

void EnetTransport::Forget() {
    if (partner_) enet_peer_reset(partner_);
    partner_ = nullptr;
}

void EnetTransport::Close() {
    if (!host_ || !partner_) return;
    enet_peer_disconnect_later(partner_, 0);
    auto until = Clock::now() + std::chrono::milliseconds(kCloseMilliseconds);
    ENetEvent event;
    while (partner_ && Clock::now() < until && Service(event, 10) >= 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == partner_) partner_ = nullptr;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    if (partner_) enet_peer_reset(partner_);
    partner_ = nullptr;
}

}  // namespace

std::unique_ptr<Transport> HostOverUdp(uint16_t port, std::vector<uint8_t> refusal, uint16_t& bound,
                                       std::string& error) {
    auto transport = std::make_unique<EnetTransport>(true, std::move(refusal));
    ENetAddress address{ENET_HOST_ANY, port};
    if (!transport->Create(&address, kHostingPeers, error)) return nullptr;
    bound = transport->port();
    return transport;
}

std::unique_ptr<Transport> OverSharedUdp(bool hosting, std::shared_ptr<SocketGuest> guest, std::vector<uint8_t> refusal,
                                         uint16_t& bound, std::string& error) {
    auto transport = std::make_unique<EnetTransport>(hosting, std::move(refusal), std::move(guest));
    ENetAddress any{ENET_HOST_ANY, 0};
    if (!transport->Create(&any, hosting ? kHostingPeers : 1, error) || !transport->OpenShim(error)) return nullptr;
    bound = transport->port();
    return transport;
}

std::unique_ptr<Transport> JoinOverUdp(const std::string& address, uint16_t port, std::string& error) {
    auto transport = std::make_unique<EnetTransport>(false, std::vector<uint8_t>{});
    if (!transport->Connect(address, port, error)) return nullptr;
    return transport;
}

}  // namespace net
