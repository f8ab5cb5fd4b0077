#include "ui/GameScene.h"

#include <algorithm>

#include "platform/Guard.h"
#include "platform/Runtime.h"
#include "ui/focus.h"

namespace {

// Handles that ran out without a completion (a timer of a removed owner, an animation of a
// removed object) go whenever a new one is added, so the lists hold only live work.
template <class Id, class Source>
void pruneAndAdd(std::vector<Id>& list, const Source& source, Id id) {
    std::erase_if(list, [&](Id h) { return !source.isActive(h); });
    if (id) list.push_back(id);
}

}  // namespace

// Every page hears its keys through the router, whichever kind of page comes first.
GameScene::GameScene() {
    ui::installKeyRouter();
}

pf::TimerId GameScene::after(double ms, std::function<void()> fn, const pf::DisplayPtr& owner) {
    return every(ms, [fn = std::move(fn)](int) { if (fn) fn(); }, 1, owner);
}

pf::TimerId GameScene::every(double ms, std::function<void(int)> fn, int iterations, const pf::DisplayPtr& owner) {
    auto& timersOfRt = pf::rt().timers();
    auto id = std::make_shared<pf::TimerId>();
    pf::TimerDef def;
    def.delay = ms;
    def.iterations = iterations;
    def.owner = owner;
    // The scene cancels its timers before it is deleted, so `this` is valid whenever one fires.
    def.onTimer = [this, id, iterations, fn = std::move(fn)](int count) {
        if (iterations > 0 && count >= iterations) std::erase(timers, *id);
        if (fn) fn(count);
    };
    *id = timersOfRt.start(std::move(def));
    pruneAndAdd(timers, timersOfRt, *id);
    return *id;
}

pf::TweenId GameScene::animate(const pf::DisplayPtr& target, pf::TweenDef def) {
    auto& tweens = pf::rt().transitions();
    auto id = std::make_shared<pf::TweenId>();
    def.onComplete = [this, id, done = std::move(def.onComplete)] {
        std::erase(transitions, *id);
        if (done) done();
    };
    *id = tweens.to(target, std::move(def));
    pruneAndAdd(transitions, tweens, *id);
    return *id;
}

void GameScene::cancel(pf::TimerId id) {
    if (!id) return;
    std::erase(timers, id);
    if (pf::Runtime* rt = pf::Runtime::current()) rt->timers().cancel(id);
}

void GameScene::cancel(pf::TweenId id) {
    if (!id) return;
    std::erase(transitions, id);
    if (pf::Runtime* rt = pf::Runtime::current()) rt->transitions().cancel(id);
}

void GameScene::onStop(std::function<void()> fn) {
    if (fn) m_stopActions.push_back(std::move(fn));
}

void GameScene::stopTracked() {
    auto pendingTimers = std::move(timers);
    auto pendingTransitions = std::move(transitions);
    auto texts = std::move(fontTexts);
    auto actions = std::move(m_stopActions);
    timers.clear();
    transitions.clear();
    fontTexts.clear();
    m_stopActions.clear();
    currTimer.clear();
    currTransition.clear();
    if (pf::Runtime* rt = pf::Runtime::current()) {
        for (auto t : pendingTimers) rt->timers().cancel(t);
        for (auto t : pendingTransitions) rt->transitions().cancel(t);
    }
    for (auto& text : texts)
        if (text) text->destroy();
    // One failing action must not keep the others from running, nor leave a destructor.
    for (auto& action : actions) pf::guarded(action);
}

void GameScene::exit() {
    stopTracked();
}

void GameScene::destroy() {
    stopTracked();
}

// Callbacks of tracked work hold the scene's address; none may outlive it.
GameScene::~GameScene() {
    stopTracked();
}
