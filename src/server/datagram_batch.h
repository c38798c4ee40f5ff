#pragma once
// Datagrams read and written many to a system call (recvmmsg, sendmmsg):
// under load a wake finds dozens waiting, and the relay's answers to them
// leave together. A full socket buffer drops what does not fit, as the
// network may.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <span>

#include "server/protocol.h"

namespace server {

constexpr int kBatchSize = 64;           // datagrams a call
constexpr size_t kReceiveBuffer = 2048;  // more than kMaxMessage, so an oversized one is seen as such

// The socket address of `to` for a socket of the family `v6Socket` says (IPv4 mapped into a dual-stack one).
socklen_t ToSockaddr(const Address& to, bool v6Socket, sockaddr_storage& out);
Address FromSockaddr(const sockaddr_storage& from);

class DatagramBatch {
public:
    DatagramBatch();

    // Reads what is waiting on `fd`, up to kBatchSize; how many.
    int Receive(int fd);
    std::span<uint8_t> Bytes(int i) { return std::span(in_[i].data(), inHeaders_[i].msg_len); }
    Address From(int i) const { return FromSockaddr(inFrom_[i]); }

    // Holds one to send with the others; sends all when full.
    void Queue(int fd, bool v6Socket, const Address& to, std::span<const uint8_t> bytes);
    void Flush(int fd);

private:
    std::array<std::array<uint8_t, kReceiveBuffer>, kBatchSize> in_;
    std::array<sockaddr_storage, kBatchSize> inFrom_;
    std::array<iovec, kBatchSize> inVectors_;
    std::array<mmsghdr, kBatchSize> inHeaders_;
    std::array<std::array<uint8_t, kMaxMessage>, kBatchSize> out_;
    std::array<sockaddr_storage, kBatchSize> outTo_;
    std::array<iovec, kBatchSize> outVectors_;
    std::array<mmsghdr, kBatchSize> outHeaders_;
    int queued_ = 0;
};

}  // namespace server
