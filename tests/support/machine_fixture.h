#pragma once
// A machine on virtual time for unit tests: the script host with no script,
// the game's data files at hand, and helpers that step its clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/common/session.h"
#include "pc/machine.h"
#include "support/watched_script_host.h"

namespace test {

class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    ~MachineTest() override;

    pc::Machine& machine() { return *machine_; }
    // Runs the machine on to the retrace start of `frame`.
    void RunToFrame(uint64_t frame);
    // Types a set-1 byte sequence into the keyboard at the next retrace start.
    void SendKeyboardBytes(std::initializer_list<uint8_t> bytes);
    // Loads the five data files the build made into the game's buffers.
    static void LoadGameData();

private:
    host::Session session_;
    WatchedScriptHost host_;
    std::vector<uint8_t> pendingKeyboardBytes_;
    std::unique_ptr<pc::Machine> machine_;
};

}  // namespace test
