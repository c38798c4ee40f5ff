#include "pc/portable_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#if !defined(__EMSCRIPTEN__)
#include <elf.h>
#include <link.h>
#endif

#include "pc/fiber.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint32_t kMagic = 0x53534241;  // "ABSS": a save state of ours
constexpr uint16_t kFormat = 1;
constexpr size_t kWord = sizeof(uint64_t);

// Where a rebased word points: its offset is into this region of the receiver.
enum class Region : uint8_t { Image = 0, Machine = 1, Driver = 2, Host = 3 };
constexpr uint8_t kRegions = 4;

// FNV-1a: the check that the bytes arrived as they left.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t Fnv(const uint8_t* bytes, size_t size, uint64_t hash = kFnvOffset) {
    for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * kFnvPrime;
    return hash;
}

struct Writer {
    std::vector<uint8_t>& out;
    template <typename T>
    void Put(T value) {
        uint8_t bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        out.insert(out.end(), bytes, bytes + sizeof value);
    }
    void PutBytes(const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }
};

struct Reader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool good = true;
    template <typename T>
    T Get() {
        T value{};
        GetBytes(&value, sizeof value);
        return value;
    }
    void GetBytes(void* to, size_t size) {
        if (!good || bytes.size() - at < size) {
            good = false;
            return;
        }
        std::memcpy(to, bytes.data() + at, size);
        at += size;
    }
};

// The words of a block at `address` that an address could be: those aligned as a pointer is.
size_t FirstAlignedWord(uintptr_t address) { return (kWord - address % kWord) % kWord; }

// A byte stored over a dead address in the same slot (the compiler spills a port's value into
// the slot where it kept the machine's address) leaves a word that is that address with its
// lowest byte changed: only that byte lives, so the word goes over as it is.
constexpr uint64_t kAboveStoredByte = ~uint64_t{0xFF};

// The ranges a rebased word may point into, in the order of Region.
std::array<const AddressRange*, kRegions> OwnRanges(const ProcessAddresses& addresses) {
    return {&addresses.image, &addresses.machine, &addresses.driver, &addresses.host};
}

// The range of this process's own that holds `word`, if one does.
std::optional<Region> RegionOf(uint64_t word, const ProcessAddresses& addresses) {
    std::array<const AddressRange*, kRegions> ranges = OwnRanges(addresses);
    for (uint8_t region = 0; region < kRegions; region++) {
        if (ranges[region]->Holds(word)) return static_cast<Region>(region);
    }
    return std::nullopt;
}

bool SpilledOver(uint64_t word, const ProcessAddresses& addresses) {
    for (const AddressRange* range : OwnRanges(addresses)) {
        uint64_t above = word & kAboveStoredByte;
        if (above >= (range->low & kAboveStoredByte) && above <= ((range->high - 1) & kAboveStoredByte)) return true;
    }
    return false;
}

bool InOwnRanges(uint64_t word, const ProcessAddresses& addresses) { return RegionOf(word, addresses).has_value(); }

bool MappedElsewhere(uint64_t word, const ProcessAddresses& addresses) {
    return std::any_of(addresses.elsewhere.begin(), addresses.elsewhere.end(),
                       [word](const ProcessAddresses::Mapped& mapped) { return mapped.range.Holds(word); });
}

constexpr size_t kNoWord = SIZE_MAX;

// Holds `theirs`, a block another process sent, to `ours`, the same block here, word by word (at
// `address`): a code address must be the same in both; where ours is any other address, ours
// stays; where ours is a byte stored over a dead address, that address stays ours under their
// byte; where ours is a number, theirs must not point anywhere here. The first word refused, or
// kNoWord.
size_t KeepOwnAddresses(uint8_t* theirs, const uint8_t* ours, size_t size, uintptr_t address,
                        const ProcessAddresses& addresses) {
    for (size_t i = FirstAlignedWord(address); i + kWord <= size; i += kWord) {
        uint64_t their, our;
        std::memcpy(&their, theirs + i, kWord);
        std::memcpy(&our, ours + i, kWord);
        if (their == our) continue;
        if (addresses.code.Holds(our) || addresses.code.Holds(their)) return i;
        bool ourAddress = InOwnRanges(our, addresses) || MappedElsewhere(our, addresses);
        bool ourStoredByte = !InOwnRanges(our, addresses) && SpilledOver(our, addresses);
        if (ourAddress || ourStoredByte) {
            uint64_t kept = ourStoredByte ? (our & kAboveStoredByte) | (their & ~kAboveStoredByte) : our;
            std::memcpy(theirs + i, &kept, kWord);
        } else if (InOwnRanges(their, addresses) || SpilledOver(their, addresses) ||
                   MappedElsewhere(their, addresses)) {
            return i;
        }
    }
    return kNoWord;
}

// One relocation: where in the body a word stands, and the region its offset is into.
struct Relocation {
    uint32_t at;
    Region region;
};

// Rewrites the words of `block` (at `address` in this process, at `bodyAt` in the body) that
// point into the image or the machine as offsets; false for one that points elsewhere mapped.
bool RebaseOut(uint8_t* block, size_t size, uintptr_t address, size_t bodyAt, const ProcessAddresses& addresses,
               const char* what, std::vector<Relocation>& relocations, std::string& why) {
    for (size_t i = FirstAlignedWord(address); i + kWord <= size; i += kWord) {
        uint64_t word;
        std::memcpy(&word, block + i, kWord);
        std::optional<Region> region = RegionOf(word, addresses);
        if (region) {
            word -= OwnRanges(addresses)[static_cast<uint8_t>(*region)]->low;
        } else if (SpilledOver(word, addresses)) {
            continue;  // sent as it is: the byte stored over a dead address is what lives in it
        } else {
            for (const ProcessAddresses::Mapped& mapped : addresses.elsewhere) {
                if (!mapped.range.Holds(word)) continue;
                char line[160];
                std::snprintf(line, sizeof line, "the save state's %s holds an address into %s at byte %zu", what,
                              mapped.name.c_str(), i);
                why = line;
                return false;
            }
            continue;
        }
        std::memcpy(block + i, &word, kWord);
        relocations.push_back({static_cast<uint32_t>(bodyAt + i), *region});
    }
    return true;
}

// What a portable state holds besides its blocks, in the order written.
struct Header {
    uint32_t magic = kMagic;
    uint16_t format = kFormat;
    uint64_t imageId = 0;
    uint64_t frame = 0;
    uint32_t machineBytes = 0;
    uint32_t programBytes = 0;
    uint32_t stackBytes = 0;
    uint32_t shadowBytes = 0;
    uint8_t started = 0;
    uint8_t finished = 0;
    uint32_t relocations = 0;
};

void PutHeader(Writer& out, const Header& header) {
    out.Put(header.magic);
    out.Put(header.format);
    out.Put(header.imageId);
    out.Put(header.frame);
    out.Put(header.machineBytes);
    out.Put(header.programBytes);
    out.Put(header.stackBytes);
    out.Put(header.shadowBytes);
    out.Put(header.started);
    out.Put(header.finished);
    out.Put(header.relocations);
}

Header GetHeader(Reader& in) {
    Header header;
    header.magic = in.Get<uint32_t>();
    header.format = in.Get<uint16_t>();
    header.imageId = in.Get<uint64_t>();
    header.frame = in.Get<uint64_t>();
    header.machineBytes = in.Get<uint32_t>();
    header.programBytes = in.Get<uint32_t>();
    header.stackBytes = in.Get<uint32_t>();
    header.shadowBytes = in.Get<uint32_t>();
    header.started = in.Get<uint8_t>();
    header.finished = in.Get<uint8_t>();
    header.relocations = in.Get<uint32_t>();
    return header;
}

#if defined(AIRBRAWL_ADDRESS_SANITIZER)
constexpr bool kStackHasShadow = true;  // the address sanitizer's bytes for the stack's, one for eight
#else
constexpr bool kStackHasShadow = false;
#endif

size_t ShadowBytes(const SavedStack& stack) { return kStackHasShadow ? stack.bytes / 8 : 0; }

#if !defined(__EMSCRIPTEN__)
// The main program's loaded segments and its build id note, found by the dynamic linker.
int FindImage(dl_phdr_info* info, size_t, void* data) {
    ProcessAddresses& addresses = *static_cast<ProcessAddresses*>(data);
    uint64_t id = kFnvOffset;
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            low = std::min(low, start);
            high = std::max(high, start + segment.p_memsz);
            if (segment.p_flags & PF_X) {
                addresses.code.low = addresses.code.low ? std::min(addresses.code.low, start) : start;
                addresses.code.high = std::max(addresses.code.high, start + segment.p_memsz);
            }
            const uint64_t layout[] = {segment.p_vaddr, segment.p_memsz, segment.p_flags};
            id = Fnv(reinterpret_cast<const uint8_t*>(layout), sizeof layout, id);
        } else if (segment.p_type == PT_NOTE) {
            id = Fnv(reinterpret_cast<const uint8_t*>(start), segment.p_memsz, id);
        }
    }
    addresses.image = {low, high};
    addresses.imageId = id;
    return 1;  // the first object is the program itself
}

// Every range /proc/self/maps lists, named by its file or its kind.
void FindMapped(ProcessAddresses& addresses) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        size_t dash = range.find('-');
        if (dash == std::string::npos) continue;
        ProcessAddresses::Mapped mapped;
        mapped.range.low = std::stoull(range.substr(0, dash), nullptr, 16);
        mapped.range.high = std::stoull(range.substr(dash + 1), nullptr, 16);
        mapped.name = name.empty() ? "an unnamed mapping" : name;
        addresses.elsewhere.push_back(std::move(mapped));
    }
}
#endif

}  // namespace

ProcessAddresses AddressesOf(const Machine& machine, const Driver& driver) {
    ProcessAddresses addresses;
    uintptr_t at = reinterpret_cast<uintptr_t>(&machine);
    addresses.machine = {at, at + sizeof machine};
    at = reinterpret_cast<uintptr_t>(&driver);
    addresses.driver = {at, at + sizeof driver};
    at = reinterpret_cast<uintptr_t>(&machine.host());
    addresses.host = {at, at + 1};  // its size is its kind's: only the object's own address is placed
#if !defined(__EMSCRIPTEN__)
    dl_iterate_phdr(&FindImage, &addresses);
    FindMapped(addresses);
#endif
    return addresses;
}

bool ExportState(const SaveState& state, std::span<const StateRegion> program, const ProcessAddresses& addresses,
                 std::vector<uint8_t>& out, std::string& why) {
#if defined(__EMSCRIPTEN__)
    why = "a page's save state cannot leave it";  // its fiber is emscripten's, its calls unwound
    return false;
#endif
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    // The sanitizer maps most of the address space for itself and leaves stack bytes in padding:
    // plain numbers and dead bytes of its states point into its mappings, and none can be told
    // from a live address.
    if (kStackHasShadow) {
        why = "a sanitizer build's save state cannot leave its process";
        return false;
    }
#endif
    if (!state.taken) {
        why = "no save state was taken";
        return false;
    }
    // The body: the machine, the program's regions, the stack and its shadow, as they stand here.
    std::vector<uint8_t> body;
    Writer bodyOut{body};
    std::vector<Relocation> relocations;
    MachineState machine = state.machine;
    for (InterruptHandler& handler : machine.vectors()) {
        uint64_t word = reinterpret_cast<uintptr_t>(handler);
        if (word != 0 && !addresses.image.Holds(word)) {
            why = "an interrupt vector points outside the program";
            return false;
        }
    }
    size_t vectorsAt = static_cast<size_t>(reinterpret_cast<const uint8_t*>(machine.vectors().data()) -
                                           reinterpret_cast<const uint8_t*>(&machine));
    uint8_t* machineBytes = reinterpret_cast<uint8_t*>(&machine);
    if (!RebaseOut(machineBytes + vectorsAt, machine.vectors().size_bytes(), 0, vectorsAt, addresses,
                   "interrupt vectors", relocations, why)) {
        return false;
    }
    bodyOut.PutBytes(&machine, sizeof machine);

    size_t at = 0;
    for (const StateRegion& region : program) {
        if (at + region.size > state.programBytes) {
            why = "the program's regions outgrow the save state";
            return false;
        }
        std::vector<uint8_t> block(state.program + at, state.program + at + region.size);
        if (!RebaseOut(block.data(), block.size(), reinterpret_cast<uintptr_t>(region.address), body.size(), addresses,
                       region.name, relocations, why)) {
            return false;
        }
        bodyOut.PutBytes(block.data(), block.size());
        at += region.size;
    }

    std::vector<uint8_t> stack(state.stack.data, state.stack.data + state.stack.bytes);
    // The stack's used top ends at its aligned top: its words are aligned counting from the end.
    uintptr_t stackLow = uintptr_t{0} - state.stack.bytes;
    if (!RebaseOut(stack.data(), stack.size(), stackLow, body.size(), addresses, "stack", relocations, why)) {
        return false;
    }
    bodyOut.PutBytes(stack.data(), stack.size());
    size_t shadowBytes = ShadowBytes(state.stack);
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    bodyOut.PutBytes(state.stack.shadow, shadowBytes);
#endif
#if defined(__x86_64__)
    uint64_t stackPointer = reinterpret_cast<uintptr_t>(state.fiber.stackPointer);
    if (!addresses.image.Holds(stackPointer)) {
        why = "the fiber's stack pointer is outside the program's stack";
        return false;
    }
    size_t pointerAt = body.size();
    bodyOut.Put(stackPointer - addresses.image.low);
    relocations.push_back({static_cast<uint32_t>(pointerAt), Region::Image});
#else
    why = "a fiber of this kind of machine cannot leave its process";
    return false;
#endif

    Header header;
    header.imageId = addresses.imageId;
    header.frame = state.frame;
    header.machineBytes = sizeof machine;
    header.programBytes = static_cast<uint32_t>(at);
    header.stackBytes = static_cast<uint32_t>(state.stack.bytes);
    header.shadowBytes = static_cast<uint32_t>(shadowBytes);
    header.started = state.fiber.started;
    header.finished = state.fiber.finished;
    header.relocations = static_cast<uint32_t>(relocations.size());
    out.clear();
    Writer writer{out};
    PutHeader(writer, header);
    for (const Relocation& relocation : relocations) {
        writer.Put(relocation.at);
        writer.Put(static_cast<uint8_t>(relocation.region));
    }
    writer.PutBytes(body.data(), body.size());
    writer.Put(Fnv(out.data(), out.size()));
    return true;
}

bool ImportState(std::span<const uint8_t> bytes, std::span<const StateRegion> program,
                 const ProcessAddresses& addresses, SaveState& state, std::string& why) {
    auto refuse = [&why](const char* reason) {
        why = reason;
        return false;
    };
    if (bytes.size() < sizeof(uint64_t)) return refuse("the save state is cut short");
    std::span<const uint8_t> checked = bytes.first(bytes.size() - sizeof(uint64_t));
    uint64_t sum;
    std::memcpy(&sum, bytes.data() + checked.size(), sizeof sum);
    if (Fnv(checked.data(), checked.size()) != sum) return refuse("the save state is damaged or cut short");
    Reader in{checked};
    Header header = GetHeader(in);
    if (!in.good || header.magic != kMagic || header.format != kFormat) return refuse("not a save state of ours");
    if (header.imageId != addresses.imageId) return refuse("the save state is of another build");
    size_t programBytes = 0;
    for (const StateRegion& region : program) programBytes += region.size;
    if (header.machineBytes != sizeof(MachineState) || header.programBytes != programBytes ||
        programBytes > kMaxProgramStateBytes || header.stackBytes > kMaxSavedStackBytes ||
        header.shadowBytes != (kStackHasShadow ? header.stackBytes / 8 : 0)) {
        return refuse("the save state's parts are not of this build's sizes");
    }
    std::vector<Relocation> relocations(header.relocations);
    if (header.relocations > checked.size() / 5) return refuse("the save state is damaged");
    for (Relocation& relocation : relocations) {
        relocation.at = in.Get<uint32_t>();
        uint8_t region = in.Get<uint8_t>();
        if (region >= kRegions) return refuse("the save state is damaged");
        relocation.region = static_cast<Region>(region);
    }
    std::vector<uint8_t> body(header.machineBytes + header.programBytes + header.stackBytes + header.shadowBytes +
                              sizeof(uint64_t));
    in.GetBytes(body.data(), body.size());
    if (!in.good || in.at != checked.size()) return refuse("the save state is damaged or cut short");
    for (const Relocation& relocation : relocations) {
        const AddressRange& range = *OwnRanges(addresses)[static_cast<uint8_t>(relocation.region)];
        uint64_t offset;
        if (body.size() - kWord < relocation.at) return refuse("the save state is damaged");
        std::memcpy(&offset, body.data() + relocation.at, kWord);
        if (offset >= range.high - range.low) return refuse("the save state points past this program");
        uint64_t word = range.low + offset;
        std::memcpy(body.data() + relocation.at, &word, kWord);
    }

    const uint8_t* from = body.data();
    std::memcpy(static_cast<void*>(&state.machine), from, sizeof state.machine);
    from += sizeof state.machine;
    std::memcpy(state.program, from, header.programBytes);
    from += header.programBytes;
    state.programBytes = header.programBytes;
    std::memcpy(state.stack.data, from, header.stackBytes);
    from += header.stackBytes;
    state.stack.bytes = header.stackBytes;
#if defined(AIRBRAWL_ADDRESS_SANITIZER)
    std::memcpy(state.stack.shadow, from, header.shadowBytes);
#endif
    from += header.shadowBytes;
    uint64_t stackPointer;
    std::memcpy(&stackPointer, from, sizeof stackPointer);
    state.fiber.started = header.started != 0;
    state.fiber.finished = header.finished != 0;
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    // The stack is resumed where its pointer says and its bytes are put below its top: one place.
    if (stackPointer != ProgramStackTop() - header.stackBytes) return refuse("the save state's stack is damaged");
    state.fiber.stackPointer = reinterpret_cast<void*>(stackPointer);
#else
    return refuse("a fiber of this kind of machine cannot come from another process");
#endif
    state.frame = header.frame;
    state.taken = true;
    return true;
}

bool KeepOwnAddresses(SaveState& arrived, const SaveState& own, std::span<const StateRegion> program,
                      const ProcessAddresses& addresses, std::string& why) {
    std::span<const InterruptHandler> theirs = arrived.machine.vectors(), ours = own.machine.vectors();
    if (!std::equal(theirs.begin(), theirs.end(), ours.begin())) {
        why = "the other side's interrupt vectors are not ours";
        return false;
    }
    size_t at = 0;
    for (const StateRegion& region : program) {
        size_t refused = KeepOwnAddresses(arrived.program + at, own.program + at, region.size,
                                          reinterpret_cast<uintptr_t>(region.address), addresses);
        if (refused != kNoWord) {
            why = std::string("the other side's ") + region.name + " points elsewhere than ours at byte " +
                  std::to_string(refused);
            return false;
        }
        at += region.size;
    }
    if (arrived.stack.bytes != own.stack.bytes) {
        why = "the other side's stack is " + std::to_string(arrived.stack.bytes) + " bytes deep where ours is " +
              std::to_string(own.stack.bytes);
        return false;
    }
    size_t refused = KeepOwnAddresses(arrived.stack.data, own.stack.data, own.stack.bytes, 0, addresses);
    if (refused != kNoWord) {
        uint64_t their, our;
        std::memcpy(&their, arrived.stack.data + refused, kWord);
        std::memcpy(&our, own.stack.data + refused, kWord);
        bool code = addresses.code.Holds(their) || addresses.code.Holds(our);
        why = std::string("the other side's stack ") + (code ? "returns" : "points") + " elsewhere than ours at byte " +
              std::to_string(refused);
        return false;
    }
    return true;
}

}  // namespace pc
