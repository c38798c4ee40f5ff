#include "pc/fiber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(AIRBRAWL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc {

namespace {

// The program's stack: static, so that it stands at the same addresses for the whole run and
// a saved top of it means the same thing when it is put back.
alignas(16) uint8_t ProgramStack[kFiberStackBytes];
uint8_t* const StackTop = ProgramStack + kFiberStackBytes;
bool FiberExists = false;

#if defined(__EMSCRIPTEN__)
alignas(16) uint8_t FiberUnwind[kFiberUnwindBytes];
alignas(16) uint8_t DriverUnwind[kFiberUnwindBytes];
#endif

[[noreturn]] void FiberFault(const char* what) {
    std::fprintf(stderr, "airbrawl: %s\n", what);
    std::abort();
}

// Under the address sanitizer a stack holds red zones that an intercepted memcpy would report;
// this copy reads them plainly, one word at a time.
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
__attribute__((no_sanitize_address)) void CopyStackBytes(uint8_t* to, const uint8_t* from, size_t bytes) {
    volatile const uint8_t* source = from;
    volatile uint8_t* target = to;
    for (size_t i = 0; i < bytes; i++) target[i] = source[i];
}

uint8_t* ShadowOf(const void* address) {
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(address) >> scale) + offset);
}
#else
void CopyStackBytes(uint8_t* to, const uint8_t* from, size_t bytes) { std::memcpy(to, from, bytes); }
#endif

}  // namespace

uintptr_t ProgramStackTop() { return reinterpret_cast<uintptr_t>(StackTop); }

namespace {
// How far below the caller a scrub reaches: past the deepest host call made on the program's stack.
constexpr size_t kScrubBytes = 32 * 1024;
// What the scrub's own frame may take below its caller's, left alone.
constexpr size_t kScrubFrameBytes = 256;
bool Scrubbing = false;
}  // namespace

void SetStackScrubbing(bool on) { Scrubbing = on; }
bool StackScrubbing() { return Scrubbing; }

// Plain stores, never the sanitizer's checked ones: the stack below holds stale red zones.
[[gnu::noinline, gnu::no_sanitize_address]] void ScrubStackBelowCaller() {
#if defined(__EMSCRIPTEN__)
    return;  // a page's save states never leave it
#endif
    if (!Scrubbing) return;
    uint8_t* here = static_cast<uint8_t*>(__builtin_frame_address(0));
    if (here <= ProgramStack + kScrubFrameBytes || here > StackTop) return;  // on the driver's stack
    uint8_t* low = static_cast<size_t>(here - ProgramStack) > kScrubBytes ? here - kScrubBytes : ProgramStack;
    volatile uint8_t* target = low;
    for (size_t i = 0, bytes = static_cast<size_t>(here - kScrubFrameBytes - low); i < bytes; i += 8) {
        *reinterpret_cast<volatile uint64_t*>(target + i) = 0;
    }
}

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
// Saves the callee-saved registers and the SSE and x87 control words on the stack, stores the
// stack pointer in *save, and loads the other stack's. Only the stack pointer is kept outside
// the stack, so the stack's used top is the whole of a left fiber.
extern "C" void AirbrawlSwitchStack(void** save, void* load);
// The first return into a new fiber lands here: rbx holds the fiber, r12 its entry.
extern "C" void AirbrawlFiberStart();
asm(R"(
    .text
    .globl AirbrawlSwitchStack
    .hidden AirbrawlSwitchStack
    .type AirbrawlSwitchStack, @function
AirbrawlSwitchStack:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size AirbrawlSwitchStack, .-AirbrawlSwitchStack

    .globl AirbrawlFiberStart
    .hidden AirbrawlFiberStart
    .type AirbrawlFiberStart, @function
AirbrawlFiberStart:
    .cfi_startproc
    .cfi_undefined rip
    movq %rbx, %rdi
    callq *%r12
    ud2
    .cfi_endproc
    .size AirbrawlFiberStart, .-AirbrawlFiberStart
)");

namespace {
constexpr uint32_t kDefaultMxcsr = 0x1F80;       // every SSE exception masked, round to nearest
constexpr uint32_t kDefaultX87Control = 0x037F;  // the same for the x87, 64-bit precision
}  // namespace
#endif

Fiber::Fiber(Body body, void* argument) : body_(body), argument_(argument) {
    if (FiberExists) FiberFault("a second program stack while one runs");
    FiberExists = true;
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(ProgramStack, kFiberStackBytes);
#endif
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_init(&state_.context, &Fiber::Enter, this, ProgramStack, kFiberStackBytes, FiberUnwind,
                          kFiberUnwindBytes);
    emscripten_fiber_init_from_current_context(&driver_, DriverUnwind, kFiberUnwindBytes);
#elif defined(__x86_64__)
    // The first switch in pops these as if AirbrawlSwitchStack had pushed them, then returns
    // into AirbrawlFiberStart with the stack 16-byte aligned for its call.
    uint64_t* frame = reinterpret_cast<uint64_t*>(StackTop - 80);
    frame[0] = kDefaultMxcsr | (uint64_t{kDefaultX87Control} << 32);
    frame[1] = frame[2] = frame[3] = 0;                    // r15, r14, r13
    frame[4] = reinterpret_cast<uint64_t>(&Fiber::Enter);  // r12
    frame[5] = reinterpret_cast<uint64_t>(this);           // rbx
    frame[6] = 0;                                          // rbp
    frame[7] = reinterpret_cast<uint64_t>(&AirbrawlFiberStart);
    state_.stackPointer = frame;
#else
    getcontext(&state_.context);
    state_.context.uc_stack.ss_sp = ProgramStack;
    state_.context.uc_stack.ss_size = kFiberStackBytes;
    state_.context.uc_link = nullptr;
    makecontext(&state_.context, reinterpret_cast<void (*)()>(&Fiber::EnterFromContext), 0);
#endif
}

Fiber::~Fiber() { FiberExists = false; }

void Fiber::Enter(void* self) {
    Fiber& fiber = *static_cast<Fiber*>(self);
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(nullptr, &fiber.driverStackBottom_, &fiber.driverStackSize_);
#endif
    fiber.body_(fiber.argument_);
    fiber.state_.finished = true;
    for (;;) fiber.Yield();  // a finished fiber is never resumed, except after a Restore
}

#if !defined(__x86_64__) && !defined(__EMSCRIPTEN__)
namespace {
Fiber* EnteringFiber = nullptr;
}  // namespace
void Fiber::EnterFromContext() { Enter(EnteringFiber); }
#endif

void Fiber::Resume() {
    if (state_.finished) return;
    state_.started = true;
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    __sanitizer_start_switch_fiber(&fakeStack_, ProgramStack, kFiberStackBytes);
#endif
    SwitchIn();
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(fakeStack_, nullptr, nullptr);
#endif
}

void Fiber::Yield() {
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    void* fiberFakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fiberFakeStack, driverStackBottom_, driverStackSize_);
#endif
    SwitchOut();
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    __sanitizer_finish_switch_fiber(fiberFakeStack, &driverStackBottom_, &driverStackSize_);
#endif
}

void Fiber::SwitchIn() {
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_swap(&driver_, &state_.context);
#elif defined(__x86_64__)
    AirbrawlSwitchStack(&driverStackPointer_, state_.stackPointer);
#else
    EnteringFiber = this;
    swapcontext(&driver_, &state_.context);
#endif
}

void Fiber::SwitchOut() {
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_swap(&state_.context, &driver_);
#elif defined(__x86_64__)
    AirbrawlSwitchStack(&state_.stackPointer, driverStackPointer_);
#else
    volatile uint8_t marker = 0;
    stackLow_ = const_cast<uint8_t*>(&marker) - kContextSwitchMargin;
    swapcontext(&state_.context, &driver_);
#endif
}

// The lowest address of the left fiber's stack still in use.
const uint8_t* Fiber::StackLow() const {
#if defined(__EMSCRIPTEN__)
    return static_cast<const uint8_t*>(state_.context.stack_ptr);
#elif defined(__x86_64__)
    return static_cast<const uint8_t*>(state_.stackPointer);
#else
    return stackLow_;
#endif
}

size_t Fiber::usedStackBytes() const { return static_cast<size_t>(StackTop - StackLow()); }

void Fiber::Save(FiberState& state, SavedStack& stack) const {
    state = state_;
    const uint8_t* low = StackLow();
    stack.bytes = static_cast<size_t>(StackTop - low);
    if (stack.bytes > kMaxSavedStackBytes) FiberFault("the program's stack is deeper than a save state holds");
    CopyStackBytes(stack.data, low, stack.bytes);
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    CopyStackBytes(stack.shadow, ShadowOf(low), stack.bytes / 8);
#endif
#if defined(__EMSCRIPTEN__)
    stack.unwindBytes =
        static_cast<size_t>(static_cast<uint8_t*>(state_.context.asyncify_data.stack_ptr) - FiberUnwind);
    if (stack.unwindBytes > kMaxSavedUnwindBytes) FiberFault("the program's unwound calls outgrow a save state");
    std::memcpy(stack.unwind, FiberUnwind, stack.unwindBytes);
#endif
}

void Fiber::Restore(const FiberState& state, const SavedStack& stack) {
    state_ = state;
    uint8_t* low = StackTop - stack.bytes;
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    // Below the restored top, nothing is in use: no stale red zone of a deeper call may stay.
    ASAN_UNPOISON_MEMORY_REGION(ProgramStack, static_cast<size_t>(low - ProgramStack));
    CopyStackBytes(ShadowOf(low), stack.shadow, stack.bytes / 8);
#endif
    CopyStackBytes(low, stack.data, stack.bytes);
#if defined(__EMSCRIPTEN__)
    std::memcpy(FiberUnwind, stack.unwind, stack.unwindBytes);
#endif
#if !defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    stackLow_ = low;
#endif
}

}  // namespace pc
