#pragma once
// The tests' one hand-made pc::Host: no picture and no time of its own, and a
// sound output that opens when the test says so and hands the player's stream
// to the test, counting how the player opened, closed and locked it.
#include <cstdint>
#include <string_view>

#include "pc/host.h"

namespace test {

class FakeHost : public pc::Host {
public:
    void OpenDisplay() override {}
    void WaitForInstant(uint64_t) override {}
    void RetraceStart(uint64_t, const pc::Vga&, pc::HostInput&) override {}
    void WriteConsole(std::string_view) override {}
    bool OpenSound(const pc::SoundFormat& wanted, pc::SoundSource* given) override {
        opens++;
        if (!deviceOpens) return false;
        format = wanted;
        source = given;
        return true;
    }
    void CloseSound() override {
        closes++;
        source = nullptr;
    }
    void LockSound() override {
        if (lockDepth++ != 0) nestedLocks++;
    }
    void UnlockSound() override {
        if (--lockDepth != 0) unbalancedUnlocks++;
    }

    bool deviceOpens = true;  // false: no device can play
    int opens = 0;
    int closes = 0;
    int lockDepth = 0;
    int nestedLocks = 0;        // locks taken while one was held
    int unbalancedUnlocks = 0;  // unlocks that left the lock held, or were never locked
    pc::SoundFormat format;
    pc::SoundSource* source = nullptr;
};

}  // namespace test
