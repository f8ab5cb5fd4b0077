#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {

class DisplayObject;

// A cheap handle. 0 is no timer; cancelling a finished or unknown handle is harmless.
struct TimerId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const TimerId&) const = default;
};

struct TimerDef {
    double delay = 0;        // ms of virtual time between firings
    int iterations = 1;      // 0 = forever
    // Called with the 1-based firing count.
    std::function<void(int count)> onTimer;
    // When set, the timer dies with this object: it never fires after the object was removed.
    std::weak_ptr<DisplayObject> owner;
};

// Timers on the runtime's clock. Due timers fire in the order they fall due, once per
// firing even when a long frame skips past several due times.
class Timers {
public:
    TimerId start(TimerDef def);
    // performWithDelay(300, fn) / performWithDelay(1000, fn, 0) for a repeating one.
    TimerId performWithDelay(double delayMs, std::function<void()> fn, int iterations = 1);
    void cancel(TimerId id);
    void pause(TimerId id);
    void resume(TimerId id);
    bool isActive(TimerId id) const;  // pending (paused counts as pending)
    // ms left until the next firing; 0 when unknown or finished.
    double remaining(TimerId id) const;
    void cancelAll();
    // Every timer owned by this object (the object is being removed).
    void cancelOwnedBy(const DisplayObject* owner);
    size_t count() const { return m_timers.size(); }
    // When the next timer falls due (ms on the clock); infinity when none runs (paused ones wait).
    double nextDue() const;

    // Fires everything due at or before `now` (ms). Called by the runtime once a frame.
    void update(double now);
    void setNow(double now) { m_now = now; }

private:
    struct Entry {
        uint64_t id;
        double due;
        double pausedLeft = -1;  // >= 0 while paused
        int fired = 0;
        bool hasOwner = false;
        const DisplayObject* ownerPtr = nullptr;
        TimerDef def;
    };
    std::vector<Entry> m_timers;
    uint64_t m_nextId = 1;
    double m_now = 0;
    int findIndex(uint64_t id) const;
};

}  // namespace pf
