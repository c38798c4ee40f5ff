#include "bot/bot.h"

#include <algorithm>

#include "pc/hardware.h"

namespace bot {

namespace {

constexpr int kStickReach = 32767;
constexpr int kMenuSettleFrames = 3;   // pictures of a still menu before the bot starts the next duel
constexpr int kFirstMenuFrames = 140;  // the first: two seconds with no key pressed, for a person to set it up
constexpr int kZoomedInCellLines = 2;  // a pixel row two scan lines: the menu zoomed in whole, as a duel shows

}  // namespace

Bot::Bot(const Look& look, const BotOptions& options)
    : eyes_(look),
      options_(options),
      pilot_(options.player, options.level, options.seed),
      scheme_(options.player),
      between_(options.startsDuels ? Between::FirstMenu : Between::Playing) {}

void Bot::Key(host::KeyCode key, bool down, std::vector<host::InputEvent>& own) {
    own.push_back({host::InputEvent::Kind::Key, key, down, {}});
}

// Any key of this player's scheme (online, of either keyboard's; or the stick, on the joystick
// scheme) pressed by a person.
bool Bot::TakenOver(const std::vector<host::InputEvent>& people) const {
    for (const host::InputEvent& event : people) {
        if (scheme_ == kJoystickScheme) {
            if (event.kind == host::InputEvent::Kind::Joystick) return true;
            continue;
        }
        if (event.kind != host::InputEvent::Kind::Key || !event.down) continue;
        for (int layout = 0; layout < kSchemes - 1; layout++) {
            if (layout != scheme_ && !options_.eitherLayout) continue;
            const auto& keys = eyes_.look().keys[layout];
            if (std::find(std::begin(keys), std::end(keys), event.key) != std::end(keys)) return true;
        }
    }
    return false;
}

// The changes from what it holds to `controls`; a key a person pressed just now stays theirs.
void Bot::Hold(const Controls& controls, const std::vector<host::InputEvent>& people,
               std::vector<host::InputEvent>& own) {
    if (scheme_ == kJoystickScheme) {
        if (controls == held_) return;
        pc::JoystickState stick{true, 0, 0, controls[Control::Fire], false};
        stick.x = controls[Control::Right] ? kStickReach : controls[Control::Left] ? -kStickReach : 0;
        stick.y = controls[Control::Down] ? kStickReach : controls[Control::Up] ? -kStickReach : 0;
        own.push_back({host::InputEvent::Kind::Joystick, 0, false, stick});
        held_ = controls;
        return;
    }
    for (int i = 0; i < kControls; i++) {
        if (controls.held[i] == held_.held[i]) continue;
        host::KeyCode key = eyes_.look().keys[scheme_][i];
        bool person = std::any_of(people.begin(), people.end(), [&](const host::InputEvent& event) {
            return event.kind == host::InputEvent::Kind::Key && event.key == key;
        });
        if (!person) Key(key, controls.held[i], own);
        held_.held[i] = controls.held[i];
    }
}

void Bot::StartDuel(const Sight& sight, const pc::Vga& vga) {
    inDuel_ = true;
    asleep_ = false;
    padLight_ = sight.padLight;
    std::copy_n(vga.memory(), background_.size(), background_.begin());
    pilot_.StartDuel(vga.memory(), eyes_.look(), sight);
}

// Off the duel: it learns the schemes from the menu and, when it starts duels, starts the first
// duel with F1 once the menu has stood still a while, ends a result with Escape and starts the next.
void Bot::BetweenDuels(const Sight& sight, const pc::Vga& vga, const std::vector<host::InputEvent>& people,
                       std::vector<host::InputEvent>& own) {
    if (sight.scheme[options_.player]) scheme_ = *sight.scheme[options_.player];
    if (between_ == Between::EscapeHeld) {
        Key(pc::scan::kEscape, false, own);
        between_ = Between::AwaitingMenu;
        menuFrames_ = 0;
    }
    if (between_ != Between::AwaitingMenu && between_ != Between::FirstMenu) return;
    bool menu = sight.scheme[0] && sight.scheme[1] && vga.cellLines() == kZoomedInCellLines && people.empty();
    menuFrames_ = menu ? menuFrames_ + 1 : 0;
    if (menuFrames_ < (between_ == Between::FirstMenu ? kFirstMenuFrames : kMenuSettleFrames)) return;
    Key(pc::scan::kF1, true, own);
    between_ = Between::StartHeld;
}

void Bot::RetraceStart(uint64_t, const pc::Vga& vga, const std::vector<host::InputEvent>& people,
                       std::vector<host::InputEvent>& own) {
    if (!stickPlugged_) {
        // The game looks for a joystick once, at start: one is there, centred, in case this player takes it.
        own.push_back({host::InputEvent::Kind::Joystick, 0, false, {true, 0, 0, false, false}});
        stickPlugged_ = true;
    }
    Sight sight = eyes_.See(vga, inDuel_ ? background_.data() : nullptr);
    if (!sight.duel) {
        if (inDuel_) Hold({}, people, own);
        inDuel_ = false;
        return BetweenDuels(sight, vga, people, own);
    }
    if (between_ == Between::FirstMenu) between_ = Between::Playing;  // a person started it
    if (between_ == Between::StartHeld) {
        Key(pc::scan::kF1, false, own);
        between_ = Between::Playing;
    }
    if (!inDuel_) return StartDuel(sight, vga);
    bool duelFrame = sight.padLight != padLight_;
    padLight_ = sight.padLight;
    if (!asleep_ && TakenOver(people)) {
        Hold({}, people, own);
        asleep_ = true;
    }
    bool result = sight.lampsLit[0] == eyes_.look().lamps || sight.lampsLit[1] == eyes_.look().lamps;
    if (result && !duelFrame) {
        if (!asleep_) Hold({}, people, own);
        if (options_.startsDuels && between_ == Between::Playing) {
            Key(pc::scan::kEscape, true, own);
            between_ = Between::EscapeHeld;
        }
        return;
    }
    if (asleep_ || !duelFrame) return;
    Hold(pilot_.Fly(sight), people, own);
}

}  // namespace bot
