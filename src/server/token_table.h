#pragma once
// The seats by their tokens, in one flat array: a relayed datagram finds its
// seat with one probe into memory that stays together, where a node-based
// map chased a pointer or two that the kernel's work between datagrams had
// pushed out of the cache. Open addressing with linear probing, at most half
// full; it grows (the one allocation) when a seat is taken, never on a
// lookup. Tokens are drawn at random and never 0, which marks a free slot.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

template <typename Value>
class TokenTable {
public:
    TokenTable() : slots_(kFirstCapacity), shift_(64 - std::countr_zero(kFirstCapacity)) {}

    Value* Find(uint64_t token) {
        if (token == 0) return nullptr;
        for (size_t i = Home(token);; i = Next(i)) {
            if (slots_[i].token == token) return &slots_[i].value;
            if (slots_[i].token == 0) return nullptr;
        }
    }
    bool Contains(uint64_t token) { return Find(token) != nullptr; }

    // Adds or replaces the value of `token` (not 0).
    void Insert(uint64_t token, const Value& value) {
        if (Value* held = Find(token)) {
            *held = value;
            return;
        }
        if (2 * (size_ + 1) > slots_.size()) Grow();
        Place(token, value);
        size_++;
    }

    void Erase(uint64_t token) {
        if (token == 0) return;
        size_t hole = Home(token);
        while (slots_[hole].token != token) {
            if (slots_[hole].token == 0) return;
            hole = Next(hole);
        }
        // The slots after the hole that probed past it move back into it, so that no probe stops short.
        for (size_t i = Next(hole); slots_[i].token != 0; i = Next(i)) {
            size_t home = Home(slots_[i].token);
            bool reachesHole = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
            if (reachesHole) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        size_--;
    }

    size_t size() const { return size_; }

private:
    static constexpr size_t kFirstCapacity = 64;  // slots; a power of two, as every capacity after it

    struct Slot {
        uint64_t token = 0;
        Value value{};
    };

    // Fibonacci hashing: the product's top bits, which every bit of the token moves.
    size_t Home(uint64_t token) const { return static_cast<size_t>((token * 0x9E3779B97F4A7C15ULL) >> shift_); }
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Place(uint64_t token, const Value& value) {
        size_t i = Home(token);
        while (slots_[i].token != 0) i = Next(i);
        slots_[i] = Slot{token, value};
    }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        shift_--;
        for (const Slot& slot : old) {
            if (slot.token != 0) Place(slot.token, slot.value);
        }
    }

    std::vector<Slot> slots_;
    int shift_;  // 64 less the capacity's power of two
    size_t size_ = 0;
};

}  // namespace server
