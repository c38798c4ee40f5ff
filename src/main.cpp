// Airbrawl: options, the host, the machine, the game.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/common/script.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "host/sdl/sdl_host.h"
#include "net/online.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

using pc::kExitBadInput;
// FindDataDirectory takes a directory as holding the game's data when this one file is in it.
constexpr const char* kDataProbe = "airbrawl.000";

const char* const kUsage =
    "usage: airbrawl [options]\n"
    "\n"
    "  --data DIR          read the data files from DIR\n"
    "  --fullscreen        start in full screen\n"
    "  --scale N           window scale (default 3)\n"
    "  --headless          no window and no audio device; virtual time, as fast as it goes\n"
    "  --script FILE       timed input, captures and screenshots\n"
    "  --capture-dir DIR   where captures and screenshots are written (default: .)\n"
    "  --max-frames N      stop after N frames with exit code 3\n"
    "  --wav FILE          write the music to FILE as 16-bit PCM\n"
    "  --record FILE       write the session's input as a script\n"
    "  --host [PORT]       host an online game (UDP port, default 27470)\n"
    "  --join ADDRESS[:PORT]  join an online game\n"
    "  --input-delay N     online: input enters N frames later (1 to 30; default from the round trip)\n"
    "  --help, --version   print and exit\n"
    "\n"
    "In the window: Alt+Enter or F11 full screen, F12 screenshot.\n";

struct Options {
    std::optional<fs::path> data;
    bool fullscreen = false;
    int scale = 3;
    bool headless = false;
    std::optional<fs::path> script;
    fs::path captureDirectory = ".";
    uint64_t maxFrames = 0;
    std::optional<fs::path> wav;
    std::optional<fs::path> record;
    // Empty unless --host or --join was given, so it also tells main whether to start an online
    // game.
    std::optional<net::OnlineOptions> online;
    // 0 means the option was absent, since the parser accepts nothing below 1.
    uint8_t inputDelay = 0;
};

// Exits on the spot without unwinding, which suits option parsing: no host, session or machine
// exists yet.
[[noreturn]] void BadUsage(const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s\n\n%s", why.c_str(), kUsage);
    std::exit(kExitBadInput);
}

// Accepts a whole decimal number from low to high, both included; on failure `value` keeps what it
// had.
bool ParseCount(const char* text, uint64_t& value, uint64_t low, uint64_t high) {
    char* end = nullptr;
    // strtoull reports overflow through errno but never clears it, so an older error would make a
    // good number look bad.
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    // `end == text` catches text without digits and `*end` trailing characters, as in 3x. The
    // minus test is there because strtoull accepts a sign and wraps the result.
    if (errno || end == text || *end || text[0] == '-' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Steps `i` onto the value, so the loop does not read it again as an option. Whatever
        // comes next is taken, even with dashes: `--data --headless` names a directory called
        // --headless.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) BadUsage(arg + " needs a value");
            return argv[++i];
        };
        uint64_t number = 0;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("airbrawl %s\n", AIRBRAWL_VERSION);
            std::exit(0);
        } else if (arg == "--data") {
            options.data = value();
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--scale") {
            if (!ParseCount(value(), number, 1, 16)) BadUsage("--scale takes a whole number from 1 to 16");
            options.scale = static_cast<int>(number);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            options.script = value();
        } else if (arg == "--capture-dir") {
            options.captureDirectory = value();
        } else if (arg == "--max-frames") {
            if (!ParseCount(value(), number, 1, UINT64_MAX / 2)) BadUsage("--max-frames takes a positive number");
            options.maxFrames = number;
        } else if (arg == "--wav") {
            options.wav = value();
        } else if (arg == "--record") {
            options.record = value();
        } else if (arg == "--host" || arg == "--join") {
            // Also refuses the same option twice, since either one fills `online`.
            if (options.online) BadUsage("--host and --join go alone");
            options.online.emplace();
            options.online->hosting = arg == "--host";
            if (arg == "--join") {
                // Writes straight into the online options, which is why they are emplaced first.
                if (!net::ParseJoinAddress(value(), options.online->address, options.online->port))
                    BadUsage("--join takes ADDRESS or ADDRESS:PORT, the port from 1 to 65535");
            } else if (i + 1 < argc && argv[i + 1][0] != '-') {
                // The port is optional: in `--host --headless` the next word starts with a dash,
                // so it is left for the loop and the port keeps its default.
                if (!ParseCount(value(), number, 0, 65535)) BadUsage("--host takes a port from 0 to 65535");
                options.online->port = static_cast<uint16_t>(number);
            }
        } else if (arg == "--input-delay") {
            // The bound is net::kMaxInputDelay, but this message and the usage text spell out 30;
            // change them together.
            if (!ParseCount(value(), number, 1, net::kMaxInputDelay)) BadUsage("--input-delay takes 1 to 30 frames");
            options.inputDelay = static_cast<uint8_t>(number);
        } else {
            BadUsage("unknown option " + arg);
        }
    }
    // Checked after the loop because --input-delay may stand before or after --host or --join; for
    // the same reason the delay is copied over only now.
    if (options.inputDelay && !options.online) BadUsage("--input-delay goes with --host or --join");
    if (options.online) options.online->inputDelay = options.inputDelay;
    return options;
}

// On Linux /proc/self/exe links to the running program, so the answer does not depend on the
// current directory or on argv[0].
fs::path ExecutableDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

struct DataSearch {
    fs::path chosen;
    std::string searched;  // for the line that says where a missing file was looked for
};

// --data, else the current directory, else beside the executable, else ../share/airbrawl beside it.
// A path from outside is only ever looked at through the error_code forms: a looping link or an
// unsearchable directory is a directory without the data, never the end of the program.
DataSearch FindDataDirectory(const Options& options) {
    // An explicit directory is not probed and has no fallback; if it is wrong, that shows when a
    // data file fails to load.
    if (options.data) return {*options.data, "--data " + options.data->string()};
    fs::path executable = ExecutableDirectory();
    DataSearch search{".", ""};
    // With the program in /opt/game/bin the last candidate is listed as /opt/game/share/airbrawl.
    // Only the listed text is normalised; the path returned keeps its `..`.
    for (const fs::path& candidate : {fs::path("."), executable, executable / ".." / "share" / "airbrawl"}) {
        search.searched += (search.searched.empty() ? "" : ", ") + candidate.lexically_normal().string();
        std::error_code error;
        if (fs::is_regular_file(candidate / kDataProbe, error)) return {candidate, search.searched};
    }
    // Nothing matched: the current directory stays chosen and the game still starts, with
    // `searched` naming every place tried for the message in RunOn.
    return search;
}

[[noreturn]] void BadScript(const fs::path& path, const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s: %s\n", path.c_str(), why.c_str());
    std::exit(kExitBadInput);
}

// A pipe is a fine script (--script <(...)); a directory is none.
host::Script LoadScript(const fs::path& path) {
    std::error_code error;
    // Opening a directory for reading can succeed on Linux, so it is refused here. A missing path
    // is no directory either and goes on to the open below, which reports the reason.
    if (fs::is_directory(path, error)) BadScript(path, "a directory, not a script");
    std::ifstream in(path, std::ios::binary);
    if (!in) BadScript(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) BadScript(path, "cannot be read");
    std::string why;
    std::optional<host::Script> script = host::ParseScript(text.str(), why);
    if (!script) BadScript(path, why);
    return *script;
}

// Runs the game to its end and turns that into the process's exit code. The game leaves either by
// returning, which gives 0, or by throwing pc::ProgramExit; catching it here lets the machine,
// host and session be destroyed normally.
int RunOn(pc::Host& host, const DataSearch& data) {
    // Declared outside the try block because the handler still reads the name of the last failed
    // file from it.
    pc::Machine machine(host, data.chosen);
    try {
        RunProgram();
        return 0;
    } catch (const pc::ProgramExit& exit) {
        // Only codes in the data file range get a message; the others are passed on silently.
        if (exit.code >= pc::kExitFirstDataFile && exit.code <= pc::kExitLastDataFile)
            std::fprintf(stderr, "airbrawl: cannot load %s; looked in %s\n", machine.dos.lastFailure.c_str(),
                         data.searched.c_str());
        return exit.code;
    }
}

}  // namespace

// Builds things in order of dependence: options, script, data directory, online game, session,
// then the host that drives it. Bad options or a bad script therefore end the program before a
// network game starts or a window opens.
int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    host::SessionOptions session;
    if (options.script) session.script = LoadScript(*options.script);
    session.captureDirectory = options.captureDirectory;
    session.maxFrames = options.maxFrames;
    session.recordPath = options.record;
    DataSearch data = FindDataDirectory(options);
    // Must be declared before `live`: the session is given a pointer to this game's exchange, and
    // locals are destroyed in reverse order, so the session goes first.
    std::unique_ptr<net::OnlineGame> online;
    std::string error;
    if (options.online) {
        options.online->version = AIRBRAWL_VERSION;
        options.online->dataDirectory = data.chosen;
        online = net::OnlineGame::Start(*options.online, error);
        if (!online) {
            std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
            return net::kExitNoGame;
        }
        session.exchange = &online->exchange();
    }
    host::Session live(std::move(session));
    // Asked before either host is built, so a session that cannot start ends with its message and
    // no window.
    if (!live.ready(error)) {
        std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
        return kExitBadInput;
    }
    // The headless host gets neither scale nor full screen, so those options have no effect here;
    // --wav works with both hosts.
    if (options.headless) {
        host::ScriptHost headless(live, options.wav);
        return RunOn(headless, data);
    }
    host::SdlHost window(live, {options.scale, options.fullscreen, options.wav});
    return RunOn(window, data);
}
