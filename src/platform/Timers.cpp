/*
 * Runs delayed and repeating callbacks on a clock that the caller advances through update. start
 * records an absolute due time against the last clock value, so the clock must be current before
 * timers are added. update then picks due entries one by one, earliest first, and calls them
 * through guarded. Callbacks may start, pause or cancel timers, so no reference into the list is
 * used once a callback has begun.
 */
#include "platform/Timers.h"

#include <algorithm>
#include <limits>

#include "platform/Display.h"
#include "platform/Guard.h"

namespace pf {

TimerId Timers::start(TimerDef def) {
    Entry e;
    e.id = m_nextId++;
    if (def.delay < 0) def.delay = 0;
    if (def.iterations < 0) def.iterations = 1;
    e.due = m_now + def.delay;
    if (auto owner = def.owner.lock()) {
        e.hasOwner = true;
        e.ownerPtr = owner.get();
        // A timer for an object already removed is not stored; the caller gets the zero handle.
        if (!owner->isAlive()) return {};
    }
    e.def = std::move(def);
    m_timers.push_back(std::move(e));
    return TimerId{m_timers.back().id};
}

TimerId Timers::performWithDelay(double delayMs, std::function<void()> fn, int iterations) {
    TimerDef def;
    def.delay = delayMs;
    def.iterations = iterations;
    def.onTimer = [fn = std::move(fn)](int) { if (fn) fn(); };
    return start(std::move(def));
}

int Timers::findIndex(uint64_t id) const {
    for (size_t i = 0; i < m_timers.size(); ++i)
        if (m_timers[i].id == id) return int(i);
    return -1;
}

void Timers::cancel(TimerId id) {
    const int i = findIndex(id.value);
    if (i >= 0) m_timers.erase(m_timers.begin() + i);
}

void Timers::pause(TimerId id) {
    const int i = findIndex(id.value);
    if (i < 0 || m_timers[size_t(i)].pausedLeft >= 0) return;
    Entry& e = m_timers[size_t(i)];
    // Stores the time left, not the due time: due at 500 and paused at 300 leaves 200, so resuming
    // at 1000 makes it due at 1200. An overdue timer stores 0, which still counts as paused.
    e.pausedLeft = e.due > m_now ? e.due - m_now : 0;
}

void Timers::resume(TimerId id) {
    const int i = findIndex(id.value);
    if (i < 0 || m_timers[size_t(i)].pausedLeft < 0) return;
    Entry& e = m_timers[size_t(i)];
    e.due = m_now + e.pausedLeft;
    e.pausedLeft = -1;
}

bool Timers::isActive(TimerId id) const { return findIndex(id.value) >= 0; }

double Timers::remaining(TimerId id) const {
    const int i = findIndex(id.value);
    if (i < 0) return 0;
    const Entry& e = m_timers[size_t(i)];
    if (e.pausedLeft >= 0) return e.pausedLeft;
    return e.due > m_now ? e.due - m_now : 0;
}

void Timers::cancelAll() { m_timers.clear(); }

double Timers::nextDue() const {
    double due = std::numeric_limits<double>::infinity();
    for (const Entry& e : m_timers)
        if (e.pausedLeft < 0) due = std::min(due, e.due);
    return due;
}

void Timers::cancelOwnedBy(const DisplayObject* owner) {
    // Compares addresses without locking the owner, so it also works while the object is being
    // torn down.
    std::erase_if(m_timers, [&](const Entry& e) { return e.hasOwner && e.ownerPtr == owner; });
}

void Timers::update(double now) {
    m_now = now;
    // Timers started by a callback of this update wait for the next frame, so a zero-delay
    // timer that restarts itself cannot spin inside one frame.
    const uint64_t limit = m_nextId;
    for (;;) {
        // The search restarts for each firing because a callback may have changed the list. The
        // strict comparison lets the timer started first win a tie.
        int best = -1;
        for (size_t i = 0; i < m_timers.size(); ++i) {
            const Entry& e = m_timers[i];
            if (e.id >= limit || e.pausedLeft >= 0 || e.due > now) continue;
            if (best < 0 || e.due < m_timers[size_t(best)].due) best = int(i);
        }
        if (best < 0) break;
        Entry& e = m_timers[size_t(best)];
        if (e.hasOwner) {
            auto owner = e.def.owner.lock();
            if (!owner || !owner->isAlive()) {
                m_timers.erase(m_timers.begin() + best);
                continue;
            }
        }
        const int count = ++e.fired;
        const bool last = e.def.iterations > 0 && count >= e.def.iterations;
        std::function<void(int)> fn;
        if (last) {
            // The callback is held locally and a finished timer is erased before the call, so a
            // callback can cancel its own timer without destroying the function being run.
            fn = std::move(e.def.onTimer);
            m_timers.erase(m_timers.begin() + best);
        } else {
            fn = e.def.onTimer;
            // A repeating timer without delay fires once a frame, never in a tight loop.
            e.due = e.def.delay > 0 ? e.due + e.def.delay : now + 1e-6;
        }
        if (fn) guarded([&] { fn(count); });
    }
}

}  // namespace pf
