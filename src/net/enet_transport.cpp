#include "net/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "net/admission.h"
#include "net/wire.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHostingPeers = 4;              // the player, room to tell a third one no, and for half-open attempts
constexpr size_t kMaxPacketBytes = 4096;         // ENet drops anything longer before we see it
constexpr size_t kMaxWaitingBytes = 256 * 1024;  // queued for delivery from one peer, at most
constexpr uint32_t kCloseMilliseconds = 1000;
// ENet gives up on a peer whose reliable packets go unanswered this long: three times the
// players' own silence rule, which decides while playing, since ENet's resends back off and the
// first to get through once a dead path is back may come seconds after it.
constexpr uint32_t kEnetTimeoutMilliseconds = 3 * kSilenceMilliseconds;
// A connection ENet began but the other side never completed gives its slot up after this.
constexpr auto kHalfOpenLimit = std::chrono::milliseconds(1000);
constexpr auto kAskAgain = std::chrono::milliseconds(250);  // a joiner's ask or proof, while unanswered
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

std::array<uint64_t, 2> RandomKey() {
    std::random_device random;
    auto word = [&random] { return (static_cast<uint64_t>(random()) << 32) | random(); };
    return {word(), word()};
}

class EnetTransport;
thread_local EnetTransport* servicing = nullptr;  // whose ENet host is being serviced: the intercept's

class EnetTransport : public Transport {
public:
    EnetTransport(bool hosting, std::vector<uint8_t> refusal, std::shared_ptr<SocketGuest> guest = nullptr)
        : hosting_(hosting), refusal_(refusal), gate_(RandomKey(), std::move(refusal)), guest_(std::move(guest)) {}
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

    int Intercept();

private:
    enum class Joining { Asking, Proving, Refused };

    int Service(ENetEvent* event, uint32_t milliseconds);
    int InterceptHosting(UdpAddress from);
    int InterceptJoining(UdpAddress from);
    void SendRaw(const ENetAddress& to, std::span<const uint8_t> bytes);
    bool GuestsOwn();
    void TendGuest();
    void ForwardShim();
    void KeepAsking();
    void EndHalfOpen();
    bool Busy() const;
    std::optional<TransportEvent> Handle(ENetEvent& event);
    void Queue(ENetPeer* peer, std::span<const uint8_t> datagram, Delivery delivery);
    void RefuseStranger(ENetPeer* stranger);

    ENetHost* host_ = nullptr;
    ENetPeer* partner_ = nullptr;
    bool hosting_;
    bool locked_ = false;
    std::vector<uint8_t> refusal_;  // what a third side is told
    Clock::time_point epoch_ = Clock::now();
    Gate gate_;                                              // hosting: who may speak ENet to us
    std::array<Clock::time_point, kHostingPeers> opened_{};  // hosting: when each peer slot began to connect
    ENetAddress hostAddress_{};                              // joining: whom we ask
    bool hostKnown_ = false;                                 // joining: whom to ask is known (a room tells it late)
    Joining joining_ = Joining::Asking;
    uint64_t cookie_ = 0;
    Clock::time_point lastAsked_{};
    std::optional<TransportEvent> pending_;  // joining: the host said no before ENet's connection
    std::shared_ptr<SocketGuest> guest_;     // the room protocol on the same socket, when there is one
    ENetSocket shim_ = ENET_SOCKET_NULL;     // loopback: what ENet sends here goes through the relay
    ENetAddress shimAddress_{};
    uint16_t enetPort_ = 0;  // ENet's socket, the one sender the shim takes
};

int Intercept(ENetHost*, ENetEvent*) { return servicing ? servicing->Intercept() : 0; }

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
    return true;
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
    host_->intercept = net::Intercept;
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
    hostAddress_ = address;
    hostKnown_ = true;
    KeepAsking();
    return true;
}

void EnetTransport::SendRaw(const ENetAddress& to, std::span<const uint8_t> bytes) {
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(host_->socket, &to, &buffer, 1);
}

// A joiner asks for its cookie, then proves it, until the host answers through ENet.
void EnetTransport::KeepAsking() {
    if (hosting_ || partner_ || !hostKnown_ || joining_ == Joining::Refused) return;
    if (Clock::now() - lastAsked_ < kAskAgain) return;
    lastAsked_ = Clock::now();
    SendRaw(hostAddress_, joining_ == Joining::Asking ? MakeAsk() : MakeProof(cookie_));
}

// A slot held by a half-open attempt is no player: it is freed soon, and the joiner's ENet tries again.
bool EnetTransport::Busy() const { return partner_ || locked_; }

// The guest's datagrams stay with it; what the relay carries reaches ENet as if from the shim.
bool EnetTransport::GuestsOwn() {
    if (!guest_) return false;
    std::span<const uint8_t> bytes(host_->receivedData, host_->receivedDataLength);
    std::optional<std::span<const uint8_t>> game = guest_->Arrived(FromEnet(host_->receivedAddress), bytes);
    if (!game) return true;
    if (game->data() != bytes.data() || game->size() != bytes.size()) {
        host_->receivedAddress = shimAddress_;
        host_->receivedData = const_cast<uint8_t*>(game->data());
        host_->receivedDataLength = game->size();
    }
    return false;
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
        server::Outgoing out = guest_->Wrap({bytes, static_cast<size_t>(got)});
        SendRaw(ToEnet(out.to), out.bytes);
    }
}

// The guest's own messages go; a joiner asks the host once the room has told it the way.
void EnetTransport::TendGuest() {
    for (const server::Outgoing& out : guest_->Due()) SendRaw(ToEnet(out.to), out.bytes);
    ForwardShim();
    GuestRoute route = guest_->Route();
    if (hosting_ || hostKnown_ || route.kind == GuestRoute::Kind::Unknown) return;
    hostAddress_ = route.kind == GuestRoute::Kind::Direct ? ToEnet(route.direct) : shimAddress_;
    hostKnown_ = true;
    KeepAsking();
}

int EnetTransport::Intercept() {
    if (GuestsOwn()) return 1;
    UdpAddress from{host_->receivedAddress.host, host_->receivedAddress.port};
    return hosting_ ? InterceptHosting(from) : InterceptJoining(from);
}

// 1: the datagram is ours and ENet never sees it; 0: ENet's.
int EnetTransport::InterceptHosting(UdpAddress from) {
    for (size_t i = 0; i < host_->peerCount; i++) {
        const ENetPeer& peer = host_->peers[i];
        if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.host == from.host &&
            peer.address.port == from.port) {
            return 0;
        }
    }
    std::span<const uint8_t> datagram(host_->receivedData, host_->receivedDataLength);
    auto now = std::chrono::duration_cast<Milliseconds>(Clock::now() - epoch_);
    std::vector<uint8_t> reply;
    bool toEnet = gate_.Check(datagram, from, now, Busy(), reply);
    if (!reply.empty()) SendRaw(host_->receivedAddress, reply);
    return toEnet ? 0 : 1;
}

int EnetTransport::InterceptJoining(UdpAddress from) {
    std::span<const uint8_t> datagram(host_->receivedData, host_->receivedDataLength);
    if (!IsAdmission(datagram)) return 0;
    std::optional<Answer> answer = ReadAnswer(datagram);
    if (!answer || from != UdpAddress{hostAddress_.host, hostAddress_.port} || joining_ != Joining::Asking) return 1;
    if (answer->busy) {
        joining_ = Joining::Refused;
        pending_ = TransportEvent{TransportEvent::Kind::Datagram, std::move(answer->refusal)};
        return 1;
    }
    joining_ = Joining::Proving;
    cookie_ = answer->cookie;
    lastAsked_ = {};
    KeepAsking();
    enet_host_connect(host_, &hostAddress_, 1, kConnectData);
    return 1;
}

// A slot ENet gave a connection that was never completed is freed for the next one.
void EnetTransport::EndHalfOpen() {
    if (!hosting_) return;
    Clock::time_point now = Clock::now();
    for (size_t i = 0; i < host_->peerCount; i++) {
        ENetPeer& peer = host_->peers[i];
        bool opening = peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_CONNECTED &&
                       peer.state != ENET_PEER_STATE_DISCONNECT_LATER && &peer != partner_;
        if (!opening) {
            opened_[i] = {};
        } else if (opened_[i] == Clock::time_point{}) {
            opened_[i] = now;
        } else if (now - opened_[i] > kHalfOpenLimit) {
            enet_peer_reset(&peer);
            opened_[i] = {};
        }
    }
}

// enet_host_service, with the guest, when there is one, tended every slice of the wait.
int EnetTransport::Service(ENetEvent* event, uint32_t milliseconds) {
    servicing = this;
    if (!guest_) {
        int got = enet_host_service(host_, event, milliseconds);
        servicing = nullptr;
        return got;
    }
    auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    int got = 0;
    for (;;) {
        TendGuest();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        uint32_t slice = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, kGuestSliceMilliseconds));
        got = enet_host_service(host_, event, slice);
        ForwardShim();
        if (got != 0 || Clock::now() >= until) break;
    }
    servicing = nullptr;
    return got;
}

uint16_t EnetTransport::port() const {
    ENetAddress bound{};
    if (!host_ || enet_socket_get_address(host_->socket, &bound) != 0) return 0;
    return bound.port;
}

void EnetTransport::Queue(ENetPeer* peer, std::span<const uint8_t> datagram, Delivery delivery) {
    // Unsequenced: ENet would otherwise hold an unreliable datagram behind a reliable one sent
    // before it until that arrives, and one lost reliable message would stall the input behind it.
    enet_uint32 flags = delivery == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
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
            if (hosting_ && (partner_ || locked_ || event.data != kConnectData)) {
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
        KeepAsking();
        EndHalfOpen();
        if (pending_) return std::exchange(pending_, std::nullopt);
        ENetEvent event;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // Short services, so that a joiner asks again and a half-open slot is freed while we wait.
        auto slice = std::clamp<int64_t>(left.count(), 0, kAskAgain.count() / 5);
        int got = Service(&event, static_cast<enet_uint32>(slice));
        if (got < 0) return std::nullopt;
        if (got == 0) {
            if (pending_) return std::exchange(pending_, std::nullopt);
            if (Clock::now() >= until) return std::nullopt;
            continue;
        }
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
    while (partner_ && Clock::now() < until && Service(&event, 10) >= 0) {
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
