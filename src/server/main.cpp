// airbrawl-server: rooms, the rendezvous and the relay for online duels, and
// the page, on one port for TCP and UDP alike.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "server/server_app.h"

namespace {

constexpr int kExitBadOption = 2;     // a bad option: its line on stderr
constexpr int kExitCannotListen = 4;  // a socket or the web folder could not be opened

constexpr const char* kUsage =
    "usage: airbrawl-server --listen ADDRESS:PORT [--web DIR] [--watchers-per-address N]\n"
    "  --listen ADDRESS:PORT  a numeric address and port for TCP and UDP alike\n"
    "                         (0.0.0.0:6470, [::]:6470 for both families; port 0: any free one)\n"
    "  --web DIR              serve the browser build from DIR at /\n"
    "  --watchers-per-address N  watchers of duels from one address (default 16, at most 10000)\n"
    "  --help, --version      print and exit\n";

// Returns the exit code instead of exiting, so main can hand it straight back.
int BadOption(const std::string& why) {
    std::fprintf(stderr, "airbrawl-server: %s\n%s", why.c_str(), kUsage);
    return kExitBadOption;
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    bool listenGiven = false;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // Options act in order: a bad one before --help still fails, and those after it are not
        // looked at.
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("airbrawl-server %s, room protocol %d\n", AIRBRAWL_VERSION, server::kProtocolVersion);
            return 0;
        }
        // Checked before any branch steps to its value, so each argv[++i] below is a real
        // argument. The value may look like an option: "--listen --web" takes "--web" as the
        // address and is refused.
        if ((arg == "--listen" || arg == "--web" || arg == "--watchers-per-address") && i + 1 == argc)
            return BadOption(std::string(arg) + " needs a value");
        if (arg == "--listen") {
            std::optional<server::Address> listen = server::ParseAddress(argv[++i]);
            if (!listen) return BadOption(std::string("--listen ") + argv[i] + ": not a numeric ADDRESS:PORT");
            options.listen = *listen;
            listenGiven = true;
        } else if (arg == "--web") {
            options.webFolder = argv[++i];
        } else if (arg == "--watchers-per-address") {
            std::string_view count = argv[++i];
            int value = 0;
            // from_chars stops at the first character that is not a digit, so "16x" parses as 16
            // and only the comparison of end with the text's end refuses it. Empty or overflowing
            // text sets fault. Testing value < 1 first keeps a negative number from becoming huge
            // in the cast to size_t.
            auto [end, fault] = std::from_chars(count.data(), count.data() + count.size(), value);
            if (fault != std::errc() || end != count.data() + count.size() || value < 1 ||
                static_cast<size_t>(value) > options.limits.maxWatchers) {
                return BadOption("--watchers-per-address " + std::string(count) + ": takes 1 to 10000");
            }
            options.limits.watchersPerAddress = value;
        } else {
            return BadOption("unknown option " + std::string(arg));
        }
    }
    if (!listenGiven) return BadOption("--listen is needed");
    // Anything thrown by the constructor or by Run ends here with the same exit code.
    try {
        server::ServerApp app(options);
        if (geteuid() == 0) app.Log("running as root: the packaged service runs as a user of its own");
        // The one line on stdout: where it listens, for whoever started it (tests ask for port 0).
        server::Address bound = options.listen;
        // With port 0 the system picks the port, so the real one comes from the app and not from
        // the options.
        bound.port = app.port();
        std::printf("listening on %s\n", server::ToString(bound).c_str());
        // A piped stdout is buffered in full, and Run comes next, so without the flush a waiting
        // reader would not see the line.
        std::fflush(stdout);
        app.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "airbrawl-server: %s\n", e.what());
        return kExitCannotListen;
    }
    return 0;
}
