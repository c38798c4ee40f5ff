#include "support/xvfb.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace test {

namespace {

constexpr int kStartAttempts = 3;
constexpr int kConnectTries = 40;  // 50 ms apart

// The server answers on its Unix socket once it is ready for clients.
bool Answers(const std::string& display) {
    std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool Xvfb::Installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

Xvfb::Xvfb() {
    for (int attempt = 0; attempt < kStartAttempts && display_.empty(); attempt++) {
        if (!Start()) Stop();
    }
}

Xvfb::~Xvfb() { Stop(); }

// -displayfd: the server writes its display number to the pipe when it is up.
bool Xvfb::Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        std::freopen("/dev/null", "w", stderr);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got <= 0) return false;
    std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
    for (int i = 0; i < kConnectTries; i++) {
        if (Answers(display)) {
            display_ = display;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Xvfb::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
}

}  // namespace test
