/*
 * Fills a buffer from getrandom, asking again for whatever a short or interrupted read left, so a
 * normal return means the whole buffer was written.
 */
#include "server/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace server {

void SecureRandom(std::span<uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        filled += static_cast<size_t>(got);
    }
}

}  // namespace server
