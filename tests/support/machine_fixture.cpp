#include "support/machine_fixture.h"

#include <fstream>
#include <vector>

#include "data/files.h"
#include "screen/vga_services.h"

namespace test {

namespace {
constexpr uint64_t kFrameGuard = 2000000;  // a test that waits for ever ends with ProgramExit(3)
}  // namespace

// The script host, with keyboard bytes queued by the test for the next retrace start.
class MachineTest::TestHost : public host::ScriptHost {
public:
    explicit TestHost(host::Session& session) : ScriptHost(session, nullptr) {}
    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override {
        ScriptHost::RetraceStart(frame, vga, input);
        input.keyboardBytes.insert(input.keyboardBytes.end(), pending.begin(), pending.end());
        pending.clear();
    }
    std::vector<uint8_t> pending;
};

MachineTest::MachineTest()
    : session_(host::SessionOptions{std::nullopt, ".", kFrameGuard, std::nullopt}),
      host_(std::make_unique<TestHost>(session_)),
      machine_(std::make_unique<pc::Machine>(*host_, AIRBRAWL_DATA_DIR)) {}

MachineTest::~MachineTest() = default;

void MachineTest::RunToFrame(uint64_t frame) {
    while (!(machine_->frame() >= frame && machine_->inRetrace())) machine_->AdvanceToNextInstant();
}

void MachineTest::SendKeyboardBytes(std::initializer_list<uint8_t> bytes) {
    host_->pending.insert(host_->pending.end(), bytes.begin(), bytes.end());
}

void MachineTest::LoadGameData() {
    LoadDataFiles(WorkingPalette);
    SavePalette();
}

}  // namespace test
