#include "server/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace server_test {

namespace fs = std::filesystem;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

sockaddr_in ToSockaddr(const server::Address& a) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, a.bytes.data(), 4);
    to.sin_port = htons(a.port);
    return to;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments) {
    static int serial = 0;
    directory_ = fs::temp_directory_path() /
                 ("airbrawl-server-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    std::vector<std::string> command = {AIRBRAWL_SERVER_BINARY, "--listen", "127.0.0.1:0"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    child_ = test::ChildProcess(command, test::ChildOptions{{}, directory_, "out.txt", "err.txt"});
    if (!child_.started()) return;
    for (auto end = std::chrono::steady_clock::now() + kStartLimit; std::chrono::steady_clock::now() < end;) {
        std::string out = ReadAll(directory_ / "out.txt");
        if (size_t colon = out.rfind(':'); out.ends_with('\n') && colon != std::string::npos) {
            port_ = static_cast<uint16_t>(std::stoi(out.substr(colon + 1)));
            return;
        }
        if (child_.Wait(std::chrono::milliseconds(0))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ServerProcess::~ServerProcess() {
    if (child_.running()) {
        child_.Signal(SIGTERM);
        if (!child_.Wait(std::chrono::seconds(5))) child_.Kill();
    }
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

server::Address ServerProcess::address() const {
    server::Address a = *server::ParseAddress("127.0.0.1:0");
    a.port = port_;
    return a;
}

std::string ServerProcess::Log() const { return ReadAll(directory_ / "err.txt"); }

UdpSocket::UdpSocket(const char* loopback) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address_ = *server::ParseAddress(std::string(loopback) + ":0");
    sockaddr_in here = ToSockaddr(address_);
    bind(fd_, reinterpret_cast<sockaddr*>(&here), sizeof here);
    socklen_t size = sizeof here;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&here), &size);
    address_.port = ntohs(here.sin_port);
}

UdpSocket::~UdpSocket() { close(fd_); }

void UdpSocket::SendTo(const server::Address& to, std::span<const uint8_t> bytes) const {
    sockaddr_in where = ToSockaddr(to);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&where), sizeof where);
}

std::optional<std::vector<uint8_t>> UdpSocket::Receive(std::chrono::milliseconds limit, server::Address* from) const {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    std::vector<uint8_t> bytes(65536);
    sockaddr_in source{};
    socklen_t size = sizeof source;
    ssize_t got = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&source), &size);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    if (from) {
        *from = server::Address{};
        from->family = 4;
        std::memcpy(from->bytes.data(), &source.sin_addr, 4);
        from->port = ntohs(source.sin_port);
    }
    return bytes;
}

}  // namespace server_test
