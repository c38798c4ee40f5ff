#pragma once
// A queue of at most N items in place, with no heap: the machine's queues are part of
// its save state, which is copied byte for byte.
#include <array>
#include <cstddef>

namespace pc {

template <typename T, size_t N>
class FixedRing {
public:
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == N; }
    size_t size() const { return count_; }
    const T& front() const { return items_[first_]; }
    // The i-th item from the front.
    const T& operator[](size_t i) const { return items_[(first_ + i) % N]; }
    // False, and nothing kept, when the ring is full.
    bool push_back(const T& item) {
        if (full()) return false;
        items_[(first_ + count_) % N] = item;
        count_++;
        return true;
    }
    void pop_front() {
        first_ = (first_ + 1) % N;
        count_--;
    }

private:
    std::array<T, N> items_{};
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace pc
