#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Easing.h"

namespace pf {

class DisplayObject;

// A cheap handle. 0 is none; cancelling a finished or unknown handle is harmless.
struct TweenId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const TweenId&) const = default;
};

// An animation of display properties. Unset properties are left alone.
struct TweenDef {
    double time = 500;    // ms
    double delay = 0;     // ms before it starts moving
    Easing easing = Easing::Linear;
    std::optional<float> x, y, xScale, yScale, rotation, alpha, width, height;
    bool delta = false;   // targets are offsets from the start values
    // Called with the target when it ends by itself; never when cancelled or when the
    // target was removed from the display tree.
    std::function<void()> onComplete;
    // Optional: called every frame with eased progress 0..1 (for values that are not properties).
    std::function<void(float)> onUpdate;
};

// Property animations on the runtime's clock. Start values are read when the delay ends.
class Transitions {
public:
    TweenId to(const std::shared_ptr<DisplayObject>& target, TweenDef def);
    // The target jumps to the given values and animates back to its current ones.
    TweenId from(const std::shared_ptr<DisplayObject>& target, TweenDef def);
    // An animation of no object: only onUpdate and onComplete run.
    TweenId value(TweenDef def);
    void cancel(TweenId id);
    void cancelAll(const DisplayObject* target);  // every animation of one object
    void pause(TweenId id);
    void resume(TweenId id);
    bool isActive(TweenId id) const;
    void cancelAll();
    size_t count() const { return m_tweens.size(); }
    // When the next frame has something to animate (ms on the clock): now while one runs, the end
    // of the nearest delay otherwise; infinity when every animation is paused or none is left.
    double nextDue() const;

    void update(double now);
    void setNow(double now) { m_now = now; }

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> m_tweens;
    uint64_t m_nextId = 1;
    double m_now = 0;
};

}  // namespace pf
