// What save states cost, on duels of two hard bots (they start each next duel themselves): the
// bytes of one, a save, a restore, and a rollback of 8 frames (a restore and 8 frames simulated
// again), each timed at every retrace start from the first duel on. One line: median and 99th
// percentile in microseconds. The browser build's is run by headless Chromium (bench/web_snapshot.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/bot_look.h"
#include "bot/bot.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "shell/saved_state.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace {

constexpr uint64_t kDuelFrom = 800;  // F1 at 701 and its 80-frame wipe
constexpr uint64_t kDuelTo = 30000;  // about 7 minutes of duels
constexpr int kRollbackFrames = 8;
#if defined(__EMSCRIPTEN__)
// A page's clock (performance.now(), cross-origin isolated) steps by 5 us, more than a save or a
// restore takes: each of those is timed as the mean of this many, the same one back to back.
constexpr int kShortRepeats = 20;
#else
constexpr int kShortRepeats = 1;
#endif

struct Timings {
    std::vector<double> microseconds;
    // `step` done `repeats` times in a row; the mean of them is one sample.
    template <typename Step>
    void Time(Step step, int repeats = 1) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; i++) step();
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        microseconds.push_back(took.count() / repeats);
    }
    double At(double fraction) {
        std::sort(microseconds.begin(), microseconds.end());
        return microseconds[static_cast<size_t>(fraction * (microseconds.size() - 1))];
    }
};

int Measure() {
    std::optional<bot::Look> look = BotLook(AIRBRAWL_DATA_DIR);
    std::string error;
    std::optional<host::Script> script = host::ParseScript("1 tap l\n701 tap f1\n", error);
    if (!look || !script) {
        std::fprintf(stderr, "bench-snapshot: no data in %s\n", AIRBRAWL_DATA_DIR);
        return 1;
    }
    bot::Bot one(*look, bot::BotOptions{0, *bot::LevelNamed("hard"), 1, true});
    bot::Bot two(*look, bot::BotOptions{1, *bot::LevelNamed("hard"), 2, false});
    host::SessionOptions options;
    options.script = *script;
    options.standIns = {&one, &two};
    host::Session session(std::move(options));
    host::ScriptHost headless(session, nullptr);
    pc::Machine machine(headless, AIRBRAWL_DATA_DIR);
    pc::Driver driver(machine, &RunProgram, SavedProgramState());
    Timings save, restore, rollback;
    size_t largest = 0;
    bool running = driver.Start();
    while (running && driver.frame() < kDuelTo) {
        uint64_t frame = driver.frame();
        save.Time([&] { driver.Save(); }, kShortRepeats);
        largest = std::max(largest, driver.savedBytes());
        if (frame >= kDuelFrom) {
            restore.Time([&] { driver.Restore(frame); }, kShortRepeats);
            rollback.Time([&] {
                driver.Restore(frame - kRollbackFrames);
                for (uint64_t f = frame - kRollbackFrames; f < frame; f++) driver.ReplayFrame(driver.InputOf(f));
            });
        }
        if (driver.frame() != frame) {
            std::fprintf(stderr, "bench-snapshot: a rollback did not come back to frame %llu\n",
                         static_cast<unsigned long long>(frame));
            return 1;
        }
        running = driver.LiveFrame();
    }
    if (!running || rollback.microseconds.empty()) {
        std::fprintf(stderr, "bench-snapshot: the program ended before the duel was over\n");
        return 1;
    }
    std::printf("snapshot %zu bytes, save %.1f/%.1f us, restore %.1f/%.1f us, rollback-8 %.1f/%.1f us\n", largest,
                save.At(0.5), save.At(0.99), restore.At(0.5), restore.At(0.99), rollback.At(0.5), rollback.At(0.99));
    return 0;
}

}  // namespace

int main() {
    int code = Measure();
#if defined(__EMSCRIPTEN__)
    // The program's fiber keeps a page's runtime alive; the page learns the end only this way.
    emscripten_force_exit(code);
#endif
    return code;
}
