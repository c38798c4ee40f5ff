// Layers only look down: every #include under src/ against the table of
// arrows in HACKING.md. A new folder under src/ fails here until it has a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kGameServices = {"pc", "screen", "input", "data", "music"};

// Folder -> the other folders its files may include.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"pc", {}},
    {"screen", kGameServices},
    {"input", kGameServices},
    {"data", kGameServices},
    {"music", kGameServices},
    {"duel", kGameServices},
    {"shell", {"pc", "screen", "input", "data", "music", "duel"}},
    {"host/common", {"pc"}},
    {"host/script", {"pc", "host/common"}},
    {"host/sdl", {"pc", "host/common"}},
    {"host/web", {"host/common", "host/sdl", "net"}},  // the page's side of the window, settings file, transport
    {"net", {"pc", "host/common", "server"}},          // who steers what comes from app/; server: kRoomProtocol
    {"bot", {"pc", "host/common"}},                    // sees what a host sees, and no more
    {"server", {}},                                    // airbrawl-server knows nothing of the game
    // The composition root: it wires the game, the hosts, the network and the bots together.
    {"app",
     {"pc", "screen", "input", "data", "music", "duel", "shell", "host/common", "host/script", "host/sdl", "host/web",
      "net", "bot"}},
};

// What net/ may see of server/: the room protocol and the players' side of it, never the server.
const std::set<std::string> kRoomProtocol = {"server/protocol.h", "server/room_client.h", "server/room_code.h",
                                             "server/stream_sender.h", "server/watch_client.h"};

// The layer of a path under src/: its folder, one deeper under host/; "" for a loose file.
std::string LayerOf(const std::string& path) {
    size_t slash = path.find('/');
    if (slash == std::string::npos) return "";
    std::string folder = path.substr(0, slash);
    if (folder != "host") return folder;
    size_t second = path.find('/', slash + 1);
    return second == std::string::npos ? folder : path.substr(0, second);
}

// Why `from` (a file under src/) may not include `to`; empty when it may.
std::string Refusal(const std::string& from, const std::string& to) {
    std::string source = LayerOf(from), target = LayerOf(to);
    if (source.empty()) return "src/" + from + " stands in no folder: it belongs to a layer, or to src/app/";
    // A name without a folder is a generated file beside its includer.
    if (target.empty() || source == target) return "";
    auto row = kAllowed.find(source);
    if (row == kAllowed.end()) return "src/" + source + "/ has no row in the table of layers";
    bool roomProtocolOnly = source == "net" && target == "server";
    if (row->second.count(target) && (!roomProtocolOnly || kRoomProtocol.count(to))) return "";
    return "src/" + from + " includes " + to + ": " + source + "/ may not see " + target +
           "/ (the layers in HACKING.md)";
}

// The quoted includes of a file, in order.
std::vector<std::string> QuotedIncludes(const fs::path& file) {
    std::vector<std::string> includes;
    std::ifstream in(file);
    const std::string directive = "#include \"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(directive, 0) != 0) continue;
        size_t end = line.find('"', directive.size());
        if (end != std::string::npos) includes.push_back(line.substr(directive.size(), end - directive.size()));
    }
    return includes;
}

TEST(Layers, TheTableRefusesEveryUpwardArrow) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"screen/draw.cpp", "shell/program.h", false},
        {"screen/draw.cpp", "data/files.h", true},
        {"data/files.cpp", "screen/vga_services.h", true},
        {"pc/machine.cpp", "screen/draw.h", false},
        {"pc/machine.cpp", "pc/exit.h", true},
        {"music/devices.cpp", "duel/state.h", false},
        {"duel/flight.cpp", "shell/program.h", false},
        {"duel/flight.cpp", "input/controls.h", true},
        {"shell/program.cpp", "duel/duel_loop.h", true},
        {"host/sdl/sdl_host.cpp", "host/common/session.h", true},
        {"host/sdl/sdl_host.cpp", "shell/program.h", false},
        {"host/sdl/sdl_host.cpp", "host/script/script_host.h", false},
        {"host/sdl/sdl_host.cpp", "host/web/page.h", false},
        {"host/web/page_side.cpp", "host/sdl/window_side.h", true},
        {"host/web/room_transport.cpp", "net/room_meeting.h", true},
        {"host/web/page_side.cpp", "duel/state.h", false},
        {"host/common/session.cpp", "host/sdl/sdl_host.h", false},
        {"host/script/script_host.cpp", "pc/host.h", true},
        {"screen/draw.cpp", "host/common/picture.h", false},
        {"app/main.cpp", "host/sdl/sdl_host.h", true},
        {"app/main.cpp", "shell/program.h", true},
        {"main.cpp", "pc/pc.h", false},
        {"host/sdl/sdl_host.cpp", "app/options.h", false},
        {"bot/bot.cpp", "app/bot_look.h", false},
        {"net/online.cpp", "host/common/session.h", true},
        {"net/online.cpp", "shell/program.h", false},
        {"net/rollback.cpp", "duel/state.h", false},
        {"net/seats.cpp", "input/controls.h", false},
        {"net/seats.cpp", "screen/draw.h", false},
        {"app/options.cpp", "net/online.h", true},
        {"bot/eyes.cpp", "duel/state.h", false},
        {"bot/bot.cpp", "host/common/stand_in.h", true},
        {"bot/pilot.cpp", "host/sdl/sdl_host.h", false},
        {"server/room_server.cpp", "server/protocol.h", true},
        {"server/room_client.cpp", "net/wire.h", false},
        {"net/room_transport.cpp", "server/room_client.h", true},
        {"net/room_transport.cpp", "server/room_server.h", false},
        {"server/main.cpp", "host/common/session.h", false},
        {"newfolder/thing.cpp", "pc/pc.h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(Layers, NoFileUnderSrcIncludesAHigherLayer) {
    const fs::path src = fs::path(AIRBRAWL_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        files++;
        std::string from = fs::relative(entry.path(), src).generic_string();
        for (const std::string& to : QuotedIncludes(entry.path())) {
            std::string why = Refusal(from, to);
            EXPECT_TRUE(why.empty()) << why;
        }
    }
    EXPECT_GT(files, 50) << "src/ was not found at " << src;
}

}  // namespace
