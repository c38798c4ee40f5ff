#pragma once
// One ENet host and the one peer it plays with: reliable, ordered messages over
// UDP. A hosting side refuses every other peer that connects; datagrams that
// fail ENet's checksum, messages that do not parse and floods are dropped.
#include <enet/enet.h>

#include <cstdint>
#include <optional>
#include <string>

#include "net/wire.h"

namespace net {

constexpr uint16_t kDefaultPort = 27470;
constexpr uint32_t kSilenceMilliseconds = 5000;  // not heard from this long: the other side has left
// ENet gives up on a peer whose reliable packets go unanswered this long. The players' own
// silence limit above decides while playing; this is for the handshake and a last resort.
constexpr uint32_t kEnetTimeoutMilliseconds = 30000;

struct LinkEvent {
    enum class Kind { Connected, Message, Left } kind = Kind::Message;
    Message message;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Hosting: binds `port` (0: any free one) on every address.
    bool Listen(uint16_t port, std::string& error);
    // Joining: starts connecting to `address`:`port`.
    bool Reach(const std::string& address, uint16_t port, std::string& error);
    uint16_t port() const;

    void Send(const Message& message);
    // Once, maybe never, maybe late: for what is sent again until the other side has it.
    void SendUnreliable(const Message& message);
    void Flush();
    // The next event within `milliseconds`; nullopt when none came.
    std::optional<LinkEvent> Poll(uint32_t milliseconds);
    bool connected() const { return partner_ != nullptr; }
    // Hosting: the game has its two players; whoever connects from now on is refused.
    void Lock() { locked_ = true; }
    // Tells the partner why not and lets it go; the host waits for another.
    void Refuse(Refusal why);
    // Lets a partner go that broke off its handshake.
    void Drop();
    // The partner is gone or silent: nothing more is sent to it, and nothing waited for.
    void Forget();
    // Goes quietly: what was sent is delivered first, for a short while at most.
    void Close();

private:
    bool Create(const ENetAddress* address, size_t peers, std::string& error);
    std::optional<LinkEvent> Handle(ENetEvent& event);
    void Queue(const Message& message, bool reliable);
    void RefuseStranger(ENetPeer* stranger);

    ENetHost* host_ = nullptr;
    ENetPeer* partner_ = nullptr;
    bool hosting_ = false;
    bool locked_ = false;
};

}  // namespace net
