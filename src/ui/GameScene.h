#pragma once
// The scene object every screen of the game derives from: its tracking lists and the optional
// hooks that the global scene operations call.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/BitmapText.h"
#include "platform/Scene.h"
#include "platform/Storage.h"
#include "platform/Timers.h"
#include "platform/Transitions.h"

class GameScene : public pf::Scene {
public:
    // Running animations, pending timers and bitmap-font texts that die with the scene
    // (stopTransitionsAndTimers). Screens may append to them directly.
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

    // The scene's part of an automation dump; nothing when it has none to show.
    virtual std::optional<pf::Json> dumpState() const { return std::nullopt; }

    // Leaving a scene stops everything it tracked. Screens that override exit() call this too.
    void exit() override;
    void destroy() override;
    ~GameScene() override;
};
