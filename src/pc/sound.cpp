#include "pc/sound.h"

#include <utility>

#include "pc/fiber.h"
#include "pc/machine.h"

namespace pc::sound {

// A frame simulated again after a wrong guess may be the first to ask (the guess skipped the
// question): its answer is the host's, asked again, and nothing plays until the frame stands.
bool Open(const SoundFormat& format, SoundSource* source) {
    StackScrub scrub;  // the host's addresses go with its work
    Machine& m = Machine::Current();
    if (m.replaying() && !m.musicLater()) return m.lastSoundOpened;
    m.lastSoundOpened = m.host().OpenSound(format, source);
    return m.lastSoundOpened;
}

void Close() {
    StackScrub scrub;
    Machine& m = Machine::Current();
    if (!m.replaying() || m.musicLater()) m.host().CloseSound();
}

Hearing WhenHeard() {
    Machine& m = Machine::Current();
    if (m.musicLater()) return Hearing::Later;
    return m.replaying() ? Hearing::Never : Hearing::Now;
}

bool Audible() { return WhenHeard() == Hearing::Now; }

void KeepForLater(std::unique_ptr<LaterCall> call) {
    StackScrub scrub;
    Machine::Current().KeepMusicForLater(std::move(call));
}

Lock::Lock() {
    StackScrub scrub;
    Machine& m = Machine::Current();
    if (!m.replaying()) m.host().LockSound();
}

Lock::~Lock() {
    StackScrub scrub;
    Machine& m = Machine::Current();
    if (!m.replaying()) m.host().UnlockSound();
}

}  // namespace pc::sound
