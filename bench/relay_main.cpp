// The test relay as a program, for bench/online.sh: passes datagrams between
// one joining side and the host on 127.0.0.1 with 10 % dropped, some sent
// twice, each held back 0 to 80 ms. Prints its own port, then runs until killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "net/relay.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: airbrawl-relay HOST_PORT\n");
        return 2;
    }
    online_test::Relay relay(std::atoi(argv[1]), online_test::RelayFaults{}, 2026);
    std::printf("%d\n", relay.port());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
