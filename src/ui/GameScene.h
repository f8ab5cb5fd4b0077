#pragma once
// The scene object every screen of the game derives from: its delayed and tracked work, its
// liveness token, and the optional hooks that the global scene operations call.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/BitmapText.h"
#include "platform/Liveness.h"
#include "platform/Scene.h"
#include "platform/Storage.h"
#include "platform/Timers.h"
#include "platform/Touch.h"
#include "platform/Transitions.h"

class GameScene : public pf::Scene {
public:
    GameScene();

    // --- delayed and tracked work: the one way a page or widget runs something later. All of it
    // dies when the scene stops (exit, destroy, deletion): pending timers and animations are
    // cancelled and never call back, texts are deleted, stop actions run.

    // Runs `fn` once after `ms` of virtual time; the handle leaves `timers` when it fires. With
    // an `owner` (a widget's display object), the timer also dies when the owner is removed.
    pf::TimerId after(double ms, std::function<void()> fn, const pf::DisplayPtr& owner = nullptr);
    // Runs `fn` with the 1-based count every `ms`, `iterations` times (0 = until the scene
    // stops or the owner is removed); the handle leaves `timers` after the last firing.
    pf::TimerId every(double ms, std::function<void(int count)> fn, int iterations = 0,
                      const pf::DisplayPtr& owner = nullptr);
    // Starts an animation of `target`; its handle leaves `transitions` when it completes.
    pf::TweenId animate(const pf::DisplayPtr& target, pf::TweenDef def);
    // Cancels one tracked timer or animation and forgets its handle.
    void cancel(pf::TimerId id);
    void cancel(pf::TweenId id);
    // Runs `fn` once, the next time the scene stops. An action run by the scene's deletion sees
    // only what is left of it: it should capture what it needs, not the page.
    void onStop(std::function<void()> fn);
    // Cancels everything tracked, deletes the texts and runs the stop actions (moved out first,
    // so the lists end empty even when an action touches them).
    void stopTracked();

    // False once this scene object is deleted. For callbacks that may come after the page is
    // gone (a purchase, a web answer, a dialog button):
    //   store.purchase(id, [this, alive = alive()] { if (alive) showThanks(); });
    // Widgets that are not scenes hold a pf::Lifetime of their own and hand out the same token.
    pf::AliveToken alive() const { return m_lifetime.token(); }

    // Running animations, pending timers and bitmap-font texts that die with the scene.
    std::vector<pf::TweenId> transitions;
    std::vector<pf::TimerId> timers;
    std::vector<std::shared_ptr<pf::BitmapText>> fontTexts;

    // Each tracked object's current animation and timer, by display object id; an object has at
    // most one of each (trackTransition, trackTimer).
    std::map<uint64_t, pf::TweenId> currTransition;
    std::map<uint64_t, pf::TimerId> currTimer;

    // True while an overlay scene (such as the store) is shown over this one.
    bool overlayShowing = false;

    // Optional hooks: a scene that offers one overrides both the hook and its has-query.
    virtual bool hasBackButtonClick() const { return false; }
    virtual void onBackButtonClick() {}
    virtual bool hasPause() const { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual bool hasTimerEnd() const { return false; }
    virtual void timerEnd() {}
    virtual bool hasUpdateScoreComplete() const { return false; }
    virtual void OnUpdateScoreComplete() {}

    // A key for the page itself, asked before the focus ring of the buttons whenever no modal
    // box or popup holds the keyboard (never for "back", which stays onBackButtonClick); true
    // takes the key. The board takes its cursor keys here.
    virtual bool onKeyboard(const pf::KeyEvent&) { return false; }
    // A key for the object the focus ring stands on, asked before onKeyboard (a room toy moves
    // by Shift and the arrows); true takes the key and, unlike onKeyboard, leaves the ring on it.
    virtual bool onFocusedKey(pf::DisplayObject&, const pf::KeyEvent&) { return false; }

    // The scene's part of an automation dump; nothing when it has none to show.
    virtual std::optional<pf::Json> dumpState() const { return std::nullopt; }

    // Leaving a scene stops everything it tracked. Screens that override exit() call this too.
    void exit() override;
    void destroy() override;
    ~GameScene() override;

private:
    std::vector<std::function<void()>> m_stopActions;
    pf::Lifetime m_lifetime;
};
