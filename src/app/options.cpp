/*
 * Turns words of the command line and lines of the settings file into one Options value. A single
 * table, kOptions, drives it all: each row has the name, how a value is taken, the help and the
 * function that parses and stores it. SplitCommandLine only pairs names with values, so that
 * ApplyCommandLine can run on the same list twice, before and after the settings file; it stores
 * the values in order and then checks which options go together. ApplySetting does the same for
 * one line of the file, and Usage prints the table.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/common/window_keys.h"
#include "host/sdl/host_keys.h"
#include "music/devices.h"
#include "music/module_player.h"
#include "music/sound_setup.h"
#include "pc/driver.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargestScale = 16;
constexpr int kLoudest = 100;  // percent
constexpr std::string_view kBindingPrefix = "bind.";

// Sets why it failed and says so.
bool Fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// Both bounds are allowed, and the value is written only on success, so a caller's default
// survives a bad text.
bool ParseCount(std::string_view text, uint64_t& value, uint64_t low, uint64_t high) {
    // strtoull needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(copy.c_str(), &end, 10);
    // strtoull takes blanks and a minus and wraps the number: only digits are a count.
    bool digits = !copy.empty() && copy[0] >= '0' && copy[0] <= '9';
    // Takes "16" for 1 to 16 and reads "016" as 16 too, the base being ten. "5x" stops at the x
    // and is refused, "17" is out of range, and a number too big for 64 bits sets errno.
    if (!digits || errno || end == copy.c_str() || *end || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParsePad(std::string_view text, std::optional<host::PadScheme>& scheme, std::string& why) {
    std::optional<host::PadScheme> named = host::ParsePadScheme(text);
    // The message starts with a verb because the caller puts the option's name in front: "--pad.1
    // takes joystick, ...".
    if (!named) return Fail(why, "takes joystick, keyboard1 or keyboard2");
    scheme = named;
    return true;
}

// The bounds are cast to unsigned, so low must not be negative. They also go into the message: 1
// and 16 with "takes a whole number" give "takes a whole number from 1 to 16".
bool ParseInt(std::string_view text, int& value, int low, int high, std::string& why, const char* meaning) {
    uint64_t number = 0;
    if (!ParseCount(text, number, static_cast<uint64_t>(low), static_cast<uint64_t>(high))) {
        return Fail(why, std::string(meaning) + " from " + std::to_string(low) + " to " + std::to_string(high));
    }
    value = static_cast<int>(number);
    return true;
}

// Only these lower-case words match, so "Yes" is refused, and the value then stays as it was.
bool ParseSwitch(std::string_view text, bool& value, std::string& why) {
    for (const char* yes : {"yes", "true", "on", "1"}) {
        if (text == yes) {
            value = true;
            return true;
        }
    }
    for (const char* no : {"no", "false", "off", "0"}) {
        if (text == no) {
            value = false;
            return true;
        }
    }
    return Fail(why, "takes yes or no");
}

// Checks only that there is a text; whether the path exists or can be opened is found out when it
// is used.
bool NotEmpty(std::string_view text, std::optional<fs::path>& path, std::string& why) {
    if (text.empty()) return Fail(why, "needs a value");
    path = fs::path(text);
    return true;
}

// The device letter, then the rate letter unless that device is "No sound".
bool ParseSoundAnswer(std::string_view text, std::string& answer, std::string& why) {
    std::string upper;
    // Upper-cased by hand for a to z only, so the result does not depend on the locale.
    for (char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The last letters follow from the table sizes: with 12 devices this would be 'A' + 11, which
    // is L.
    char lastDevice = static_cast<char>('A' + kSoundDevices - 1);
    char lastRate = static_cast<char>('A' + kPlaybackRates - 1);
    // Set before any test so that the refusals below can simply return false. It stays filled on
    // success as well, so callers must go by the return value and not by the text.
    why = std::string("takes a device letter A to ") + lastDevice + ", then a rate letter A to " + lastRate +
          " unless the device is No sound (for example EI, or L)";
    if (upper.empty() || upper[0] < 'A' || upper[0] > lastDevice) return false;
    // The letter was checked against the table's range just above, so the index is good.
    bool silent = kDeviceOutputs[upper[0] - 'A'].DeviceCode == kNoSound;
    bool rateGood = upper.size() == 2 && upper[1] >= 'A' && upper[1] <= lastRate;
    // A silent device must stand alone and any other needs exactly one rate letter: "ei" becomes
    // "EI" and passes, "E" alone lacks its rate, and a third letter is always refused.
    if (silent ? upper.size() != 1 : !rateGood) return false;
    answer = upper;
    return true;
}

bool ParseBinding(std::string_view key, std::string_view value, Options& options, std::string& why) {
    // The caller has already seen the prefix, so cutting it off cannot go past the end: "bind.up"
    // leaves "up".
    std::string_view gameKey = key.substr(kBindingPrefix.size());
    std::optional<host::KeyCode> code = host::ParseKey(gameKey);
    if (!code) return Fail(why, "no game key is called \"" + std::string(gameKey) + "\"");
    std::optional<host::WindowKey> windowKey = host::WindowKeyNamed(value);
    if (!windowKey) return Fail(why, "no key of the window is called \"" + std::string(value) + "\"");
    // A key that already does something in the window cannot press a game key as well, so such a
    // binding is refused.
    if (host::HostActionOf(*windowKey, false, false, false) != host::HostAction::None) {
        return Fail(why, "\"" + std::string(value) + "\" is one of the window's own keys");
    }
    // Bindings are added in the order of the file and none is replaced, so two lines for the same
    // key both stay in the list.
    options.bindings.push_back({*windowKey, *code});
    return true;
}

// PLAYER:LEVEL or PLAYER:LEVEL:SEED; a second choice for the same player replaces the first.
bool ParseBot(std::string_view text, Options& options, std::string& why) {
    // Set first, so each plain return below carries the whole explanation.
    why = "takes PLAYER:LEVEL, PLAYER 1 or 2 and LEVEL easy, normal or hard (2:normal), and :SEED if wanted";
    size_t colon = text.find(':');
    // The first colon must be the second character, which also proves that the player's digit is
    // there to read.
    if (colon != 1 || (text[0] != '1' && text[0] != '2')) return false;
    std::string_view rest = text.substr(2);
    size_t seedColon = rest.find(':');
    // For "2:hard:7" the rest is "hard:7", its colon is at 4, the level is "hard" and the seed 7.
    // Without a second colon the position is npos, and substr then takes the whole rest as the
    // level.
    std::optional<bot::Level> level = bot::LevelNamed(rest.substr(0, seedColon));
    if (!level) return false;
    uint64_t seed = 1;
    if (seedColon != std::string_view::npos && !ParseCount(rest.substr(seedColon + 1), seed, 0, UINT32_MAX)) {
        return false;
    }
    BotChoice choice{text[0] - '0', *level, static_cast<uint32_t>(seed)};
    // Dropping the earlier choice before adding this one keeps at most one bot per player: 1:easy,
    // 2:hard, 1:normal leaves 2:hard and then 1:normal.
    std::erase_if(options.bots, [&](const BotChoice& bot) { return bot.player == choice.player; });
    options.bots.push_back(choice);
    return true;
}

using Apply = bool (*)(Options& options, std::string_view value, std::string& why);

bool ParseOnline(std::string_view value, bool hosting, Options& options, std::string& why) {
    // One --host or --join fills this, so a second of either is refused; after the caller's prefix
    // the text reads "--host and --join go alone". It also means that a list with one of them
    // needs a fresh Options each time it is applied.
    if (options.online) return Fail(why, "and --" + std::string(hosting ? "join" : "host") + " go alone");
    options.online.emplace();
    options.online->hosting = hosting;
    uint64_t port = 0;
    // A bare --host arrives as an empty text: the port keeps its default and is not marked as
    // given.
    if (hosting && value.empty()) return true;
    if (hosting && !ParseCount(value, port, 0, UINT16_MAX)) return Fail(why, "takes a port from 0 to 65535");
    if (hosting) {
        // Port 0 is allowed when hosting and counts as given, unlike a bare --host.
        options.online->port = static_cast<uint16_t>(port);
        options.online->portGiven = true;
        return true;
    }
    // The room code is tried before the address, so a text that could be either is taken as a
    // code.
    if (net::IsRoomCode(std::string(value))) {
        options.online->code = std::string(value);
        return true;
    }
    if (!net::ParseJoinAddress(std::string(value), options.online->address, options.online->port)) {
        return Fail(why, "takes ADDRESS or ADDRESS:PORT, the port from 1 to 65535");
    }
    return true;
}

enum class Value { None, Needed, Optional };  // Optional: taken when the next word is no option

// A row's function gets the bare value and leaves its reason without the option's name, which the
// caller adds, as it is written differently on the command line and in the settings file.
struct OptionRow {
    const char* name;      // --NAME on the command line, "NAME = " in the settings file
    const char* argument;  // what the value is, in the help; nullptr: a switch
    Value value;
    bool inSettings;  // the settings file takes it too
    const char* help;
    Apply apply;
};

// Switches take no value on the command line ("--fullscreen"), or one after '=' ("--fullscreen=no").
constexpr OptionRow kOptions[] = {
    {"help", nullptr, Value::None, false, "this text (also -h)",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.help, why); }},
    {"version", nullptr, Value::None, false, "the version",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.version, why); }},
    {"data", "DIR", Value::Needed, true, "read the data files from DIR",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.data, why); }},
    {"sound", "ANSWER", Value::Needed, true,
     "answer the sound dialog: device letter, then rate letter (EI; L for none)",
     [](Options& o, std::string_view v, std::string& why) { return ParseSoundAnswer(v, o.soundAnswer, why); }},
    {"fullscreen", nullptr, Value::None, true, "start in full screen",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.fullscreen, why); }},
    {"scale", "N", Value::Needed, true, "window scale, 1 to 16 (default 3), within the display",
     [](Options& o, std::string_view v, std::string& why) {
         return ParseInt(v, o.scale, 1, kLargestScale, why, "takes a whole number");
     }},
    {"integer-scaling", nullptr, Value::None, true, "show each pixel as whole screen pixels, 4:3 kept",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.integerScaling, why); }},
    {"renderer", "auto|surface|gpu", Value::Needed, true,
     "how the window is drawn: its surface (no GPU), the GPU, or auto (default): the GPU where there is one",
     [](Options& o, std::string_view v, std::string& why) {
         // An unknown name leaves the renderer chosen so far untouched.
         std::optional<host::RendererChoice> choice = host::ParseRendererChoice(v);
         if (!choice) {
             why = "takes auto, surface or gpu";
             return false;
         }
         o.renderer = *choice;
         return true;
     }},
    {"volume", "PERCENT", Value::Needed, true, "music volume in the window, 0 to 100 (default 100)",
     [](Options& o, std::string_view v, std::string& why) {
         return ParseInt(v, o.volume, 0, kLoudest, why, "takes a percentage");
     }},
    {"pause-on-focus-loss", nullptr, Value::None, true, "pause while the window has lost the focus",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.pauseOnFocusLoss, why); }},
    {"pad.1", "joystick|keyboard1|keyboard2", Value::Needed, true,
     "the first controller flies as (default: the joystick when a player has JOYSTICK, else keyboard 1)",
     [](Options& o, std::string_view v, std::string& why) { return ParsePad(v, o.pads[0], why); }},
    {"pad.2", "joystick|keyboard1|keyboard2", Value::Needed, true,
     "the second controller flies as (default: keyboard 2)",
     [](Options& o, std::string_view v, std::string& why) { return ParsePad(v, o.pads[1], why); }},
    {"key-test", nullptr, Value::None, false, "open the keyboard test window instead of the game",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.keyTest, why); }},
    {"headless", nullptr, Value::None, false, "no window and no audio device; virtual time, as fast as it goes",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.headless, why); }},
    {"script", "FILE", Value::Needed, false, "timed input, captures and screenshots",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.script, why); }},
    {"capture-dir", "DIR", Value::Needed, false, "where captures and screenshots are written (default: .)",
     [](Options& o, std::string_view v, std::string& why) {
         // NotEmpty fills an optional, so the path goes through a local one; an empty value then
         // leaves the default directory in place.
         std::optional<fs::path> path;
         if (!NotEmpty(v, path, why)) return false;
         o.captureDirectory = *path;
         return true;
     }},
    {"max-frames", "N", Value::Needed, false, "stop after N frames with exit code 3",
     [](Options& o, std::string_view v, std::string& why) {
         // The upper bound is half the 64-bit range, so even the sum of two such numbers does not
         // wrap.
         return ParseCount(v, o.maxFrames, 1, UINT64_MAX / 2) || Fail(why, "takes a positive number");
     }},
    {"sync-test", "N", Value::Needed, false,
     "at every retrace start roll N frames back (1 to 10) and simulate them again; a difference is exit 7",
     [](Options& o, std::string_view v, std::string& why) {
         uint64_t frames = 0;
         // The message and the help spell the limit out as 10, so they have to be changed together
         // with the constant.
         if (!ParseCount(v, frames, 1, pc::kMaxSyncTestFrames)) return Fail(why, "takes 1 to 10 frames");
         o.syncTestFrames = static_cast<int>(frames);
         return true;
     }},
    {"realtime", nullptr, Value::None, false, "with --headless: keep the machine's own pace, 70.086 frames a second",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.realtime, why); }},
    {"wav", "FILE", Value::Needed, false, "write the music to FILE as 16-bit PCM",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.wav, why); }},
    {"record", "FILE", Value::Needed, false, "write the session's input as a script",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.record, why); }},
    {"replay", "FILE", Value::Needed, false, "play a replay back (its input; a script adds only its captures)",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.replay, why); }},
    {"replay-dir", "DIR", Value::Needed, true,
     "keep replays in DIR (default ~/.local/share/airbrawl/replays; headless: only with this)",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.replayDir, why); }},
    {"replays", nullptr, Value::None, true, "keep a replay of each run (default yes; =no for none)",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.replays, why); }},
    {"stats", "FILE", Value::Needed, false, "at exit, write how well the window kept time (not with --headless)",
     [](Options& o, std::string_view v, std::string& why) { return NotEmpty(v, o.stats, why); }},
    {"host", "[PORT]", Value::Optional, false,
     "host an online game (UDP port, default 27470; with --server and no port: in a room of the server)",
     [](Options& o, std::string_view v, std::string& why) { return ParseOnline(v, true, o, why); }},
    {"join", "ADDRESS[:PORT]|CODE", Value::Needed, false, "join an online game, or with --server the room of CODE",
     [](Options& o, std::string_view v, std::string& why) { return ParseOnline(v, false, o, why); }},
    {"server", "HOST[:PORT]", Value::Needed, true,
     "the room server (port default 6470): --host without a port gets a room code, --join CODE joins it",
     [](Options& o, std::string_view v, std::string& why) {
         uint16_t port = 0;
         // The parser may leave a colon in the host part, as an IPv6 address would have; such a
         // host is refused.
         if (!net::ParseJoinAddress(std::string(v), o.server, port) || o.server.find(':') != std::string::npos) {
             return Fail(why, "takes HOST or HOST:PORT, an IPv4 address or a name, the port from 1 to 65535");
         }
         // A text without a colon names no port, so the room server's own default is used and
         // whatever the parser left in the local port is passed over.
         o.serverPort = v.find(':') == std::string_view::npos ? net::kDefaultServerPort : port;
         o.serverGiven = true;
         return true;
     }},
    {"watch", "CODE", Value::Needed, false, "with --server: watch the duel of the room of CODE, as its host delays it",
     [](Options& o, std::string_view v, std::string& why) {
         // Only the form of the code is checked here; whether such a room exists is for the server
         // to say.
         if (!net::IsRoomCode(std::string(v))) return Fail(why, "takes a room's code of six letters and digits");
         o.watch = std::string(v);
         return true;
     }},
    {"watch-delay", "SECONDS", Value::Needed, true,
     "hosting in a room: watchers see the duel SECONDS later (0 to 30, default 2)",
     [](Options& o, std::string_view v, std::string& why) {
         return ParseInt(v, o.watchDelay, 0, host::kMostWatchDelay, why, "takes seconds");
     }},
    {"relay", nullptr, Value::None, false, "in a room: play through the server's relay, never directly",
     [](Options& o, std::string_view v, std::string& why) { return ParseSwitch(v, o.relay, why); }},
    {"input-delay", "N", Value::Needed, false,
     "online: input enters N frames later (1 to 30; default from the round trip)",
     [](Options& o, std::string_view v, std::string& why) {
         uint64_t frames = 0;
         // The limit of 30 fits the eight bits it is stored in; a larger constant would need a
         // look at the cast and at the texts that name it.
         if (!ParseCount(v, frames, 1, net::kMaxInputDelay)) return Fail(why, "takes 1 to 30 frames");
         o.inputDelay = static_cast<uint8_t>(frames);
         return true;
     }},
    // For the tests of mending: left out of the help, as no player needs it.
    {
        "test-disagree-at", "FRAME", Value::Needed, false, nullptr,
        [](Options& o, std::string_view v, std::string& why) {
            uint64_t frame = 0;
            if (!ParseCount(v, frame, 1, UINT64_MAX / 2)) return Fail(why, "takes a frame number");
            // Stored only once parsed. That --host or --join is there too is checked after all the
            // options have been read.
            o.faultAt = frame;
            return true;
        }},
    {"bot", "PLAYER:LEVEL[:SEED]", Value::Needed, true,
     "a bot flies PLAYER (1 or 2) at LEVEL easy, normal or hard; give it twice for two bots; SEED (default 1) "
     "gives it other chances",
     [](Options& o, std::string_view v, std::string& why) { return ParseBot(v, o, why); }},
    // The later of --config and --no-config wins.
    {"config", "FILE", Value::Needed, false, "read the settings from FILE",
     [](Options& o, std::string_view v, std::string& why) {
         if (!NotEmpty(v, o.config, why)) return false;
         // Undoes an earlier --no-config, but only after the value has proved good: "--no-config
         // --config a.conf" reads a.conf.
         o.noConfig = false;
         return true;
     }},
    {"no-config", nullptr, Value::None, false, "read no settings file",
     [](Options& o, std::string_view v, std::string& why) {
         if (!ParseSwitch(v, o.noConfig, why)) return false;
         // Forgets an earlier --config, so "--config a.conf --no-config" reads no file.
         o.config.reset();
         return true;
     }},
};

// Names must match in full, with no abbreviations. The pointer goes into the constant table and
// stays good for the whole run; null means that there is no such option.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

}  // namespace

// Nothing is stored in the options here: "--scale 4 --fullscreen" becomes the pairs scale, 4 and
// fullscreen, yes. The texts are copied, so the list does not depend on argv.
bool SplitCommandLine(int argc, char** argv, std::vector<CommandLineOption>& given, std::string& why) {
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // The one short option is rewritten to its long name, so the test for two dashes needs no
        // exception.
        if (arg == "-h") arg = "--help";
        if (arg.substr(0, 2) != "--") return Fail(why, "unknown option " + std::string(arg));
        std::string_view name = arg.substr(2);
        std::optional<std::string> value;
        // Split at the first equals sign, so "--wav=a=b" means the file a=b. "--wav=" gives an
        // empty value, which is not the same as none: the next word is left alone and the row's
        // function refuses the empty text.
        if (size_t equals = name.find('='); equals != std::string_view::npos) {
            value = std::string(name.substr(equals + 1));
            name = name.substr(0, equals);
        }
        const OptionRow* row = FindOption(name);
        if (!row) return Fail(why, "unknown option " + std::string(arg));
        // An empty word has a zero as its first character and so counts as a value.
        bool nextIsValue = i + 1 < argc && argv[i + 1][0] != '-';
        if (!value && row->value == Value::Needed) {
            // A needed value is the next word whatever it starts with, so a file called -out.wav
            // can be named; only the end of the line is an error.
            if (i + 1 >= argc) return Fail(why, "--" + std::string(name) + " needs a value");
            value = argv[++i];
        } else if (!value && row->value == Value::Optional) {
            // "--host 5000" takes the number, while "--host --relay" leaves --relay to be read as
            // an option and stores an empty value.
            value = nextIsValue ? argv[++i] : "";
        }
        // The "yes" is for switches given without a value; the other two kinds have one by now.
        given.push_back({std::string(name), value.value_or("yes")});
    }
    return true;
}

// Stores the values first and checks the combinations afterwards, so the order of the words does
// not matter to those checks. The first failure ends it, with the options partly filled, so the
// caller should not use them then.
bool ApplyCommandLine(const std::vector<CommandLineOption>& given, Options& options, std::string& why) {
    // The command line's bots stand for the settings file's.
    bool botsGiven =
        std::any_of(given.begin(), given.end(), [](const CommandLineOption& o) { return o.name == "bot"; });
    // Cleared once before the loop and not at each --bot, so that two of them on the command line
    // both stay.
    if (botsGiven) options.bots.clear();
    for (const CommandLineOption& option : given) {
        std::string rowWhy;
        // The lookup is not tested for null, so the list must come from SplitCommandLine, which
        // refuses unknown names. Each option gets its own reason text, because some parsers leave
        // one behind even on success.
        if (!FindOption(option.name)->apply(options, option.value, rowWhy)) {
            return Fail(why, "--" + option.name + " " + rowWhy);
        }
    }
    if (options.inputDelay && !options.online) return Fail(why, "--input-delay goes with --host or --join");
    if (options.faultAt && !options.online) return Fail(why, "--test-disagree-at goes with --host or --join");
    if (options.realtime && !options.headless) return Fail(why, "--realtime goes with --headless");
    if (options.stats && options.headless) {
        return Fail(why, "--stats measures the window; it has no meaning with --headless");
    }
    // Goes through the words given and not the settled options: a settings file may hold a scale
    // or a renderer and still serve a headless run, but asking for them beside --headless is
    // refused.
    for (const CommandLineOption& option : given) {
        bool windowOnly = option.name == "fullscreen" || option.name == "scale" || option.name == "renderer";
        if (windowOnly && options.headless) {
            return Fail(why, "--" + option.name + " is the window's; it has no meaning with --headless");
        }
    }
    // Copied only now because --input-delay may stand before --host or --join, when there is no
    // online part to hold it yet.
    if (options.online) options.online->inputDelay = options.inputDelay;
    if (options.online && !options.online->code.empty() && !options.serverGiven) {
        return Fail(
            why, "--join " + options.online->code + ": a room code needs --server (or server = in the settings file)");
    }
    if (options.relay && !(options.online && options.serverGiven)) {
        return Fail(why, "--relay goes with --host or --join through --server");
    }
    // The same holds for the server and the relay: they are gathered in the options and handed
    // over once everything has been read.
    if (options.online && options.serverGiven) {
        options.online->server = options.server;
        options.online->serverPort = options.serverPort;
        options.online->relay = options.relay;
    }
    if (options.replay && (options.online || options.record)) {
        // Names the option that was in the way, and online play before recording when both were
        // given.
        return Fail(why, std::string("--replay plays a replay alone: not with --") +
                             (options.online ? (options.online->hosting ? "host" : "join") : "record"));
    }
    // Asks whether --bot was on the command line, not whether there are bots: those of the
    // settings file do not stop a replay, and main makes none for it.
    if (options.replay && botsGiven) return Fail(why, "--replay plays a replay alone: not with --bot");
    if (options.watch && !options.serverGiven) {
        return Fail(why,
                    "--watch " + *options.watch + ": a room code needs --server (or server = in the settings file)");
    }
    if (options.watch && (options.online || options.replay || options.record || botsGiven)) {
        return Fail(why, "--watch only watches: not with --host, --join, --replay, --record or --bot");
    }
    for (const BotChoice& bot : options.bots) {
        // The host flies player 1 and the joining side player 2, so --join with --bot 1:easy is
        // refused. Offline the number is not used, and either player may have a bot. The loop
        // covers bots from the settings file too, once they are in the options.
        int own = options.online && !options.online->hosting ? 2 : 1;
        if (options.online && bot.player != own) {
            return Fail(why, "--bot " + std::to_string(bot.player) + ": online, a bot flies this side's own player, " +
                                 std::to_string(own));
        }
    }
    return true;
}

bool ApplySetting(std::string_view key, std::string_view value, Options& options, std::string& why) {
    // Bindings are handled first, since their names are open-ended and have no row in the table.
    if (key.substr(0, kBindingPrefix.size()) == kBindingPrefix) return ParseBinding(key, value, options, why);
    const OptionRow* row = FindOption(key);
    // An option that exists only on the command line, such as wav, is reported like a name nobody
    // knows.
    if (!row || !row->inSettings) return Fail(why, "unknown key \"" + std::string(key) + "\"");
    // The longer text is put together as a new string before Fail stores it, so reading the reason
    // while replacing it does no harm.
    if (!row->apply(options, value, why)) return Fail(why, std::string(key) + " " + why);
    return true;
}

std::string Usage(std::string_view keysHelp) {
    // The help texts start at this column: "  --help" is 8 characters long and gets 20 blanks. A
    // longer left side, such as that of --pad.1, gets a single blank and pushes its help to the
    // right.
    constexpr size_t kHelpColumn = 28;
    std::string text = "usage: airbrawl [options]\n\n";
    for (const OptionRow& row : kOptions) {
        // Rows without a help text are left out, and must be, as a null pointer cannot be appended
        // to a string.
        if (!row.help) continue;
        std::string left = std::string("  --") + row.name + (row.argument ? std::string(" ") + row.argument : "");
        text += left + std::string(left.size() < kHelpColumn ? kHelpColumn - left.size() : 1, ' ') + row.help + "\n";
    }
    text +=
        "\nSettings file: $XDG_CONFIG_HOME/airbrawl/airbrawl.conf (else ~/.config/airbrawl/airbrawl.conf),\n"
        "one \"key = value\" a line, # or ; starts a comment; the command line wins. Its keys:\n  ";
    // Starts at 2 for the indent that already ends the text above.
    size_t column = 2;
    for (const OptionRow& row : kOptions) {
        if (!row.inSettings) continue;
        // Each name is followed by a comma, the last one too, because the bind.KEY entry comes
        // after the loop.
        std::string key = std::string(row.name) + (row.argument ? "" : " (yes/no)") + ", ";
        // The line is broken before a name that would take it past 100 columns, its comma and
        // blank included, and the count starts again after the new indent.
        if (column + key.size() > 100) {
            text += "\n  ";
            column = 2;
        }
        text += key;
        column += key.size();
    }
    text +=
        "bind.KEY = WINDOW-KEY\n"
        "  (bind.up = W: the W key presses the game's up arrow; KEY as in scripts, WINDOW-KEY as SDL names it)\n";
    // The list of keys comes from the caller, who knows the keyboard schemes, and ends the help.
    return text + "\n" + std::string(keysHelp);
}
