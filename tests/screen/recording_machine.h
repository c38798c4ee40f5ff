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
#include "host/script/script_host.h"
#include "pc/machine.h"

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
        host_ = std::make_unique<RecordingHost>(*session_, keepScreens);
        machine_ = std::make_unique<pc::Machine>(*host_, AIRBRAWL_DATA_DIR);
    }

    pc::Machine& machine() { return *machine_; }

    // Runs the machine on to the retrace start of `frame`.
    void RunToFrame(uint64_t frame) {
        while (!(machine_->frame() >= frame && machine_->inRetrace())) machine_->AdvanceToNextInstant();
    }

    const ShownFrame& Shown(uint64_t frame) {
        static const ShownFrame kNothing;
        auto found = host_->shown.find(frame);
        EXPECT_NE(found, host_->shown.end()) << "frame " << frame << " was never shown";
        return found == host_->shown.end() ? kNothing : found->second;
    }

private:
    class RecordingHost : public host::ScriptHost {
    public:
        RecordingHost(host::Session& session, bool keepScreens)
            : ScriptHost(session, nullptr), keepScreens_(keepScreens) {}
        void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override {
            ShownFrame& seen = shown[frame];
            seen.cellHeight = vga.crtc(pc::kCrtcMaximumScanLine);
            seen.border = vga.overscan();
            if (keepScreens_) seen.screen.assign(vga.memory(), vga.memory() + pc::kScreenBytes);
            ScriptHost::RetraceStart(frame, vga, input);
        }
        std::map<uint64_t, ShownFrame> shown;

    private:
        bool keepScreens_;
    };

    std::unique_ptr<host::Session> session_;
    std::unique_ptr<RecordingHost> host_;
    std::unique_ptr<pc::Machine> machine_;
};

}  // namespace test
