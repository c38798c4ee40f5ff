#include "pc/sound.h"

#include "pc/machine.h"

namespace pc::sound {

bool Open(const SoundFormat& format, SoundSource* source) {
    Machine& m = Machine::Current();
    if (m.replaying()) return m.lastSoundOpened;
    m.lastSoundOpened = m.host().OpenSound(format, source);
    return m.lastSoundOpened;
}

void Close() {
    Machine& m = Machine::Current();
    if (!m.replaying()) m.host().CloseSound();
}

bool Audible() { return !Machine::Current().replaying(); }

Lock::Lock() {
    Machine& m = Machine::Current();
    if (!m.replaying()) m.host().LockSound();
}

Lock::~Lock() {
    Machine& m = Machine::Current();
    if (!m.replaying()) m.host().UnlockSound();
}

}  // namespace pc::sound
