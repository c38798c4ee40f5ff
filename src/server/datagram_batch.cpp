/*
 * Moves datagrams between a UDP socket and fixed arrays of kBatchSize slots, and converts between
 * Address and the kernel's socket addresses. Receive fills the incoming slots, whose contents hold
 * until the next Receive. Queue copies each outgoing datagram into the next free slot, and Flush
 * sends the queued ones and empties the queue, so a caller must end a round of Queue calls with
 * Flush.
 */
#include "server/datagram_batch.h"

#include <algorithm>
#include <cstring>

namespace server {

namespace {

constexpr uint8_t kV4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

socklen_t ToSockaddr(const Address& to, bool v6Socket, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (!v6Socket) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(out);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(to.port);
        std::memcpy(&v4.sin_addr, to.bytes.data(), 4);
        return sizeof v4;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(to.port);
    if (to.family == 4) {
        std::memcpy(v6.sin6_addr.s6_addr, kV4MappedPrefix, 12);
        std::memcpy(v6.sin6_addr.s6_addr + 12, to.bytes.data(), 4);
    } else {
        std::memcpy(v6.sin6_addr.s6_addr, to.bytes.data(), 16);
    }
    return sizeof v6;
}

Address FromSockaddr(const sockaddr_storage& from) {
    Address a;
    if (from.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        a.family = 4;
        a.port = ntohs(v4.sin_port);
        std::memcpy(a.bytes.data(), &v4.sin_addr, 4);
        return a;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
    a.port = ntohs(v6.sin6_port);
    if (std::memcmp(v6.sin6_addr.s6_addr, kV4MappedPrefix, 12) == 0) {
        a.family = 4;
        std::memcpy(a.bytes.data(), v6.sin6_addr.s6_addr + 12, 4);
    } else {
        a.family = 6;
        std::memcpy(a.bytes.data(), v6.sin6_addr.s6_addr, 16);
    }
    return a;
}

DatagramBatch::DatagramBatch() {
    for (int i = 0; i < kBatchSize; i++) {
        inVectors_[i] = iovec{in_[i].data(), in_[i].size()};
        outVectors_[i] = iovec{out_[i].data(), 0};
    }
}

int DatagramBatch::Receive(int fd) {
    for (int i = 0; i < kBatchSize; i++) {
        // Rebuilt on each call because the kernel overwrites the name length, flags and message
        // length.
        inHeaders_[i] = mmsghdr{};
        inHeaders_[i].msg_hdr.msg_name = &inFrom_[i];
        inHeaders_[i].msg_hdr.msg_namelen = sizeof inFrom_[i];
        inHeaders_[i].msg_hdr.msg_iov = &inVectors_[i];
        inHeaders_[i].msg_hdr.msg_iovlen = 1;
    }
    // Does not block; nothing waiting and an error both return -1, which becomes 0.
    int got = recvmmsg(fd, inHeaders_.data(), kBatchSize, MSG_DONTWAIT, nullptr);
    return std::max(got, 0);
}

void DatagramBatch::Queue(int fd, bool v6Socket, const Address& to, std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxMessage) return;
    int i = queued_++;
    std::memcpy(out_[i].data(), bytes.data(), bytes.size());
    outVectors_[i].iov_len = bytes.size();
    outHeaders_[i] = mmsghdr{};
    outHeaders_[i].msg_hdr.msg_name = &outTo_[i];
    outHeaders_[i].msg_hdr.msg_namelen = ToSockaddr(to, v6Socket, outTo_[i]);
    outHeaders_[i].msg_hdr.msg_iov = &outVectors_[i];
    outHeaders_[i].msg_hdr.msg_iovlen = 1;
    // Flushing at the last slot keeps queued_ below kBatchSize on entry, so the index above stays
    // in range.
    if (queued_ == kBatchSize) Flush(fd);
}

void DatagramBatch::Flush(int fd) {
    int sent = 0;
    while (sent < queued_) {
        // If the fourth of ten is refused, the first call returns 3, the next fails and skips it,
        // and a third resumes at the fifth.
        int n = sendmmsg(fd, outHeaders_.data() + sent, static_cast<unsigned>(queued_ - sent), MSG_DONTWAIT);
        // A datagram the kernel refuses (a full buffer, an unreachable address) is skipped.
        sent += n > 0 ? n : 1;
    }
    queued_ = 0;
}

}  // namespace server
