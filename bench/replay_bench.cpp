// What keeping a replay costs: the machine hash taken every 70 frames, and
// writing and reading back a busy five-minute run.
#include <benchmark/benchmark.h>

#include <random>

#include "host/common/machine_hash.h"
#include "host/common/replay.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "pc/machine.h"

namespace {

constexpr uint64_t kFiveMinutes = 21026;  // frames

void MachineHash(benchmark::State& state) {
    host::Session session{host::SessionOptions{}};
    host::ScriptHost scriptHost{session, nullptr};
    pc::Machine machine{scriptHost, "."};
    std::mt19937 random{1};
    for (int i = 0; i < pc::kVideoWindowBytes; i++) machine.vga.memory()[i] = static_cast<uint8_t>(random());
    for (auto _ : state) benchmark::DoNotOptimize(host::HashMachine(machine));
}
BENCHMARK(MachineHash);

// Keys changing every two to six frames for five minutes, as two bots press them.
host::Replay BusyRun() {
    host::Replay replay;
    replay.header.frames = kFiveMinutes;
    std::mt19937 random{1};
    const uint8_t keys[] = {0x48, 0x4d, 0x50, 0x4b, 0x36, 0x13, 0x22, 0x21, 0x20, 0x2a};
    for (uint64_t frame = 0; frame < kFiveMinutes; frame += 2 + random() % 5) {
        uint8_t key = keys[random() % sizeof keys];
        replay.input.push_back({frame, {key, static_cast<uint8_t>(key | 0x80)}, std::nullopt});
    }
    for (uint64_t frame = 0; frame <= kFiveMinutes; frame += host::kReplayHashInterval) replay.hashes.push_back(frame);
    return replay;
}

void EncodeFiveMinutes(benchmark::State& state) {
    host::Replay replay = BusyRun();
    size_t bytes = 0;
    for (auto _ : state) bytes = host::EncodeReplay(replay).size();
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeFiveMinutes);

void DecodeFiveMinutes(benchmark::State& state) {
    std::string bytes = host::EncodeReplay(BusyRun());
    host::Replay read;
    std::string why;
    for (auto _ : state) benchmark::DoNotOptimize(host::DecodeReplay(bytes, read, why));
}
BENCHMARK(DecodeFiveMinutes);

}  // namespace

BENCHMARK_MAIN();
