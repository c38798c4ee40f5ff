#pragma once
// Datagrams to the one other side, and the clock they are timed by. Online play
// talks only to this: over UDP in the game (net/enet_transport.h), in-process
// on virtual time in the tests.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace net {

// The other side not heard from this long has left. A shorter silence (a path gone dead for a
// while) is waited out and the duel goes on where it stood: every timer on the way outlasts it.
constexpr uint32_t kSilenceMilliseconds = 10000;

enum class Delivery {
    Reliable,    // arrives once, in order with the other reliable ones, or the other side leaves
    Unreliable,  // once, maybe never, maybe late, maybe out of order
};

struct TransportEvent {
    enum class Kind {
        Arrived,   // the other side is there
        Datagram,  // it sent `bytes`
        Departed,  // it has gone: closed, refused us, or stopped answering
    } kind = Kind::Datagram;
    std::vector<uint8_t> bytes;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Queued for the other side; Flush, or the next Poll, puts what is queued on its way.
    virtual void Send(std::span<const uint8_t> datagram, Delivery delivery) = 0;
    virtual void Flush() = 0;
    // The next event within `milliseconds` of the transport's own time; nullopt when none came.
    virtual std::optional<TransportEvent> Poll(uint32_t milliseconds) = 0;
    // The transport's clock, which every wait of online play is measured on.
    virtual std::chrono::microseconds Now() const = 0;

    virtual bool connected() const = 0;
    // Hosting: the game has its two players; whoever arrives from now on is refused.
    virtual void Lock() = 0;
    // Lets the other side go once what was sent is delivered; a host then waits for another.
    virtual void Drop() = 0;
    // The other side is gone or silent: nothing more is sent to it, and nothing waited for.
    virtual void Forget() = 0;
    // Goes quietly: what was sent is delivered first, for a short while at most.
    virtual void Close() = 0;
};

// A transport in front of another, passing everything on: one that adds to a transport changes
// only what it must.
class ForwardingTransport : public Transport {
public:
    explicit ForwardingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}

    void Send(std::span<const uint8_t> datagram, Delivery delivery) override { inner_->Send(datagram, delivery); }
    void Flush() override { inner_->Flush(); }
    std::optional<TransportEvent> Poll(uint32_t milliseconds) override { return inner_->Poll(milliseconds); }
    std::chrono::microseconds Now() const override { return inner_->Now(); }
    bool connected() const override { return inner_->connected(); }
    void Lock() override { inner_->Lock(); }
    void Drop() override { inner_->Drop(); }
    void Forget() override { inner_->Forget(); }
    void Close() override { inner_->Close(); }

protected:
    Transport& inner() { return *inner_; }

private:
    std::unique_ptr<Transport> inner_;
};

}  // namespace net
