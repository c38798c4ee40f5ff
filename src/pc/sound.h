#pragma once
// The sound service: the module player's one way to the host's audio output,
// as the video and DOS services are the game's way to the screen and files.
#include <memory>

#include "pc/host.h"

namespace pc::sound {

// The host's output for `format`, pulling from `source`; false when no device can play.
bool Open(const SoundFormat& format, SoundSource* source);
// The output stops pulling; the device stays for the next Open.
void Close();
// When the module player's calls are heard.
enum class Hearing {
    Now,    // a live frame known for good
    Later,  // a frame whose input may still be a guess: what plays waits until it is known for good
    Never,  // a frame simulated again whose calls were carried out already
};
Hearing WhenHeard();
// False unless Now: the module player then keeps its own bookkeeping and touches nothing that
// plays (Open gives its last live answer).
bool Audible();

// The part of a music call that plays, kept until its frame is known for good, and dropped
// when that frame is simulated again.
class LaterCall {
public:
    virtual ~LaterCall() = default;
    virtual void CarryOut() = 0;
};
// Kept with the frame the machine is in.
void KeepForLater(std::unique_ptr<LaterCall> call);

// Held while the player changes what its source reads: the host pulls on its own thread.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

}  // namespace pc::sound
