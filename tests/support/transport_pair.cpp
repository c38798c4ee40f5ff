/*
 * Carries events between two in-process sides by putting each into the receiver's inbox with an
 * arrival time, to be handed out once a virtual clock reaches it. An Endpoint's Send goes through
 * Deliver, which draws the line's faults; Poll takes what is due or waits, and AdvanceIfAllWait
 * moves the clock on. One mutex guards both ends and the clock: Deliver, Depart, TakeDue and
 * AdvanceIfAllWait expect it to be held already, while Poll takes it itself. After Connect, a side
 * can send only once it has polled its own arrival.
 */
#include "support/transport_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace test {

namespace {

using std::chrono::microseconds;
// No datagram arrives in the instant it was sent: what a side can see at a time was all
// sent before time reached it, whichever thread ran first.
constexpr microseconds kLeastDelay{1};
// A test whose sides wait this long in virtual time is stuck: it fails rather than spin.
constexpr microseconds kMostVirtualTime = std::chrono::minutes(30);

}  // namespace

class TransportPair::Endpoint : public net::Transport {
public:
    Endpoint(TransportPair& pair, int index) : pair_(pair), index_(index) {}

    void Send(std::span<const uint8_t> datagram, net::Delivery delivery) override {
        std::lock_guard lock(pair_.mutex_);
        // TakeDue sets connected when the arrival is polled, so anything sent before that is
        // dropped silently.
        if (!pair_.ends_[index_].connected || pair_.ends_[index_].gone) return;
        pair_.Deliver(1 - index_, {net::TransportEvent::Kind::Datagram, {datagram.begin(), datagram.end()}}, delivery);
    }
    void Flush() override {}
    std::optional<net::TransportEvent> Poll(uint32_t milliseconds) override { return pair_.Poll(index_, milliseconds); }
    microseconds Now() const override {
        std::lock_guard lock(pair_.mutex_);
        return pair_.now_;
    }
    bool connected() const override {
        std::lock_guard lock(pair_.mutex_);
        return pair_.ends_[index_].connected;
    }
    void Lock() override {}  // the line has no third side to refuse
    void Drop() override { Leave(); }
    // Unlike Leave, this queues no departure, so the other side is not told.
    void Forget() override {
        std::lock_guard lock(pair_.mutex_);
        pair_.ends_[index_].connected = false;
        pair_.ends_[index_].gone = true;
    }
    void Close() override { Leave(); }

private:
    void Leave() {
        std::lock_guard lock(pair_.mutex_);
        // Makes a second Drop or Close do nothing, so one connection yields at most one departure.
        if (!pair_.ends_[index_].connected || pair_.ends_[index_].gone) return;
        pair_.Depart(index_);
    }

    TransportPair& pair_;
    int index_;
};

TransportPair::TransportPair(LineConditions conditions, uint64_t seed) : conditions_(conditions) {
    for (int i = 0; i < 2; i++) {
        // Each direction has its own generator, so the order in which the two threads run cannot
        // change its draws. Seed 7 gives 14 and 15, which seed 8 (16 and 17) does not share.
        ends_[i].random.seed(seed * 2 + i);
        endpoints_[i] = std::make_unique<Endpoint>(*this, i);
    }
}

TransportPair::~TransportPair() = default;

net::Transport& TransportPair::side(int index) { return *endpoints_[index]; }

// A new connection each time: whatever was under way on the last one is forgotten.
void TransportPair::Connect() {
    std::lock_guard lock(mutex_);
    for (End& end : ends_) {
        if (end.vanished) continue;
        end.inbox.clear();
        end.connected = end.gone = false;
        // Reliable datagrams sent from now on cannot land before the arrival itself.
        end.lastReliable = now_ + conditions_.delay;
        end.inbox.push_back({end.lastReliable, end.sentInOrder++, {net::TransportEvent::Kind::Arrived, {}}});
    }
}

void TransportPair::Vanish(int index) {
    std::lock_guard lock(mutex_);
    ends_[index].vanished = ends_[index].gone = true;
    ends_[index].inbox.clear();
}

void TransportPair::Cut(std::chrono::microseconds from, std::chrono::microseconds until) {
    std::lock_guard lock(mutex_);
    cutFrom_ = from;
    cutUntil_ = until;
}

LineFigures TransportPair::figures(int to) const {
    std::lock_guard lock(mutex_);
    return ends_[to].figures;
}

// A uniform draw in [0, 1) from the direction's own generator, the same on every library.
double TransportPair::Chance(End& end) { return static_cast<double>(end.random() >> 11) * 0x1.0p-53; }

// The order of the draws below is part of what a seed means: adding, removing or moving one
// changes every later fate in that direction.
void TransportPair::Deliver(int to, net::TransportEvent event, net::Delivery delivery) {
    End& end = ends_[to];
    if (end.vanished) return;
    end.figures.sent++;
    microseconds jitter{
        conditions_.jitter.count() ? static_cast<int64_t>(end.random() % (conditions_.jitter.count() + 1)) : 0};
    // With no delay and no jitter this still gives now plus 1 us.
    microseconds at = now_ + std::max(conditions_.delay + jitter, kLeastDelay);
    // Longer than the greatest delay plus jitter, so a datagram held back by this much falls
    // behind ones sent just after it. A delay of 1000 us without jitter gives 2001.
    microseconds roundTrip = 2 * conditions_.delay + conditions_.jitter + kLeastDelay;
    bool cut = now_ >= cutFrom_ && now_ < cutUntil_;
    if (cut) end.figures.lost++;
    if (cut && delivery == net::Delivery::Unreliable) return;
    // With a cut until 5000 us and a delay of 1000, a reliable datagram arrives at 6000 at the
    // earliest; the loss draws below may add to that.
    if (cut) at = std::max(at, cutUntil_ + conditions_.delay);
    if (delivery == net::Delivery::Reliable) {
        // Lost on the way and sent again until one arrives; never overtakes an earlier one.
        while (Chance(end) < conditions_.loss) {
            // Two losses turn an arrival at 1000 us into 5002 when the round trip is 2001. The
            // loop ends only if loss is below 1, as a draw never reaches 1.
            end.figures.lost++;
            at += roundTrip;
        }
        // A datagram due at 3000 us behind one due at 5002 waits until 5002, where the order
        // number breaks the tie.
        at = end.lastReliable = std::max(at, end.lastReliable);
        end.inbox.push_back({at, end.sentInOrder++, std::move(event)});
        return;
    }
    if (Chance(end) < conditions_.loss) {
        end.figures.lost++;
        return;
    }
    if (Chance(end) < conditions_.reordering) {
        end.figures.reordered++;
        at += roundTrip;
    }
    if (Chance(end) < conditions_.duplication) {
        end.figures.duplicated++;
        // The event is copied because the original is moved into the inbox below; the copy lands
        // at least 1 us after it.
        end.inbox.push_back({at + jitter + kLeastDelay, end.sentInOrder++, event});
    }
    end.inbox.push_back({at, end.sentInOrder++, std::move(event)});
}

void TransportPair::Depart(int from) {
    ends_[from].connected = false;
    ends_[from].gone = true;
    End& to = ends_[1 - from];
    if (to.vanished) return;
    // The departure queues behind reliable datagrams already sent, so the other side hears those
    // first.
    microseconds at = to.lastReliable = std::max(now_ + conditions_.delay, to.lastReliable);
    to.inbox.push_back({at, to.sentInOrder++, {net::TransportEvent::Kind::Departed, {}}});
}

// The earliest datagram due by now; an arrival or a departure also changes who is connected.
std::optional<net::TransportEvent> TransportPair::TakeDue(int index) {
    End& end = ends_[index];
    for (;;) {
        // The inbox is kept in sending order, not arrival order, hence the search.
        auto first = std::min_element(end.inbox.begin(), end.inbox.end(), [](const Flight& a, const Flight& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
        if (first == end.inbox.end() || first->at > now_) return std::nullopt;
        net::TransportEvent event = std::move(first->event);
        end.inbox.erase(first);
        if (end.gone) continue;  // it has let the other side go, or vanished
        if (event.kind == net::TransportEvent::Kind::Arrived) end.connected = true;
        if (event.kind == net::TransportEvent::Kind::Departed) {
            if (!end.connected) continue;
            end.connected = false;
        }
        return event;
    }
}

// Time moves to the next thing a waiting side waits for, once no driven side is running.
void TransportPair::AdvanceIfAllWait() {
    std::optional<microseconds> next;
    for (const End& end : ends_) {
        // A running side may still send something that arrives before the other's deadline, so the
        // clock must hold.
        if (end.driven && !end.waiting) return;
        if (!end.waiting) continue;
        next = std::min(next.value_or(end.waitUntil), end.waitUntil);
        // With deadlines at 5000 and 8000 us and a flight due at 3000 to a waiting side, the clock
        // moves to 3000.
        for (const Flight& flight : end.inbox) next = std::min(*next, flight.at);
    }
    if (!next) return;
    now_ = std::max(now_, *next);
    if (now_ > kMostVirtualTime) {
        std::fprintf(stderr, "transport pair: still waiting after %lld s of virtual time\n",
                     static_cast<long long>(now_.count() / 1000000));
        std::abort();
    }
    for (End& end : ends_) {
        bool due = std::any_of(end.inbox.begin(), end.inbox.end(), [&](const Flight& f) { return f.at <= now_; });
        // Clearing the flag here, not in the woken thread, makes that side count as running at
        // once, so time cannot move again before it has looked at its inbox.
        if (end.waiting && (due || now_ >= end.waitUntil)) end.waiting = false;
    }
    released_.notify_all();
}

std::optional<net::TransportEvent> TransportPair::Poll(int index, uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    End& end = ends_[index];
    microseconds until = now_ + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Looking in the inbox before the deadline means a datagram due exactly at the deadline is
        // still returned, and a Poll of 0 ms takes what is due without waiting.
        if (std::optional<net::TransportEvent> event = TakeDue(index)) return event;
        if (now_ >= until) return std::nullopt;
        end.waiting = true;
        end.waitUntil = until;
        AdvanceIfAllWait();
        // The call above may have released this very side; the predicate then holds already and no
        // notification is needed.
        released_.wait(lock, [&] { return !end.waiting; });
    }
}

void TransportPair::Run(const std::function<void(net::Transport&)>& host,
                        const std::function<void(net::Transport&)>& joiner) {
    {
        std::lock_guard lock(mutex_);
        // Both are marked before either thread starts, or the first to poll could move time on
        // while the other had yet to begin.
        ends_[kHost].driven = ends_[kJoiner].driven = true;
    }
    auto drive = [this](int index, const std::function<void(net::Transport&)>& run) {
        return std::thread([this, index, &run] {
            run(side(index));
            std::lock_guard lock(mutex_);
            ends_[index].driven = false;
            // The other side may already be waiting, with nobody left to move the clock for it.
            AdvanceIfAllWait();
        });
    };
    std::thread hostThread = drive(kHost, host);
    std::thread joinerThread = drive(kJoiner, joiner);
    hostThread.join();
    joinerThread.join();
}

}  // namespace test
