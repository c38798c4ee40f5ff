#pragma once
// How much one address may ask of the server: token buckets kept by the
// address without its port, bounded in number; an address the table has no
// room for is refused, so a flood of sources costs fixed memory.
#include <cstdint>
#include <unordered_map>

#include "server/protocol.h"

namespace server {

constexpr int64_t kCrowdedQuietMs = 5000;  // a full table forgets the addresses quiet this long
constexpr int64_t kCrowdedSweepMs = 1000;  // and looks for them at most this often

// Refills `perSecond` tokens a second up to `burst`.
struct BucketRule {
    double perSecond;
    double burst;
};

struct Bucket {
    double tokens = 0;
    int64_t lastMs = 0;

    // Takes one token when there is one.
    bool Take(const BucketRule& rule, int64_t nowMs);
    // Whether it would have a whole token now, without taking it.
    bool HasToken(const BucketRule& rule, int64_t nowMs);
};

struct AddressHash {
    size_t operator()(const Address& a) const;
};

// What is kept for one host address.
struct AddressRecord {
    Bucket datagrams;     // every datagram and WebSocket message
    Bucket requests;      // Hello, Create, Join
    Bucket wrongCodes;    // joins that named no room
    int rooms = 0;        // rooms this address made that are open
    int connections = 0;  // TCP connections open
    int seats = 0;        // seats its players hold, which keep a pointer to this record
    int watchers = 0;     // watchers from this address heard lately
    int64_t lastSeenMs = 0;
};

class AddressTable {
public:
    explicit AddressTable(size_t capacity) : capacity_(capacity) {}

    // The record of `host`, made when there is room; nullptr when the table is full.
    AddressRecord* Find(const Address& host, int64_t nowMs);
    // The record of `host` when there is one, untouched.
    AddressRecord* Existing(const Address& host);
    // Drops the records that hold nothing open and were quiet for `quietMs`. A record, once made,
    // stays where it is until then (seats point to it).
    void Forget(int64_t nowMs, int64_t quietMs);
    size_t size() const { return records_.size(); }

private:
    size_t capacity_;
    int64_t lastCrowdedSweepMs_ = INT64_MIN / 2;
    std::unordered_map<Address, AddressRecord, AddressHash> records_;
};

}  // namespace server
