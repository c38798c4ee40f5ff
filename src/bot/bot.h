#pragma once
// A computer opponent: it sees each picture as a host does, flies its player
// through the keys of that player's scheme (or the joystick) and nothing else,
// and sleeps for the rest of a duel once a person presses one of those keys.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bot/eyes.h"
#include "bot/level.h"
#include "bot/pilot.h"
#include "host/common/stand_in.h"

namespace bot {

struct BotOptions {
    int player = 1;  // 0 is player 1
    Level level = kLevels[0];
    uint32_t seed = 1;
    bool startsDuels = false;   // every player is a bot: this one starts the next duel after a result
    bool eitherLayout = false;  // online: a person's flight keys of either keyboard fly this side's player
};

class Bot : public host::StandIn {
public:
    Bot(const Look& look, const BotOptions& options);
    void RetraceStart(uint64_t frame, const pc::Vga& vga, const std::vector<host::InputEvent>& people,
                      std::vector<host::InputEvent>& own) override;
    bool asleep() const { return asleep_; }
    int player() const { return options_.player; }

private:
    enum class Between : uint8_t { Playing, FirstMenu, EscapeHeld, AwaitingMenu, StartHeld };
    void BetweenDuels(const Sight& sight, const pc::Vga& vga, const std::vector<host::InputEvent>& people,
                      std::vector<host::InputEvent>& own);
    void StartDuel(const Sight& sight, const pc::Vga& vga);
    bool TakenOver(const std::vector<host::InputEvent>& people) const;
    void Hold(const Controls& controls, const std::vector<host::InputEvent>& people,
              std::vector<host::InputEvent>& own);
    void Key(host::KeyCode key, bool down, std::vector<host::InputEvent>& own);

    Eyes eyes_;
    BotOptions options_;
    Pilot pilot_;
    int scheme_;  // as the menu last showed it
    Between between_;
    bool inDuel_ = false;
    bool asleep_ = false;
    bool stickPlugged_ = false;
    std::array<uint8_t, 3> padLight_{};
    Controls held_;
    int menuFrames_ = 0;
    std::array<uint8_t, pc::kScreenBytes> background_{};  // the battlefield as the duel began
};

}  // namespace bot
