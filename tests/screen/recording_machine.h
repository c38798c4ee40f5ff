#pragma once
// A machine on virtual time that plays a script of timed keys and keeps what
// each retrace start showed: cell height, border and, when asked, the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/script.h"
#include "host/common/session.h"
#include "pc/machine.h"
#include "support/watched_script_host.h"

namespace test {

// A test that runs away stops here: the machine ends the program with exit code 3.
constexpr uint64_t kRecordingFrameGuard = 2000;

struct ShownFrame {
    uint8_t cellHeight = 0;       // CRTC register 9
    uint8_t border = 0;           // the overscan colour
    std::vector<uint8_t> screen;  // the 64,000 bytes of mode 13h, when kept
};

class RecordingMachineTest : public ::testing::Test {
protected:
    // `script` is in the script language, "FRAME VERB ARGS" a line.
    void Boot(std::string_view script = "", bool keepScreens = false) {
        machine_.reset();  // one machine at a time
        std::string error;
        host::SessionOptions options;
        options.script = host::ParseScript(script, error);
        ASSERT_TRUE(options.script) << error;
        options.maxFrames = kRecordingFrameGuard;
        session_ = std::make_unique<host::Session>(std::move(options));
        host_ = std::make_unique<WatchedScriptHost>(*session_);
        shown_.clear();
        host_->onRetrace = [this, keepScreens](uint64_t frame, const pc::Vga& vga, pc::HostInput&) {
            Keep(frame, vga, keepScreens);
        };
        machine_ = std::make_unique<pc::Machine>(*host_, AIRBRAWL_DATA_DIR);
    }

    pc::Machine& machine() { return *machine_; }

    // Runs the machine on to the retrace start of `frame`.
    void RunToFrame(uint64_t frame) {
        while (!(machine_->frame() >= frame && machine_->inRetrace())) machine_->AdvanceToNextInstant();
    }

    const ShownFrame& Shown(uint64_t frame) {
        static const ShownFrame kNothing;
        auto found = shown_.find(frame);
        EXPECT_NE(found, shown_.end()) << "frame " << frame << " was never shown";
        return found == shown_.end() ? kNothing : found->second;
    }

private:
    void Keep(uint64_t frame, const pc::Vga& vga, bool keepScreen) {
        ShownFrame& seen = shown_[frame];
        seen.cellHeight = vga.crtc(pc::kCrtcMaximumScanLine);
        seen.border = vga.overscan();
        if (keepScreen) seen.screen.assign(vga.memory(), vga.memory() + pc::kScreenBytes);
    }

    std::unique_ptr<host::Session> session_;
    std::unique_ptr<WatchedScriptHost> host_;
    std::map<uint64_t, ShownFrame> shown_;
    std::unique_ptr<pc::Machine> machine_;
};

}  // namespace test
