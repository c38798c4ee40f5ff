// The session with an exchange that guesses, as online play does, on the real program: the
// other side's keys told some frames late, the frames guessed wrong simulated again. Its
// captures, its recording and its exit are those of one run that had those keys in time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/common/input_exchange.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "shell/saved_state.h"
#include "support/watched_script_host.h"

namespace {

namespace fs = std::filesystem;
using host::InputEvent;

// No sound; the menu, a duel flown by player 1 with captures taken just after player 2's keys
// change, Escape and F10: by frame. The tap within frame 931 leaves its release waiting as
// the frames from 928 are simulated again, told 4 frames late.
const std::multimap<uint64_t, std::string> kOwnLines = {
    {1, "tap l"},     {690, "capture menu"}, {701, "tap f1"},         {800, "down up"},
    {830, "up up"},   {840, "tap rshift"},   {905, "capture turned"}, {912, "capture fired"},
    {931, "down t"},  {931, "up t"},         {960, "capture flying"}, {1000, "tap esc"},
    {1150, "tap f10"}};
// Player 2's keys, each at a frame the own script has none; a tap in one frame, whose release
// the session holds back a frame.
const std::map<uint64_t, std::vector<std::string>> kOtherKeys = {
    {802, {"down r"}},         {850, {"down d"}}, {903, {"up d"}}, {910, {"down lshift"}}, {911, {"up lshift"}},
    {920, {"down g", "up g"}}, {928, {"down f"}}, {940, {"up f"}}, {958, {"up r"}}};
constexpr uint64_t kFrameGuard = 3000;

// The other side, told `lag` frames late: until then its input is guessed as none.
class LateExchange : public host::InputExchange {
public:
    LateExchange(std::map<uint64_t, std::vector<InputEvent>> other, uint64_t lag)
        : other_(std::move(other)), lag_(lag) {}

    void Exchange(uint64_t frame, const pc::Vga&, const std::vector<InputEvent>& own, std::vector<InputEvent>& deliver,
                  std::optional<int>&, host::WaitingHost*) override {
        own_[frame] = own;
        Deliver(frame, deliver);
        simulatedBefore_ = frame + 1;
    }
    bool Guesses() const override { return true; }
    std::optional<uint64_t> WrongSince(uint64_t frame) override {
        std::optional<uint64_t> wrong;
        for (; toldBefore_ + lag_ <= frame; toldBefore_++) {
            if (!wrong && other_.count(toldBefore_) && toldBefore_ < simulatedBefore_) wrong = toldBefore_;
        }
        return wrong;
    }
    void Again(uint64_t frame, const pc::Vga&, std::vector<InputEvent>& deliver) override { Deliver(frame, deliver); }
    uint64_t ConfirmedBefore(uint64_t frame) override { return std::min(frame, toldBefore_); }
    void AwaitConfirmation(uint64_t, host::WaitingHost*) override { lag_ = 0; }

private:
    void Deliver(uint64_t frame, std::vector<InputEvent>& deliver) const {
        deliver = own_.at(frame);
        auto other = other_.find(frame);
        if (frame < toldBefore_ && other != other_.end())
            deliver.insert(deliver.end(), other->second.begin(), other->second.end());
    }

    std::map<uint64_t, std::vector<InputEvent>> other_;
    std::map<uint64_t, std::vector<InputEvent>> own_;
    uint64_t lag_;
    uint64_t toldBefore_ = 0;
    uint64_t simulatedBefore_ = 0;
};

struct Outcome {
    int code = -1;
    std::map<std::string, std::string> captures;  // by file name
    std::string recording;
    pc::RollbackFigures rollbacks;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program on `script`, with player 2's keys from `exchange` when there is one.
Outcome RunWith(const std::string& script, host::InputExchange* exchange) {
    static int runs = 0;
    fs::path directory =
        fs::temp_directory_path() / ("airbrawl-guessing-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    fs::remove_all(directory);
    fs::create_directories(directory);
    std::string error;
    std::optional<host::Script> parsed = host::ParseScript(script, error);
    EXPECT_TRUE(parsed) << error;
    host::SessionOptions options{*parsed, directory, kFrameGuard, directory / "recording.txt"};
    options.exchange = exchange;
    host::Session session(std::move(options));
    test::WatchedScriptHost headless(session);
    headless.quiet = true;
    pc::Machine machine(headless, AIRBRAWL_DATA_DIR);
    Outcome outcome;
    pc::Driver driver(machine, &RunProgram, SavedProgramState());
    try {
        driver.Run();
    } catch (const pc::ProgramExit& exit) {
        outcome.code = session.Finish(exit.code);
    }
    outcome.rollbacks = driver.rollbacks();
    outcome.recording = ReadText(directory / "recording.txt");
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name != "recording.txt") outcome.captures[name] = ReadText(entry.path());
    }
    fs::remove_all(directory);
    return outcome;
}

// A script of lines by frame, in frame order.
std::string ScriptOf(const std::multimap<uint64_t, std::string>& lines) {
    std::string script;
    for (const auto& [frame, line] : lines) script += std::to_string(frame) + ' ' + line + '\n';
    return script;
}

TEST(SessionGuessing, TheOtherSidesKeysToldLateLeaveTheRunThatHadThemInTime) {
    std::multimap<uint64_t, std::string> inTime = kOwnLines;
    std::map<uint64_t, std::vector<InputEvent>> other;
    for (const auto& [frame, keys] : kOtherKeys) {
        for (const std::string& key : keys) {
            inTime.emplace(frame, key);
            std::string error;
            std::optional<host::Script> line = host::ParseScript(std::to_string(frame) + ' ' + key + '\n', error);
            ASSERT_TRUE(line) << error;
            const host::ScriptEvent& event = line->events.at(0);
            other[frame].push_back(
                {InputEvent::Kind::Key, event.key, event.kind == host::ScriptEvent::Kind::KeyDown, {}});
        }
    }
    Outcome straight = RunWith(ScriptOf(inTime), nullptr);
    ASSERT_EQ(straight.code, pc::kExitDone);
    ASSERT_EQ(straight.captures.size(), 4u);
    for (uint64_t lag : {1, 4, 15}) {
        LateExchange exchange(other, lag);
        Outcome guessed = RunWith(ScriptOf(kOwnLines), &exchange);
        EXPECT_EQ(guessed.code, straight.code) << lag;
        EXPECT_GT(guessed.rollbacks.rollbacks, 0u) << lag;
        EXPECT_EQ(guessed.captures, straight.captures) << "told " << lag << " frames late";
        EXPECT_EQ(guessed.recording, straight.recording) << "told " << lag << " frames late";
    }
}

}  // namespace
