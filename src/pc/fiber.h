#pragma once
// The program's own stack. The driver enters it and the program leaves it at each
// retrace start, so that the driver, not the program's loops, owns the run; and since
// the stack is one fixed block, its used top can be saved and put back with the rest
// of the machine.
#include <cstddef>
#include <cstdint>

#if defined(__EMSCRIPTEN__)
#include <emscripten/fiber.h>
#elif !defined(__x86_64__)
#include <ucontext.h>
#endif

// The address sanitizer, as GCC and clang each say it.
#if defined(__SANITIZE_ADDRESS__)
#define AIRBRAWL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AIRBRAWL_ADDRESS_SANITIZER 1
#endif
#endif

namespace pc {

// Room for the deepest call the program makes, many times over (it uses under 4 KiB even
// with the sanitizers' red zones).
constexpr size_t kFiberStackBytes = 1024 * 1024;
// The most of that stack a save state keeps: the used top at any retrace start (under 1 KiB
// in Release, about 3 KiB with the sanitizers' red zones).
constexpr size_t kMaxSavedStackBytes = 6 * 1024;
#if defined(__EMSCRIPTEN__)
// The browser's fiber unwinds its calls into this buffer when it leaves (asyncify).
constexpr size_t kFiberUnwindBytes = 64 * 1024;
constexpr size_t kMaxSavedUnwindBytes = 4 * 1024;
#endif

// What a save state keeps of the fiber, beside the bytes of its stack.
struct FiberState {
    bool started = false;
    bool finished = false;
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_t context;
#elif defined(__x86_64__)
    void* stackPointer = nullptr;  // every callee-saved register was pushed below it
#else
    ucontext_t context;
#endif
};

// The bytes of a saved stack (and, under the address sanitizer, their shadow).
struct SavedStack {
    size_t bytes = 0;
    uint8_t data[kMaxSavedStackBytes];
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    uint8_t shadow[kMaxSavedStackBytes / 8];
#endif
#if defined(__EMSCRIPTEN__)
    size_t unwindBytes = 0;
    uint8_t unwind[kMaxSavedUnwindBytes];
#endif

    // What the fiber's state costs a save state: its stack, and in the browser its unwound calls.
    size_t keptBytes() const {
#if defined(__EMSCRIPTEN__)
        return bytes + unwindBytes;
#else
        return bytes;
#endif
    }
};

// One past the top of the program's stack in this process.
uintptr_t ProgramStackTop();
// Whether the scrubs below run, for the whole process (the program's stack is one): only a run
// whose save states may leave the process (online play) pays for them; off until turned on.
void SetStackScrubbing(bool on);
bool StackScrubbing();
// Zeroes the program's stack below the caller's frame, when on it and scrubbing: host code and the heap work
// that the machine's services do on the program's behalf leave their addresses there, which the
// program's later frames would keep in their unwritten slots, and a save state that leaves the
// process could not place them.
void ScrubStackBelowCaller();
// Scrubs below the frame it is made in once that frame's work is done.
struct StackScrub {
    StackScrub() = default;
    StackScrub(const StackScrub&) = delete;
    StackScrub& operator=(const StackScrub&) = delete;
    ~StackScrub() { ScrubStackBelowCaller(); }
};

class Fiber {
public:
    using Body = void (*)(void* argument);
    // One at a time: the stack is a single static block.
    Fiber(Body body, void* argument);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Driver side: runs the fiber until it yields or its body returns.
    void Resume();
    // Fiber side: back to the driver, until the next Resume.
    void Yield();
    bool finished() const { return state_.finished; }

    // Only while the fiber is left (not running): its state, and its stack's used top.
    void Save(FiberState& state, SavedStack& stack) const;
    void Restore(const FiberState& state, const SavedStack& stack);
    // Bytes of stack in use when the fiber last left.
    size_t usedStackBytes() const;

private:
    static void Enter(void* self);
#if !defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    static void EnterFromContext();
    // Below the last local of the switch: what swapcontext itself may still use.
    static constexpr size_t kContextSwitchMargin = 1024;
    uint8_t* stackLow_ = nullptr;
#endif
    void SwitchIn();
    void SwitchOut();
    const uint8_t* StackLow() const;

    Body body_;
    void* argument_;
    FiberState state_;
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_t driver_;
#elif defined(__x86_64__)
    void* driverStackPointer_ = nullptr;
#else
    ucontext_t driver_;
#endif
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    // The address sanitizer's word on the two stacks.
    void* fakeStack_ = nullptr;
    const void* driverStackBottom_ = nullptr;
    size_t driverStackSize_ = 0;
#endif
};

}  // namespace pc
