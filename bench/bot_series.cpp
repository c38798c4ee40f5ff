// Series of whole duels headless on several battlefields. Two tables: each level
// against fixed plans a person might fly (two seeds a battlefield, the plan on
// player 1's side for the first and on player 2's for the second: wins, draws,
// the average score), then bots against bots and against a player who touches
// nothing (who wins, how long a duel lasts, how many choppers each side loses
// to an empty tank).
//
//   bench-bots [plans|levels] [DUELS_PER_BATTLEFIELD]   (default both; 9: 54 duels a series)
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot_look.h"
#include "bot/bot.h"
#include "duel/state.h"
#include "fixed_plans.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/exit.h"
#include "pc/hardware.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "support/watched_script_host.h"

namespace {

constexpr int kBattlefields[] = {0, 4, 9, 17, 28, 41};  // shown as 1, 5, 10, 18, 29, 42
constexpr uint64_t kMenuReady = 701;
constexpr uint64_t kFramesToMenu = 160;      // Escape on a result to the menu polling its keys again
constexpr uint64_t kFrameLimit = 2'000'000;  // a series that runs past it has gone wrong

struct Side {
    std::optional<bot::Level> level;  // none: a plan, or a player who touches nothing
    std::optional<bench::Plan> plan;
    const char* name() const { return level ? level->name : plan ? bench::PlanName(*plan) : "idle"; }
};

struct Tally {
    int duels = 0, wins[kPlayers] = {}, draws = 0, tankLosses[kPlayers] = {}, score[kPlayers] = {};
    uint64_t duelFrames = 0;
};

// The script's part: no sound, the battlefield chosen with F4, the first duel started.
host::Script Opening(int battlefield) {
    std::string text = "1 type l\n";
    uint64_t frame = kMenuReady;
    for (int i = 0; i < battlefield; i++, frame += 2) text += std::to_string(frame) + " tap f4\n";
    text += std::to_string(frame + 2) + " tap f1\n";
    std::string why;
    return *host::ParseScript(text, why);
}

void Press(pc::HostInput& input, uint8_t code, bool down) {
    input.keyboardBytes.push_back(down ? code : static_cast<uint8_t>(code | pc::kBreakBit));
}

// Watches the duel's own state: a kill, its cause, a result. With an idle side it also
// ends each result and starts the next duel, as two bots do for themselves.
class SeriesWatch {
public:
    SeriesWatch(Tally& tally, int duels, bool pressesKeys) : tally_(tally), duels_(duels), pressesKeys_(pressesKeys) {}

    void operator()(uint64_t frame, pc::HostInput& input) {
        if (pressesKeys_ && escapeAt_ && frame == *escapeAt_ + 1) Press(input, pc::scan::kEscape, false);
        if (pressesKeys_ && escapeAt_ && frame == *escapeAt_ + kFramesToMenu) Press(input, pc::scan::kF1, true);
        if (pressesKeys_ && escapeAt_ && frame == *escapeAt_ + kFramesToMenu + 1) {
            Press(input, pc::scan::kF1, false);
            escapeAt_.reset();
        }
        const Chopper* choppers = Duel.Choppers;
        if (!running_) {
            running_ = choppers[0].Score == 0 && choppers[1].Score == 0 && started_;
            started_ = started_ || frame > kMenuReady;
            return;
        }
        CountKills();
        if (Duel.PadLightPhase != lastPhase_) tally_.duelFrames++;
        lastPhase_ = Duel.PadLightPhase;
        if (choppers[0].Score < kWinningScore && choppers[1].Score < kWinningScore) return;
        EndDuel(frame, input);
    }

    bool running() const { return running_; }

private:
    // A chopper destroyed with an empty tank as its countdown runs out went down for fuel.
    void CountKills() {
        for (int player = 0; player < kPlayers; player++) {
            bool destroyed = (Duel.DestroyedFlags >> player & 1) != 0;
            const Chopper& chopper = Duel.Choppers[player];
            if (destroyed && !wasDestroyed_[player] && chopper.Fuel == 0 &&
                chopper.FuelCountdown == kFullFuelCountdown) {
                tally_.tankLosses[player]++;
            }
            wasDestroyed_[player] = destroyed;
        }
    }

    void EndDuel(uint64_t frame, pc::HostInput& input) {
        bool first = Duel.Choppers[0].Score == kWinningScore, second = Duel.Choppers[1].Score == kWinningScore;
        tally_.duels++;
        played_++;
        for (int player = 0; player < kPlayers; player++) tally_.score[player] += Duel.Choppers[player].Score;
        if (first && second) {
            tally_.draws++;
        } else {
            tally_.wins[first ? 0 : 1]++;
        }
        running_ = false;
        wasDestroyed_[0] = wasDestroyed_[1] = false;
        if (played_ == duels_) {
            input.exitCode = pc::kExitDone;
        } else if (pressesKeys_) {
            Press(input, pc::scan::kEscape, true);
            escapeAt_ = frame;
        }
    }

    Tally& tally_;
    int duels_;
    int played_ = 0;
    bool pressesKeys_;
    bool running_ = false, started_ = false;
    bool wasDestroyed_[kPlayers] = {};
    uint8_t lastPhase_ = 0;
    std::optional<uint64_t> escapeAt_;
};

void PlayBattlefield(const bot::Look& look, const Side (&sides)[kPlayers], int battlefield, int duels, uint32_t seed,
                     Tally& tally) {
    host::SessionOptions options;
    options.script = Opening(battlefield);
    options.maxFrames = kFrameLimit;
    bool bothBots = sides[0].level && sides[1].level;
    std::vector<std::unique_ptr<bot::Bot>> bots;
    std::optional<bench::PlanPilot> plan;
    for (int player = 0; player < kPlayers; player++) {
        if (sides[player].plan) plan.emplace(*sides[player].plan, player);
        if (!sides[player].level) continue;
        bots.push_back(std::make_unique<bot::Bot>(
            look, bot::BotOptions{player, *sides[player].level, seed * 2 + player, bothBots && player == 0}));
        options.standIns.push_back(bots.back().get());
    }
    host::Session session(std::move(options));
    test::WatchedScriptHost host(session);
    host.quiet = true;
    SeriesWatch watch(tally, duels, !bothBots);
    host.onRetrace = [&](uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
        watch(frame, input);
        if (plan) plan->RetraceStart(vga, watch.running(), input);
    };
    pc::Machine machine(host, AIRBRAWL_DATA_DIR);
    try {
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        if (exit.code != pc::kExitDone) {
            std::fprintf(stderr, "bench-bots: battlefield %d ended with code %d\n", battlefield + 1, exit.code);
        }
    }
    std::fprintf(stderr, "bench-bots: %s against %s on battlefield %d: %d duels so far, %llu frames, score %d : %d\n",
                 sides[0].name(), sides[1].name(), battlefield + 1, tally.duels,
                 static_cast<unsigned long long>(tally.duelFrames), tally.score[0], tally.score[1]);
}

// Twelve duels of a level against a plan: six battlefields, two seeds, the sides swapped for the second.
void PlayPlan(const bot::Look& look, const bot::Level& level, bench::Plan plan) {
    Tally bySide[kPlayers];  // the bot on player 1's side, on player 2's
    uint32_t seed = 1;
    for (int battlefield : kBattlefields) {
        for (int botSide = kPlayers - 1; botSide >= 0; botSide--, seed++) {
            Side sides[kPlayers];
            sides[botSide].level = level;
            sides[1 - botSide].plan = plan;
            PlayBattlefield(look, sides, battlefield, 1, seed, bySide[botSide]);
        }
    }
    int duels = 0, wins = 0, losses = 0, draws = 0, botScore = 0, planScore = 0;
    for (int botSide = 0; botSide < kPlayers; botSide++) {
        const Tally& tally = bySide[botSide];
        duels += tally.duels;
        wins += tally.wins[botSide];
        losses += tally.wins[1 - botSide];
        draws += tally.draws;
        botScore += tally.score[botSide];
        planScore += tally.score[1 - botSide];
    }
    double each = duels ? duels : 1;
    std::printf("| %-6s | %-5s | %5d | %8d | %9d | %5d | %4.1f : %4.1f |\n", level.name, bench::PlanName(plan), duels,
                wins, losses, draws, botScore / each, planScore / each);
    std::fflush(stdout);
}

void PlanTable(const bot::Look& look) {
    std::printf("| bot | plan | duels | bot wins | plan wins | draws | average score, bot : plan |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const bot::Level& level : bot::kLevels) {
        for (bench::Plan plan : bench::kPlans) PlayPlan(look, level, plan);
    }
}

void PlaySeries(const bot::Look& look, Side first, Side second, int duelsEach) {
    Tally tally;
    uint32_t seed = 1;
    for (int battlefield : kBattlefields) PlayBattlefield(look, {first, second}, battlefield, duelsEach, seed++, tally);
    double length = tally.duels ? static_cast<double>(tally.duelFrames) / tally.duels : 0;
    std::printf("| %-6s | %-6s | %5d | %6d | %6d | %5d | %10.0f | %7.1f s | %9d | %9d |\n", first.name(), second.name(),
                tally.duels, tally.wins[0], tally.wins[1], tally.draws, length, length / 70.086, tally.tankLosses[0],
                tally.tankLosses[1]);
    std::fflush(stdout);
}

void LevelTable(const bot::Look& look, int duelsEach) {
    auto level = [](const char* name) { return Side{bot::LevelNamed(name), std::nullopt}; };
    std::printf(
        "| player 1 | player 2 | duels | 1 wins | 2 wins | draws | frames a duel | time a duel | 1 empty tanks | 2 "
        "empty tanks |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const char* name : {"easy", "normal", "hard"}) PlaySeries(look, Side{}, level(name), duelsEach);
    PlaySeries(look, level("easy"), level("hard"), duelsEach);
    PlaySeries(look, level("hard"), level("easy"), duelsEach);
    PlaySeries(look, level("normal"), level("hard"), duelsEach);
    PlaySeries(look, level("hard"), level("normal"), duelsEach);
    PlaySeries(look, level("easy"), level("normal"), duelsEach);
    PlaySeries(look, level("normal"), level("normal"), duelsEach);
}

}  // namespace

int main(int argc, char** argv) {
    std::string only = argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0])) ? argv[1] : "";
    const char* count = only.empty() ? (argc > 1 ? argv[1] : nullptr) : (argc > 2 ? argv[2] : nullptr);
    int duelsEach = count ? std::atoi(count) : 9;
    std::optional<bot::Look> look = BotLook(AIRBRAWL_DATA_DIR);
    if (!look || duelsEach < 1 || (only != "" && only != "plans" && only != "levels")) {
        std::fprintf(stderr, "bench-bots: no data in %s, or a bad table or count\n", AIRBRAWL_DATA_DIR);
        return 1;
    }
    if (only != "levels") PlanTable(*look);
    if (only == "") std::printf("\n");
    if (only != "plans") LevelTable(*look, duelsEach);
    return 0;
}
