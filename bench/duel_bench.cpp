// Duel frames per second on the emulated PC, headless, under random keys: whole
// frames as the game runs them (drawing, retrace waits, and a kill's 52-retrace
// explosion counted inside its frame), and the rules alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "data/files.h"
#include "duel/duel_loop.h"
#include "duel/flight.h"
#include "duel/fuel.h"
#include "duel/shots.h"
#include "duel/state.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "input/controls.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "screen/draw.h"
#include "screen/vga_services.h"

namespace {

// Scan codes of up, right, down, left and fire for the two keyboard layouts.
constexpr uint8_t kLayouts[2][5] = {{72, 77, 80, 75, 54}, {19, 34, 33, 32, 42}};
constexpr uint8_t kBattlefield = 4;  // "Farmstead": pads, buildings and open sky

// A machine on virtual time with the game's data and a fresh duel on the keyboards.
struct BenchMachine {
    host::Session session{host::SessionOptions{}};
    host::ScriptHost host{session, nullptr};
    pc::Machine machine{host, AIRBRAWL_DATA_DIR};
    std::mt19937 random{1};

    BenchMachine() {
        LoadDataFiles(WorkingPalette);
        SavePalette();
        ClearKeyStates();
        Duel.Choppers[0].Scheme = ControlScheme::Keyboard1;
        Duel.Choppers[1].Scheme = ControlScheme::Keyboard2;
        StartDuel();
    }
    void StartDuel() {
        DrawBattlefield(kBattlefield);
        ResetDuel();
    }
    // Now and then each player takes a new set of held keys.
    void ChooseKeys() {
        for (const auto& layout : kLayouts) {
            if (random() % 6 != 0) continue;
            uint32_t held = random();
            for (int a = 0; a < 5; a++) Input.KeyStates[layout[a]] = (held >> a & 1) ? kKeyDown : 0;
        }
    }
    void NewDuelAfterTheLastKill() {
        if (Duel.Choppers[0].Score == kWinningScore || Duel.Choppers[1].Score == kWinningScore) StartDuel();
    }
};

void BM_DuelFrameWithDrawing(benchmark::State& state) {
    BenchMachine bench;
    for (auto _ : state) {
        bench.ChooseKeys();
        RunDuelFrame();
        bench.NewDuelAfterTheLastKill();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The frame's rules without the choppers' drawing, the pad light or the retrace waits;
// a destroyed chopper is put back at once, without its explosion.
void BM_DuelFrameWithoutDrawing(benchmark::State& state) {
    BenchMachine bench;
    for (auto _ : state) {
        bench.ChooseKeys();
        RunShotStep();
        ApplyControls();
        MoveChoppers();
        AdvanceRotor(0);
        AdvanceRotor(1);
        BurnFuel(0);
        BurnFuel(1);
        for (uint8_t player = 0; player < kPlayers; player++) {
            if (Duel.DestroyedFlags & DestroyedBit(player)) RespawnChopper(player);
        }
        Duel.DestroyedFlags = 0;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DuelFrameWithDrawing);
BENCHMARK(BM_DuelFrameWithoutDrawing);

}  // namespace

BENCHMARK_MAIN();
