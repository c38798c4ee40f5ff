#include "fuzz_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/files.h"
#include "host/common/replay.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "music/module_player.h"
#include "music/sound_setup.h"
#include "music/state.h"
#include "net/wire.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "screen/vga_services.h"
#include "server/cookie.h"
#include "server/protocol.h"
#include "server/room_server.h"
#include "shell/program.h"
#include "support/watched_script_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoadedFiles = 5;
// A replay's checksum, FNV-1a over the bytes before it (docs/replay-format.md).
constexpr uint64_t kReplayFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kReplayFnvPrime = 0x100000001b3ULL;
constexpr uint64_t kMenuReadyFrame = 700;    // the menu takes keys from here on
constexpr uint64_t kKeyFramesApart = 3;      // menu keys act on release: a tap, then a frame clear
constexpr uint64_t kWipeFrames = 90;         // F1's wipe before the duel's first frame
constexpr uint64_t kEscapeHeldFrames = 120;  // longer than two explosions, which do not look at Escape
constexpr uint64_t kFrameGuard = 2000;       // beyond the script's end: help pages and results wait for keys
const char* const kDuelKeys[16] = {"up", "down",   "left", "right", "rshift", "r",  "f",  "d",
                                   "g",  "lshift", "esc",  "f1",    "f2",     "f3", "f4", "f5"};
constexpr uint16_t kSoundBlaster = 7;
constexpr uint16_t kModuleRate = 22000;
constexpr int kModuleBlocks = 344;  // of 256 frames: about 4 s at the module rate, past a few patterns
constexpr int kBlockFrames = 256;
// The sound dialog's answers, by the battlefield byte over 50: most devices, each rate, and none.
constexpr char kDeviceKeys[] = "geahil";
constexpr char kRateKeys[] = "abcdefghi";

// One scratch directory per process, for the data files of each input.
const fs::path& Scratch() {
    static const fs::path directory = [] {
        fs::path path = fs::temp_directory_path() / ("airbrawl-fuzz-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return directory;
}

void WriteFile(const fs::path& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// The game's own modules beside each input's data files, copied once.
void CopyModules() {
    static bool copied = false;
    if (copied) return;
    for (const char* name : {"airbrawl.005", "airbrawl.006"}) {
        fs::copy_file(fs::path(AIRBRAWL_DATA_DIR) / name, Scratch() / name, fs::copy_options::overwrite_existing);
    }
    copied = true;
}

// An empty or short file leaves its buffer as it was: start every input from zeros.
void ClearLoadedData() {
    std::memset(SpriteSheet, 0, sizeof SpriteSheet);
    std::memset(&PanelAndTitleImages, 0, sizeof PanelAndTitleImages);
    std::memset(Font, 0, sizeof Font);
    std::memset(BattlefieldSet, 0, sizeof BattlefieldSet);
    std::memset(WorkingPalette, 0, sizeof WorkingPalette);
    std::memset(SavedPalette, 0, sizeof SavedPalette);
}

std::string Line(uint64_t frame, const std::string& what) { return std::to_string(frame) + " " + what + "\n"; }

// A sound device and rate (or none); F4 to the battlefield, F1, the input's keys, Escape held, F10.
std::string DuelScript(uint8_t battlefield, const uint8_t* keys, size_t count, uint64_t& end) {
    char device = kDeviceKeys[battlefield / kBattlefields % (sizeof kDeviceKeys - 1)];
    std::string script = Line(1, std::string("tap ") + device);
    if (device != 'l') script += Line(3, std::string("tap ") + kRateKeys[battlefield % (sizeof kRateKeys - 1)]);
    uint64_t frame = kMenuReadyFrame + kKeyFramesApart;
    for (int i = 0; i < battlefield % kBattlefields; i++, frame += kKeyFramesApart) script += Line(frame, "tap f4");
    script += Line(frame, "tap f1");
    frame += kWipeFrames;
    bool held[16] = {};
    for (size_t i = 0; i < count; i++) {
        int key = keys[i] & 15;
        frame += keys[i] >> 4;
        script += Line(frame, std::string(held[key] ? "up " : "down ") + kDuelKeys[key]);
        held[key] = !held[key];
    }
    frame++;
    script += Line(frame, "down esc") + Line(frame + kEscapeHeldFrames, "up esc");
    end = frame + kEscapeHeldFrames + kKeyFramesApart;
    return script + Line(end, "down f10");
}

// As the lines give them, before sorting: each line's events start at its frame and never go
// back, and each line's frame is at least the one before it. A frame that wrapped shows here.
void CheckLineOrder(const host::Script& script) {
    uint64_t lineFrame = 0, lastFrame = 0;
    int line = 0;
    for (const host::ScriptEvent& event : script.events) {
        if (event.line < line) __builtin_trap();
        if (event.line != line) {
            if (event.frame < lineFrame) __builtin_trap();
            line = event.line;
            lineFrame = lastFrame = event.frame;
        }
        if (event.frame < lastFrame || event.frame > host::kLastScriptFrame) __builtin_trap();
        lastFrame = event.frame;
    }
}

}  // namespace

void RunScriptInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<host::Script> script =
        host::ParseScriptInLineOrder({reinterpret_cast<const char*>(data), size}, error);
    if (!script) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();  // every fault names its line
        return;
    }
    CheckLineOrder(*script);
    host::PutInFrameOrder(*script);
    for (size_t i = 0; i < script->events.size(); i++) {
        const host::ScriptEvent& event = script->events[i];
        if (i > 0 && event.frame < script->events[i - 1].frame) __builtin_trap();
        if (event.name.find('/') != std::string::npos) __builtin_trap();  // a name is never a path
    }
    host::ScriptPlayer player(*script);
    player.Take(UINT64_MAX);
    if (!player.finished()) __builtin_trap();
}

void RunStartupInput(const uint8_t* data, size_t size) {
    if (size < kStartupHeaderBytes) return;
    size_t at = kStartupHeaderBytes;
    for (int i = 0; i < kLoadedFiles; i++) {
        size_t length = std::min<size_t>(data[2 * i] | data[2 * i + 1] << 8, size - at);
        WriteFile(Scratch() / ("airbrawl.00" + std::to_string(i)), data + at, length);
        at += length;
    }
    uint64_t end = 0;
    std::string text = DuelScript(data[10], data + at, size - at, end);
    std::string error;
    host::SessionOptions options;
    options.script = host::ParseScript(text, error);
    if (!options.script) __builtin_trap();  // the harness's own script is always good
    options.maxFrames = end + kFrameGuard;
    host::Session session(std::move(options));
    // No console (the banner and the dialog are noise here); the sound always opens and is pulled
    // at each retrace start, so that the module player runs beside the game as it does in the window.
    test::WatchedScriptHost host(session);
    host.quiet = true;
    host.sound = test::TestSound::Pulled;
    CopyModules();
    ClearLoadedData();
    try {
        pc::Machine machine(host, Scratch());
        RunProgram();
    } catch (const pc::ProgramExit&) {
    }
}

namespace {

// The player's output for the module in airbrawl.005, as a hash of every sample.
uint64_t PlayModule() {
    host::Session session(host::SessionOptions{});
    test::WatchedScriptHost host(session);
    host.quiet = true;
    host.sound = test::TestSound::Held;
    pc::Machine machine(host, Scratch());
    FillSoundDeviceTable();
    Music.SoundSetup = {.DeviceCode = kSoundBlaster, .PlaybackRate = kModuleRate};
    PrepareModulePlayer();
    SetModuleVolumes(kFullVolume, kFullVolume, kFullVolume, kFullVolume);
    uint16_t status = 0;
    StartModule(status, kSoundBlaster, kModuleRate, 0, kPlayModeLoop, "airbrawl.005");
    bool playing = status == kModulePlaying;
    if (playing != (host.soundSource != nullptr)) __builtin_trap();  // a module plays exactly when it was started
    if (playing && (host.soundFormat.rate != kModuleRate || host.soundFormat.channels != 1)) __builtin_trap();
    std::vector<int16_t> block(kBlockFrames);
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (int i = 0; i < kModuleBlocks && host.soundSource; i++) {
        host.soundSource->Render(block.data(), kBlockFrames);
        for (int16_t sample : block) hash = (hash ^ static_cast<uint16_t>(sample)) * 1099511628211ULL;
    }
    StopModule();
    return hash;
}

}  // namespace

// Twice: the same module must give the same samples, or the player read something it never set.
void RunModuleInput(const uint8_t* data, size_t size) {
    WriteFile(Scratch() / "airbrawl.005", data, size);
    if (PlayModule() != PlayModule()) __builtin_trap();
}

void RunMessageInput(const uint8_t* data, size_t size) {
    std::optional<net::Message> message = net::Parse({data, size});
    if (!message) return;
    std::vector<uint8_t> again = net::Encode(*message);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    if (message->kind != net::Message::Kind::Input) return;
    if (message->input.frames.size() > net::kMaxFramesPerInput) __builtin_trap();
    for (const std::vector<host::InputEvent>& events : message->input.frames) {
        if (events.size() > net::kMaxEventsPerFrame) __builtin_trap();
    }
}

void RunReplayInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    uint64_t checksum = kReplayFnvOffset;
    for (unsigned char c : bytes) checksum = (checksum ^ c) * kReplayFnvPrime;
    for (int i = 0; i < 8; i++) bytes += static_cast<char>(checksum >> (8 * i) & 0xFF);
    host::Replay replay, again;
    std::string why;
    if (!host::DecodeReplay(bytes, replay, why)) return;
    if (!host::DecodeReplay(host::EncodeReplay(replay), again, why)) __builtin_trap();
    if (again.input != replay.input || again.hashes != replay.hashes || again.header.frames != replay.header.frames) {
        __builtin_trap();
    }
}

namespace {

// Keeps what the room server sends: to whom, how much, and the tokens and cookies it hands out.
class RoomFuzzIo : public server::ServerIo {
public:
    void SendDatagram(const server::Address& to, std::span<const uint8_t> bytes) override { Keep(to, bytes); }
    void SendWeb(uint64_t connection, std::span<const uint8_t> bytes) override {
        server::Address as{};
        as.family = 6;
        as.port = static_cast<uint16_t>(connection);
        Keep(as, bytes);
    }
    void Log(std::string_view) override {}

    std::map<server::Address, size_t> sentTo;
    std::map<server::Address, server::Token> tokens;
    std::set<server::Address> cookieHolders;
    std::optional<server::Code> lastCode;

private:
    void Keep(const server::Address& to, std::span<const uint8_t> bytes) {
        sentTo[to] += bytes.size();
        server::ReadResult read = server::ReadMessage(bytes);
        if (!read.message) return;
        if (read.message->type == server::Type::Cookie) cookieHolders.insert(to);
        if (read.message->type == server::Type::Created || read.message->type == server::Type::Joined) {
            tokens[to] = read.message->token;
            lastCode = read.message->code;
        }
    }
};

}  // namespace

void RunRoomInput(const uint8_t* data, size_t size) {
    constexpr std::array<uint8_t, 16> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const char* kSenders[] = {"192.0.2.1:1000", "192.0.2.1:1001", "198.51.100.2:2000", "198.51.100.2:2001"};
    RoomFuzzIo io;
    server::Limits limits;
    limits.maxRooms = 3;
    server::RoomServer rooms(io, limits, kKey);
    server::CookieJar jar(kKey);
    int64_t now = 1'000'000;
    for (size_t at = 0; at + 2 <= size;) {
        uint8_t step = data[at];
        size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        std::vector<uint8_t> message(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        for (int second = 0; second < step >> 5; second++) rooms.Tick(now += 1000);
        bool web = step & 0x04;
        int sender = step & 0x03;
        server::Address from = *server::ParseAddress(kSenders[sender]);
        // A page is known by its connection; its replies are kept under a stand-in address.
        server::Address replyTo = from;
        if (web) replyTo = server::Address{6, {}, static_cast<uint16_t>(sender + 1)};
        if ((step & 0x08) && message.size() >= 12) {
            server::Cookie cookie = jar.Make(from, now);
            std::copy(cookie.begin(), cookie.end(), message.begin() + 4);
        }
        bool join = message.size() >= 4 + 8 + server::kCodeLength && message[3] == uint8_t(server::Type::Join);
        if ((step & 0x10) && join && io.lastCode) {
            std::copy(io.lastCode->begin(), io.lastCode->end(), message.begin() + 4 + 8);
        } else if ((step & 0x10) && message.size() >= 12 && io.tokens.count(replyTo)) {
            const server::Token& token = io.tokens[replyTo];
            std::copy(token.begin(), token.end(), message.begin() + 4);
        }
        size_t before = io.sentTo[replyTo];
        bool checked = io.cookieHolders.count(replyTo) || web || (step & 0x08);
        if (web) {
            rooms.OnWebMessage(static_cast<uint64_t>(sender + 1), from, message, now);
        } else {
            rooms.OnDatagram(from, message, now);
        }
        if (!checked && io.sentTo[replyTo] - before > message.size()) __builtin_trap();
        if (rooms.rooms() > limits.maxRooms || rooms.players() > 2 * rooms.rooms()) __builtin_trap();
    }
}
