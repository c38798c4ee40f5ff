#include "support/machine_fixture.h"

#include "data/files.h"
#include "screen/vga_services.h"

namespace test {

namespace {
constexpr uint64_t kFrameGuard = 2000000;  // a test that waits for ever ends with ProgramExit(3)
}  // namespace

// The keyboard bytes the test queued go in at the next retrace start.
MachineTest::MachineTest()
    : session_(host::SessionOptions{std::nullopt, ".", kFrameGuard, std::nullopt}),
      host_(session_),
      machine_(std::make_unique<pc::Machine>(host_, AIRBRAWL_DATA_DIR)) {
    host_.onRetrace = [this](uint64_t, const pc::Vga&, pc::HostInput& input) {
        input.keyboardBytes.insert(input.keyboardBytes.end(), pendingKeyboardBytes_.begin(),
                                   pendingKeyboardBytes_.end());
        pendingKeyboardBytes_.clear();
    };
}

MachineTest::~MachineTest() = default;

void MachineTest::RunToFrame(uint64_t frame) {
    while (!(machine_->frame() >= frame && machine_->inRetrace())) machine_->AdvanceToNextInstant();
}

void MachineTest::SendKeyboardBytes(std::initializer_list<uint8_t> bytes) {
    pendingKeyboardBytes_.insert(pendingKeyboardBytes_.end(), bytes.begin(), bytes.end());
}

void MachineTest::LoadGameData() {
    LoadDataFiles(WorkingPalette);
    SavePalette();
}

}  // namespace test
