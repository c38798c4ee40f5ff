#pragma once
// The sound service: the module player's one way to the host's audio output,
// as the video and DOS services are the game's way to the screen and files.
#include "pc/host.h"

namespace pc::sound {

// The host's output for `format`, pulling from `source`; false when no device can play.
bool Open(const SoundFormat& format, SoundSource* source);
// The output stops pulling; the device stays for the next Open.
void Close();
// False while the machine simulates again a frame already played: the module player then
// keeps its own bookkeeping and touches nothing that plays (Open gives its last live answer).
bool Audible();

// Held while the player changes what its source reads: the host pulls on its own thread.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

}  // namespace pc::sound
