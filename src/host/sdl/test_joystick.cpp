/*
 * Plays a script of axis, button and detach commands on an SDL virtual controller.
 * AttachFromEnvironment plugs the controller in only after Load has accepted the whole file. Apply
 * then walks the commands with next_, which only moves forward, so none runs twice.
 */
#include "host/sdl/test_joystick.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/words.h"

namespace host {

namespace {
constexpr int kAxisLow = -32768;
constexpr int kAxisHigh = 32767;

// One command line, read with the script's words and numbers; false when it is not a good one.
bool ParseCommand(std::string_view line, TestJoystick::Command& command) {
    using Kind = TestJoystick::Command::Kind;
    std::vector<std::string_view> words = Words(line);
    // On false the command may be half filled; Load drops it. "120 axis 0 -32768" gives frame 120,
    // index 0 and value -32768.
    if (words.size() < 2 || !ParseNumber(words[0], command.frame)) return false;
    if (words[1] == "detach") {
        command.kind = Kind::Detach;
        return words.size() == 2;
    }
    if (words.size() != 4 || !ParseNumber(words[2], command.index) || !ParseNumber(words[3], command.value)) {
        return false;
    }
    if (command.index < 0) return false;
    if (words[1] == "axis") {
        command.kind = Kind::Axis;
        return command.value >= kAxisLow && command.value <= kAxisHigh;
    }
    if (words[1] == "button") {
        command.kind = Kind::Button;
        return command.value == 0 || command.value == 1;
    }
    return false;
}

}  // namespace

bool TestJoystick::Load(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "airbrawl: test joystick: cannot read %s\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Command command;
        // Apply stops at the first command still ahead, so a smaller frame behind it would run
        // late. Equal frames are fine and run in file order.
        if (!ParseCommand(line, command) || (!commands_.empty() && command.frame < commands_.back().frame)) {
            std::fprintf(stderr, "airbrawl: test joystick: %s line %d: bad command\n", path, number);
            commands_.clear();
            return false;
        }
        commands_.push_back(command);
    }
    return true;
}

void TestJoystick::AttachFromEnvironment() {
    const char* path = std::getenv("AIRBRAWL_TEST_VIRTUAL_JOYSTICK");
    if (!path || !Load(path)) return;
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    // joystick_ stays null whether attaching or opening failed, so one message serves both.
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) std::fprintf(stderr, "airbrawl: test joystick: %s\n", SDL_GetError());
}

void TestJoystick::Apply(uint64_t frame) {
    // Overdue commands run too: if the frame goes from 10 to 12, those of 11 run at 12.
    for (; next_ < commands_.size() && commands_[next_].frame <= frame; next_++) {
        const Command& command = commands_[next_];
        // After a detach the remaining commands are still stepped over, without effect.
        if (!joystick_) continue;
        if (command.kind == Command::Kind::Axis) {
            // ParseCommand held the value to -32768..32767, so the cast loses nothing.
            SDL_JoystickSetVirtualAxis(joystick_, command.index, static_cast<Sint16>(command.value));
        } else if (command.kind == Command::Kind::Button) {
            SDL_JoystickSetVirtualButton(joystick_, command.index, static_cast<Uint8>(command.value));
        } else {
            Detach();
        }
    }
}

// The device index of our controller, found by its instance, unplugs it.
void TestJoystick::Detach() {
    // Device indexes can shift as controllers come and go; the instance does not, and it must be
    // read before the joystick is closed.
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick_);
    // Null keeps Close from detaching again after a scripted detach.
    joystick_ = nullptr;
}

void TestJoystick::Close() {
    if (joystick_) Detach();
}

}  // namespace host
