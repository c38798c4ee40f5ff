#pragma once
// A host whose session answers the driver's questions about guessed input: the same
// answers for every host, so they are given here once.
#include <cstdint>
#include <optional>

#include "host/common/session.h"
#include "pc/host.h"

namespace host {

class SessionHost : public pc::Host {
public:
    explicit SessionHost(Session& session) : session_(session) {}

    bool GuessesInput() const override { return session_.guesses(); }
    std::optional<uint64_t> WrongSince(uint64_t frame) override { return session_.WrongSince(frame); }
    void ReplayInput(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override {
        session_.ReplayInput(frame, vga, input);
    }
    uint64_t ConfirmedBefore(uint64_t frame) override { return session_.ConfirmedBefore(frame); }
    void Confirmed(uint64_t frame, const pc::Vga& vga) override { session_.Confirmed(frame, vga); }
    void AwaitConfirmation(uint64_t frame) override { session_.AwaitConfirmation(frame); }
    bool Mend(uint64_t frame, pc::SaveStates& states) override { return session_.Mend(frame, states); }

protected:
    Session& session_;
};

}  // namespace host
