#include "pc/sound.h"

#include "pc/machine.h"

namespace pc::sound {

bool Open(const SoundFormat& format, SoundSource* source) {
    return Machine::Current().host().OpenSound(format, source);
}

void Close() { Machine::Current().host().CloseSound(); }

Lock::Lock() { Machine::Current().host().LockSound(); }

Lock::~Lock() { Machine::Current().host().UnlockSound(); }

}  // namespace pc::sound
