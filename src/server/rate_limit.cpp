/*
 * Limits requests with token buckets that refill by elapsed time whenever they are asked, so no
 * timer is needed. AddressTable keeps one record of buckets and counts per host; Find makes
 * records up to the capacity, and Forget removes idle ones.
 */
#include "server/rate_limit.h"

#include <algorithm>

namespace server {

namespace {

void Refill(Bucket& bucket, const BucketRule& rule, int64_t nowMs) {
    // A clock that steps back counts as no time passed, so it never takes tokens away.
    double elapsed = static_cast<double>(std::max<int64_t>(0, nowMs - bucket.lastMs)) / 1000.0;
    // At 2 a second with a burst of 10, 9 tokens after 1.5 seconds would be 12 and are cut to 10.
    bucket.tokens = std::min(rule.burst, bucket.tokens + elapsed * rule.perSecond);
    bucket.lastMs = nowMs;
}

}  // namespace

bool Bucket::Take(const BucketRule& rule, int64_t nowMs) {
    Refill(*this, rule, nowMs);
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
}

// Stores the refill, though it spends nothing.
bool Bucket::HasToken(const BucketRule& rule, int64_t nowMs) {
    Refill(*this, rule, nowMs);
    return tokens >= 1.0;
}

size_t AddressHash::operator()(const Address& a) const {
    uint64_t h = 1469598103934665603ULL ^ a.family;
    for (uint8_t b : a.bytes) h = (h ^ b) * 1099511628211ULL;
    return static_cast<size_t>((h ^ a.port) * 1099511628211ULL);
}

AddressRecord* AddressTable::Find(const Address& host, int64_t nowMs) {
    auto found = records_.find(host);
    if (found == records_.end()) {
        // Full, as under a flood from forged sources: those quiet a few seconds make room, once a second.
        if (records_.size() >= capacity_ && nowMs - lastCrowdedSweepMs_ >= kCrowdedSweepMs) {
            // Noted before the sweep, so one that frees nothing also waits out the interval.
            lastCrowdedSweepMs_ = nowMs;
            Forget(nowMs, kCrowdedQuietMs);
        }
        if (records_.size() >= capacity_) return nullptr;
        AddressRecord fresh;
        // A new address starts with full buckets (the first refill caps them at their burst).
        fresh.datagrams = {1e9, nowMs};
        fresh.requests = {1e9, nowMs};
        fresh.wrongCodes = {1e9, nowMs};
        found = records_.emplace(host, fresh).first;
    }
    found->second.lastSeenMs = nowMs;
    return &found->second;
}

AddressRecord* AddressTable::Existing(const Address& host) {
    auto found = records_.find(host);
    return found == records_.end() ? nullptr : &found->second;
}

void AddressTable::Forget(int64_t nowMs, int64_t quietMs) {
    // Records with any count above zero stay, however long quiet, since seats hold pointers to
    // them.
    std::erase_if(records_, [&](const auto& entry) {
        const AddressRecord& r = entry.second;
        return r.rooms == 0 && r.connections == 0 && r.seats == 0 && r.watchers == 0 && nowMs - r.lastSeenMs >= quietMs;
    });
}

}  // namespace server
