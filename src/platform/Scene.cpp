/*
 * Keeps the scenes of a game by name and moves between them, with an optional overlay on top. A
 * scene is built by its factory on first use and gets a group in the shared layer, through which
 * it is shown, posed and animated. gotoScene, showOverlay and hideOverlay share one shape: end any
 * running effect, send the starting events, start tweens through animate, and leave the closing
 * events to a closure given to runEffect. Scene code runs inside guarded and may call back into
 * the manager, so scenes are often looked up again by name after an event.
 */
#include "platform/Scene.h"

#include "platform/Guard.h"
#include "platform/Runtime.h"

namespace pf {

namespace {
// Matched exactly, case included. None has no entry because sceneEffectFromName falls back to it.
const struct { const char* name; SceneEffect effect; } kEffects[] = {
    {"fade", SceneEffect::Fade},
    {"crossFade", SceneEffect::CrossFade},
    {"zoomOutInFade", SceneEffect::ZoomOutInFade},
    {"zoomInOutFade", SceneEffect::ZoomInOutFade},
    {"slideLeft", SceneEffect::SlideLeft},
    {"slideRight", SceneEffect::SlideRight},
    {"slideUp", SceneEffect::SlideUp},
    {"slideDown", SceneEffect::SlideDown},
};

// Clears whatever pose an effect left behind, finished or cut short. Visibility is not part of it;
// callers set that themselves.
void resetView(Group& v) {
    v.x = v.y = 0;
    v.xScale = v.yScale = 1;
    v.rotation = 0;
    v.alpha = 1;
}

// Scale about the content centre: a group scales about its origin, so the origin moves.
void zoomPose(TweenDef& d, float s) {
    // The targets are absolute: scale 2 puts the origin at minus half the content size, scale 0 at
    // the content centre, and scale 1 back at 0, 0.
    d.xScale = s;
    d.yScale = s;
    d.x = kContentWidth / 2 * (1 - s);
    d.y = kContentHeight / 2 * (1 - s);
}

// Sets at once the pose that zoomPose tweens towards, so both ends of a zoom share the same
// centre.
void zoomTo(Group& v, float s) {
    v.xScale = v.yScale = s;
    v.x = kContentWidth / 2 * (1 - s);
    v.y = kContentHeight / 2 * (1 - s);
}

// Where an arriving view starts; a leaving view ends at the negated offset. SlideLeft gives {w,
// 0}: the new view starts one width to the right while the old one moves to -w.
Vec2 slideOffset(SceneEffect e) {
    const Runtime* r = Runtime::current();
    const float w = r ? r->metrics().screenW : kContentWidth;
    const float h = r ? r->metrics().screenH : kContentHeight;
    switch (e) {
    case SceneEffect::SlideLeft: return {w, 0};
    case SceneEffect::SlideRight: return {-w, 0};
    case SceneEffect::SlideUp: return {0, h};
    case SceneEffect::SlideDown: return {0, -h};
    default: return {};
    }
}

bool isSlide(SceneEffect e) {
    return e == SceneEffect::SlideLeft || e == SceneEffect::SlideRight || e == SceneEffect::SlideUp ||
           e == SceneEffect::SlideDown;
}
}  // namespace

SceneEffect sceneEffectFromName(const std::string& name) {
    for (const auto& e : kEffects)
        if (name == e.name) return e.effect;
    return SceneEffect::None;
}

// Registering a name again replaces its factory, but a scene already built under it stays until it
// is removed.
void SceneManager::registerScene(const std::string& name, Factory factory) {
    m_factories[name] = std::move(factory);
}

bool SceneManager::isRegistered(const std::string& name) const { return m_factories.count(name) > 0; }

// A scene that is already built is returned as it is: create does not run again and these params
// do not reach it here.
Scene* SceneManager::build(const std::string& name, const SceneParams& params) {
    if (auto it = m_built.find(name); it != m_built.end()) return it->second.get();
    auto f = m_factories.find(name);
    if (f == m_factories.end() || !f->second) return nullptr;
    std::unique_ptr<Scene> scene;
    guarded([&] { scene = f->second(); });
    if (!scene) return nullptr;
    if (!m_layer) m_layer = std::make_shared<Group>();
    scene->m_name = name;
    scene->m_view = std::make_shared<Group>();
    scene->m_view->name = name;
    scene->m_view->isVisible = false;
    m_layer->insert(scene->m_view);
    Scene* s = scene.get();
    // Stored before create runs, so the scene can already be found by name from there. The raw
    // pointer stays good because the move changes the owner, not the object.
    m_built[name] = std::move(scene);
    guarded([&] { s->create(params); });
    // Looked up afresh because create can call back into the manager; a scene removed meanwhile
    // comes back as null.
    return getScene(name);
}

// The easing is fixed here, whatever the definition says. The id is kept so that finishEffect can
// cancel the tween.
void SceneManager::animate(const GroupPtr& view, TweenDef def) {
    Runtime* r = Runtime::current();
    if (!r || !view) return;
    def.easing = Easing::OutQuad;
    m_effectTweens.push_back(r->transitions().to(view, std::move(def)));
}

// A value tween serves as the clock for the whole effect, apart from the tweens that move the
// views. Without a runtime or a positive time, `done` runs before this returns and the manager
// never counts as transitioning.
void SceneManager::runEffect(double time, std::function<void()> done) {
    Runtime* r = Runtime::current();
    if (!r || time <= 0) {
        done();
        return;
    }
    ++m_transitioning;
    m_effectDone = std::move(done);
    TweenDef end;
    end.time = time;
    end.onComplete = [this] {
        // All state is cleared before the closure runs, since scene events in it may start the
        // next effect, which fills these same members.
        m_effectTweens.clear();
        auto fn = std::move(m_effectDone);
        m_effectDone = nullptr;
        --m_transitioning;
        if (fn) fn();
    };
    m_effectTweens.push_back(r->transitions().value(std::move(end)));
}

// Cancelled tweens leave their views midway; the closure then resets the poses and sends the
// closing events, only earlier than planned.
void SceneManager::finishEffect() {
    if (!m_effectDone) return;
    if (Runtime* r = Runtime::current())
        for (TweenId id : m_effectTweens) r->transitions().cancel(id);
    m_effectTweens.clear();
    auto fn = std::move(m_effectDone);
    m_effectDone = nullptr;
    --m_transitioning;
    fn();
}

bool SceneManager::gotoScene(const std::string& name, GotoOptions opts) {
    if (!isRegistered(name)) return false;
    finishEffect();
    if (!m_overlay.empty()) hideOverlay(SceneEffect::None, 0);
    if (name == m_current) {
        // A scene entered from itself is built anew, as on every visit: leaving stopped its
        // timers and animations, and entering alone would not start them again.
        if (Scene* cur = getScene(name)) guarded([&] { cur->exit(); });
        // Cleared first because removeScene refuses the current scene. It also leaves prevName
        // empty below, so the rebuilt scene has no predecessor to animate out.
        m_current.clear();
        removeScene(name);
    }
    const std::string prevName = m_current;
    Scene* next = build(name, opts.params);
    if (!next) return false;
    Scene* prev = prevName.empty() ? nullptr : getScene(prevName);
    // Switched before exit is sent, so the leaving scene already sees the new name as current.
    m_current = name;
    if (prev) guarded([&] { prev->exit(); });
    next = getScene(name);
    // The exit handler may itself have gone to another scene. That inner call has done its own
    // transition, so this one stops.
    if (!next || m_current != name) return next != nullptr;
    GroupPtr nv = next->m_view;
    GroupPtr pv = prev && prev != next && getScene(prevName) ? prev->m_view : nullptr;
    resetView(*nv);
    nv->isVisible = true;
    nv->toFront();
    guarded([&] { next->willEnter(opts.params); });

    // With no effect the time is 0, so didExit and enter are sent before gotoScene returns.
    const double t = opts.effect == SceneEffect::None ? 0 : opts.time;
    if (t > 0) {
        const SceneEffect e = opts.effect;
        TweenDef out, in;
        out.time = in.time = t;
        // With 500 ms, the old view tweens for 250 ms while the new one waits 250 ms and then
        // tweens for 250 ms, ending together with runEffect's clock.
        if (e == SceneEffect::Fade || e == SceneEffect::ZoomOutInFade || e == SceneEffect::ZoomInOutFade) {
            // The old scene leaves in the first half, the new one arrives in the second.
            out.time = in.time = in.delay = t / 2;
        }
        out.alpha = 0;
        in.alpha = 1;
        if (e == SceneEffect::Fade || e == SceneEffect::CrossFade) {
            nv->alpha = 0;
        } else if (e == SceneEffect::ZoomOutInFade || e == SceneEffect::ZoomInOutFade) {
            // At 0 the old view shrinks away and the new one grows from nothing; at 2 the old view
            // swells to double size and the new one shrinks from double to normal.
            const float outScale = e == SceneEffect::ZoomOutInFade ? 0.f : 2.f;
            zoomPose(out, outScale);
            zoomPose(in, 1);
            zoomTo(*nv, outScale == 0 ? 0.f : 2.f);
            nv->alpha = 0;
        } else if (isSlide(e)) {
            const Vec2 off = slideOffset(e);
            // A slide moves both views without fading, so the alpha targets set above are taken
            // out again.
            out.alpha.reset();
            in.alpha.reset();
            out.x = -off.x;
            out.y = -off.y;
            in.x = 0;
            in.y = 0;
            nv->x = off.x;
            nv->y = off.y;
        }
        if (pv) animate(pv, out);
        animate(nv, in);
    }
    // The closure keeps names rather than pointers, as either scene may be removed while the
    // effect runs; one that is gone simply gets no event.
    runEffect(t, [this, prevName, name, params = opts.params] {
        if (prevName != name) {
            if (Scene* p = getScene(prevName)) {
                p->m_view->isVisible = false;
                resetView(*p->m_view);
                guarded([&] { p->didExit(); });
            }
        }
        if (Scene* n = getScene(name)) {
            resetView(*n->m_view);
            guarded([&] { n->enter(params); });
        }
    });
    return true;
}

bool SceneManager::showOverlay(const std::string& name, OverlayOptions opts) {
    if (!isRegistered(name) || name == m_current) return false;
    finishEffect();
    if (!m_overlay.empty()) hideOverlay(SceneEffect::None, 0);
    Scene* s = build(name, opts.params);
    if (!s) return false;
    m_overlay = name;
    if (opts.isModal) {
        // An invisible catcher under the overlay takes every touch the overlay leaves.
        auto blocker = std::make_shared<Shape>(Shape::Kind::Rect, 100000.f, 100000.f);
        blocker->isVisible = false;
        blocker->isHitTestable = true;
        blocker->name = "overlayBlocker";
        blocker->setTouchListener([](const TouchEvent&) { return true; });
        // The overlay's view is brought to the front afterwards, which keeps it above the catcher.
        // The layer owns the catcher; m_blocker is weak and only serves to remove it later.
        m_layer->insert(blocker);
        m_blocker = blocker;
    }
    GroupPtr v = s->m_view;
    resetView(*v);
    v->isVisible = true;
    v->toFront();
    guarded([&] { s->willEnter(opts.params); });
    if (Scene* cur = currentScene()) guarded([&] { cur->overlayBegan(name); });

    const SceneEffect e = opts.effect;
    const double t = e == SceneEffect::None ? 0 : opts.time;
    // The events just sent may have hidden the overlay again, which also removes the scene.
    if (t > 0 && getScene(name)) {
        TweenDef in;
        in.time = t;
        in.alpha = 1;
        if (e == SceneEffect::ZoomOutInFade || e == SceneEffect::ZoomInOutFade) {
            zoomTo(*v, e == SceneEffect::ZoomOutInFade ? 0.f : 2.f);
            zoomPose(in, 1);
            v->alpha = 0;
        } else if (isSlide(e)) {
            in.alpha.reset();
            const Vec2 off = slideOffset(e);
            v->x = off.x;
            v->y = off.y;
            in.x = 0;
            in.y = 0;
        } else {
            v->alpha = 0;
        }
        animate(v, in);
    }
    runEffect(t, [this, name, params = opts.params] {
        if (Scene* o = getScene(name)) {
            resetView(*o->m_view);
            guarded([&] { o->enter(params); });
        }
    });
    return true;
}

void SceneManager::hideOverlay(SceneEffect effect, double time) {
    if (m_overlay.empty()) return;
    finishEffect();
    // The effect just finished may have been an earlier hide, whose closure already cleared the
    // overlay.
    if (m_overlay.empty()) return;
    const std::string name = m_overlay;
    Scene* s = getScene(name);
    if (s) guarded([&] { s->exit(); });
    const double t = effect == SceneEffect::None ? 0 : time;
    if (t > 0 && (s = getScene(name))) {
        TweenDef out;
        out.time = t;
        out.alpha = 0;
        if (effect == SceneEffect::ZoomOutInFade || effect == SceneEffect::ZoomInOutFade) {
            zoomPose(out, effect == SceneEffect::ZoomOutInFade ? 0.f : 2.f);
        } else if (isSlide(effect)) {
            out.alpha.reset();
            const Vec2 off = slideOffset(effect);
            out.x = -off.x;
            out.y = -off.y;
        }
        animate(s->m_view, out);
    }
    runEffect(t, [this, name] {
        if (auto b = m_blocker.lock()) b->removeSelf();
        m_blocker.reset();
        // Must come before removeScene below, which refuses the shown overlay. An overlay with
        // another name is left alone.
        if (m_overlay == name) m_overlay.clear();
        if (Scene* o = getScene(name)) {
            o->m_view->isVisible = false;
            resetView(*o->m_view);
            guarded([&] { o->didExit(); });
        }
        if (Scene* cur = currentScene()) guarded([&] { cur->overlayEnded(name); });
        // A hidden overlay is freed, so showing it again builds it afresh.
        removeScene(name);
    });
}

void SceneManager::removeScene(const std::string& name) {
    if (name == m_current || name == m_overlay) return;
    auto it = m_built.find(name);
    if (it == m_built.end()) return;
    // Taken out of the map before destroy, so a nested removal of the same name finds nothing. The
    // node keeps the scene alive until this function returns.
    auto node = m_built.extract(it);
    Scene* s = node.mapped().get();
    guarded([&] { s->destroy(); });
    if (s->m_view) s->m_view->removeSelf();
}

void SceneManager::removeAllExceptCurrent() {
    // Names are collected first because removeScene changes the map, and a destroy handler may
    // remove further scenes; names already gone are skipped.
    std::vector<std::string> names;
    for (const auto& [n, s] : m_built)
        if (n != m_current && n != m_overlay) names.push_back(n);
    for (const auto& n : names) removeScene(n);
}

void SceneManager::removeAll() {
    finishEffect();
    if (!m_overlay.empty()) hideOverlay(SceneEffect::None, 0);
    // Both names are emptied because removeScene would otherwise spare those scenes.
    m_current.clear();
    m_overlay.clear();
    std::vector<std::string> names;
    for (const auto& [n, s] : m_built) names.push_back(n);
    for (const auto& n : names) removeScene(n);
}

Scene* SceneManager::getScene(const std::string& name) const {
    auto it = m_built.find(name);
    return it == m_built.end() ? nullptr : it->second.get();
}

Scene* SceneManager::currentScene() const { return m_current.empty() ? nullptr : getScene(m_current); }
std::string SceneManager::currentSceneName() const { return m_current; }
Scene* SceneManager::overlay() const { return m_overlay.empty() ? nullptr : getScene(m_overlay); }
bool SceneManager::isTransitioning() const { return m_transitioning > 0; }

}  // namespace pf
