#include "support/xvfb.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace test {

namespace {

constexpr int kStartAttempts = 3;
constexpr int kConnectTries = 40;    // 50 ms apart
constexpr int kFirstDisplay = 100;   // above those desktops and other tools take
constexpr int kDisplaySpread = 800;  // test programs running at once start apart

// Connects to display `number`'s socket: a file under /tmp/.X11-unix, or the abstract name
// of that path, which every process sharing the network namespace sees whatever its /tmp.
bool Answers(int number, bool abstract) {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), sizeof address.sun_path - 2);
    socklen_t length = abstract ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())
                                : static_cast<socklen_t>(sizeof address);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return ok;
}

// A number no other server holds. Xlib tries the abstract socket first, so a server of
// another /tmp on the same number would take this one's clients.
// Each server of a test program takes a new number: one just stopped may linger in clients' caches.
int FreeDisplayNumber() {
    static int next = kFirstDisplay + getpid() % kDisplaySpread;
    for (int number = next++;; number = next++) {
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
        if (Answers(number, true) || Answers(number, false)) continue;
        return number;
    }
}

}  // namespace

std::vector<std::string> RendererArguments() {
    const char* renderer = std::getenv("AIRBRAWL_TEST_RENDERER");
    if (!renderer || !*renderer) return {};
    return {"--renderer", renderer};
}

bool Xvfb::Installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

Xvfb::Xvfb() {
    for (int attempt = 0; attempt < kStartAttempts && display_.empty(); attempt++) {
        if (!Start()) Stop();
    }
}

Xvfb::~Xvfb() { Stop(); }

// Up once it answers on its socket; gone at once when another server took the number first.
bool Xvfb::Start() {
    int number = FreeDisplayNumber();
    std::string display = ":" + std::to_string(number);
    // -nolisten local: no abstract socket, which servers of other sandboxes would see.
    // -noreset: by default the server resets when its last client leaves (SDL's first
    // look at the display is one), and a client connecting meanwhile is refused.
    server_ = ChildProcess(
        {"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-nolisten", "local", "-noreset"},
        {.err = "/dev/null"});
    for (int i = 0; i < kConnectTries && server_.started(); i++) {
        if (server_.Wait(std::chrono::milliseconds(0))) return false;
        if (Answers(number, false)) {
            display_ = display;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Xvfb::Stop() {
    server_.Signal(SIGTERM);
    server_.Wait();
    display_.clear();
}

}  // namespace test
