#pragma once
// A bad network between two sides on 127.0.0.1: the relay listens on a port of
// its own and passes datagrams between the first sender and the host, dropping
// some, sending some twice, and holding each back for a random while, so that
// they also arrive out of order.
#include <atomic>
#include <cstdint>
#include <thread>

namespace online_test {

struct RelayFaults {
    double drop = 0.10;
    double duplicate = 0.05;
    int maxDelayMilliseconds = 80;
};

class Relay {
public:
    Relay(int hostPort, RelayFaults faults, uint32_t seed);
    ~Relay();
    int port() const { return port_; }
    uint64_t dropped() const { return dropped_; }

private:
    void Run();
    int socket_ = -1;
    int port_ = 0;
    int hostPort_;
    RelayFaults faults_;
    uint32_t seed_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0};
    std::thread thread_;
};

}  // namespace online_test
