/*
 * Animates display properties, or a bare progress value, on a clock advanced by update. to, from
 * and value each add a shared entry to one list; update walks a copy of that list, captures start
 * values where needed, writes interpolated properties and then runs the callbacks. Because
 * callbacks can change the list during the walk, cancelling also marks the entry dead, and the
 * walk checks that mark. Targets are held weakly, so an animation does not keep its object alive.
 */
#include "platform/Transitions.h"

#include <algorithm>
#include <limits>

#include "platform/Display.h"
#include "platform/Guard.h"

namespace pf {

namespace {
// These values index kFields and the from, to and animates arrays, so their order must match
// kFields; PCount stays last as the array size.
enum Prop { PX, PY, PXScale, PYScale, PRotation, PAlpha, PWidth, PHeight, PCount };

float read(const DisplayObject& o, int p) {
    switch (p) {
    case PX: return o.x;
    case PY: return o.y;
    case PXScale: return o.xScale;
    case PYScale: return o.yScale;
    case PRotation: return o.rotation;
    case PAlpha: return o.alpha;
    case PWidth: return o.width();
    case PHeight: return o.height();
    }
    return 0;
}

void write(DisplayObject& o, int p, float v) {
    switch (p) {
    case PX: o.x = v; break;
    case PY: o.y = v; break;
    case PXScale: o.xScale = v; break;
    case PYScale: o.yScale = v; break;
    case PRotation: o.rotation = v; break;
    case PAlpha: o.alpha = v; break;
    // Size is set as a pair, so changing one dimension passes the current value of the other.
    case PWidth: o.setSize(v, o.height()); break;
    case PHeight: o.setSize(o.width(), v); break;
    }
}

std::optional<float> TweenDef::*const kFields[PCount] = {
    &TweenDef::x, &TweenDef::y, &TweenDef::xScale, &TweenDef::yScale,
    &TweenDef::rotation, &TweenDef::alpha, &TweenDef::width, &TweenDef::height};
}  // namespace

// One animation, shared between the list and the snapshot in update, so that it outlives its
// removal from the list during a callback.
struct Transitions::Entry {
    uint64_t id = 0;
    TweenDef def;
    bool hasTarget = false;
    const DisplayObject* targetPtr = nullptr;
    std::weak_ptr<DisplayObject> target;
    double startAt = 0;       // when the movement starts (after the delay)
    double pausedAt = -1;     // >= 0 while paused
    bool started = false;
    bool isFrom = false;
    bool dead = false;
    float from[PCount] = {};
    float to[PCount] = {};
    bool animates[PCount] = {};
};

// Stores the request without reading the object. Start values are captured in update once the
// delay has passed, so changes made during the delay are respected.
TweenId Transitions::to(const std::shared_ptr<DisplayObject>& target, TweenDef def) {
    if (!target || !target->isAlive()) return {};
    auto e = std::make_shared<Entry>();
    e->id = m_nextId++;
    e->hasTarget = true;
    e->targetPtr = target.get();
    e->target = target;
    e->startAt = m_now + std::max(0.0, def.delay);
    e->def = std::move(def);
    m_tweens.push_back(e);
    return TweenId{e->id};
}

TweenId Transitions::from(const std::shared_ptr<DisplayObject>& target, TweenDef def) {
    if (!target || !target->isAlive()) return {};
    auto e = std::make_shared<Entry>();
    e->id = m_nextId++;
    e->hasTarget = true;
    e->targetPtr = target.get();
    e->target = target;
    e->isFrom = true;
    e->startAt = m_now + std::max(0.0, def.delay);
    // The object jumps to the given values now and returns to the values it has now.
    for (int p = 0; p < PCount; ++p) {
        const auto& field = def.*kFields[p];
        if (!field) continue;
        const float current = read(*target, p);
        // With x at 10 and a field of 5, the movement runs from 5 to 10, or from 15 to 10 when
        // delta is set.
        const float start = def.delta ? current + *field : *field;
        e->animates[p] = true;
        e->from[p] = start;
        e->to[p] = current;
        write(*target, p, start);
    }
    // Marking it started stops update from capturing the values again, which would take the
    // jumped-to position as the start.
    e->started = true;
    e->def = std::move(def);
    m_tweens.push_back(e);
    return TweenId{e->id};
}

// Having no target, this entry skips the liveness checks and property writes in update.
TweenId Transitions::value(TweenDef def) {
    auto e = std::make_shared<Entry>();
    e->id = m_nextId++;
    e->startAt = m_now + std::max(0.0, def.delay);
    e->def = std::move(def);
    m_tweens.push_back(e);
    return TweenId{e->id};
}

void Transitions::cancel(TweenId id) {
    for (auto it = m_tweens.begin(); it != m_tweens.end(); ++it) {
        if ((*it)->id == id.value) {
            (*it)->dead = true;
            m_tweens.erase(it);
            return;
        }
    }
}

void Transitions::cancelAll(const DisplayObject* target) {
    std::erase_if(m_tweens, [&](const std::shared_ptr<Entry>& e) {
        // Removes the object's entries by address and marks them dead, so a walk in progress in
        // update skips them as well.
        if (e->hasTarget && e->targetPtr == target) e->dead = true;
        return e->dead;
    });
}

void Transitions::pause(TweenId id) {
    for (auto& e : m_tweens)
        if (e->id == id.value && e->pausedAt < 0) e->pausedAt = m_now;
}

void Transitions::resume(TweenId id) {
    for (auto& e : m_tweens) {
        if (e->id != id.value || e->pausedAt < 0) continue;
        // Shifting the start by the paused time preserves progress: started at 100, paused at 300
        // and resumed at 1000, it now starts at 800 and has still run for 200. A delay not yet
        // over is extended the same way.
        e->startAt += m_now - e->pausedAt;
        e->pausedAt = -1;
    }
}

double Transitions::nextDue() const {
    double due = std::numeric_limits<double>::infinity();
    // A running animation has its start in the past, so it is raised to the current time, meaning
    // that a frame is wanted now.
    for (const auto& e : m_tweens)
        if (!e->dead && e->pausedAt < 0) due = std::min(due, std::max(m_now, e->startAt));
    return due;
}

bool Transitions::isActive(TweenId id) const {
    return std::any_of(m_tweens.begin(), m_tweens.end(),
                       [&](const std::shared_ptr<Entry>& e) { return e->id == id.value; });
}

void Transitions::cancelAll() {
    // Clearing the list alone would not stop entries still held by a snapshot in update; the mark
    // does.
    for (auto& e : m_tweens) e->dead = true;
    m_tweens.clear();
}

void Transitions::update(double now) {
    m_now = now;
    // Callbacks may start and cancel animations: walk a snapshot and skip what died meanwhile.
    const std::vector<std::shared_ptr<Entry>> snapshot = m_tweens;
    for (const auto& e : snapshot) {
        if (e->dead || e->pausedAt >= 0) continue;
        std::shared_ptr<DisplayObject> target;
        if (e->hasTarget) {
            // The lock keeps the object in memory for this step, but it may still have been
            // removed from display, hence the separate isAlive check.
            target = e->target.lock();
            if (!target || !target->isAlive()) {
                e->dead = true;
                continue;
            }
        }
        if (now < e->startAt) continue;
        if (!e->started) {
            e->started = true;
            if (target) {
                for (int p = 0; p < PCount; ++p) {
                    const auto& field = e->def.*kFields[p];
                    if (!field) continue;
                    e->animates[p] = true;
                    e->from[p] = read(*target, p);
                    // With delta, the target value is relative to the start just read: from 40
                    // with a field of 10 ends at 50.
                    e->to[p] = e->def.delta ? e->from[p] + *field : *field;
                }
            }
        }
        // Started at 100 with time 500, an update at 350 gives t = 0.5. A time of zero or less
        // finishes at once and avoids dividing by zero.
        const double t = e->def.time > 0 ? (now - e->startAt) / e->def.time : 1.0;
        const bool done = t >= 1.0;
        const float k = done ? 1.f : ease(e->def.easing, float(t));
        if (target) {
            // The last step writes the exact end value, so neither rounding nor the easing curve
            // can leave the property slightly off.
            for (int p = 0; p < PCount; ++p)
                if (e->animates[p]) write(*target, p, done ? e->to[p] : e->from[p] + (e->to[p] - e->from[p]) * k);
        }
        if (e->def.onUpdate) {
            guarded([&] { e->def.onUpdate(k); });
            // onUpdate may have cancelled this animation or removed its target; either way
            // onComplete must not run.
            if (e->dead) continue;
            if (target && !target->isAlive()) { e->dead = true; continue; }
        }
        if (done) {
            e->dead = true;
            if (e->def.onComplete) {
                auto fn = std::move(e->def.onComplete);
                // The entry leaves the list before the callback, so isActive and count already
                // treat it as finished. The function was moved to a local first, and e refers to
                // the snapshot, so erasing does not invalidate it.
                std::erase(m_tweens, e);
                guarded(fn);
            }
        }
    }
    // Entries that died without a completion callback, including those with removed targets, are
    // dropped here after the walk.
    std::erase_if(m_tweens, [](const std::shared_ptr<Entry>& e) { return e->dead; });
}

}  // namespace pf
