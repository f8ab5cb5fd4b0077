#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Transitions.h"

namespace pf {

// Parameters handed to a scene when it is entered (any value; the game knows the type).
using SceneParams = std::any;

// Transition effects between scenes and for overlays.
enum class SceneEffect { None, Fade, CrossFade, ZoomOutInFade, ZoomInOutFade, SlideLeft, SlideRight, SlideUp, SlideDown };
// "fade", "crossFade", "zoomOutInFade", "zoomInOutFade", "slideLeft", ...; None when unknown.
SceneEffect sceneEffectFromName(const std::string& name);

// A screen. The manager calls the events in this order: create (once, before the first
// enter), willEnter, enter, and on leaving exit, didExit; destroy when it is removed.
class Scene {
public:
    virtual ~Scene() = default;
    const std::string& name() const { return m_name; }
    // The scene's display group, owned by the manager's scene layer.
    Group& view() { return *m_view; }
    const GroupPtr& viewPtr() const { return m_view; }

    virtual void create(const SceneParams& /*params*/) {}
    virtual void willEnter(const SceneParams& /*params*/) {}
    virtual void enter(const SceneParams& /*params*/) {}
    virtual void exit() {}
    virtual void didExit() {}
    virtual void destroy() {}
    // Another scene was shown as an overlay over this one, or hidden again.
    virtual void overlayBegan(const std::string& /*overlayName*/) {}
    virtual void overlayEnded(const std::string& /*overlayName*/) {}

private:
    friend class SceneManager;
    std::string m_name;
    GroupPtr m_view;
};

struct GotoOptions {
    SceneEffect effect = SceneEffect::None;
    double time = 500;  // ms of the effect
    SceneParams params;
};

struct OverlayOptions {
    SceneEffect effect = SceneEffect::None;
    double time = 500;
    bool isModal = true;  // touches never reach the scenes beneath
    SceneParams params;
};

// Scenes by name from a registry. Scenes stay built until removed; gotoScene to a scene that
// is not built creates it first.
class SceneManager {
public:
    using Factory = std::function<std::unique_ptr<Scene>()>;
    void registerScene(const std::string& name, Factory factory);
    bool isRegistered(const std::string& name) const;

    // Leaves the current scene and enters `name`. Unknown names are ignored (returns false).
    bool gotoScene(const std::string& name, GotoOptions opts = {});
    bool showOverlay(const std::string& name, OverlayOptions opts = {});
    void hideOverlay(SceneEffect effect = SceneEffect::None, double time = 500);
    // Destroys a built scene that is not current (its view and state are freed).
    void removeScene(const std::string& name);
    // Destroys every built scene except the current one and the shown overlay.
    void removeAllExceptCurrent();
    void removeAll();

    Scene* getScene(const std::string& name) const;  // null when not built
    Scene* currentScene() const;
    std::string currentSceneName() const;
    Scene* overlay() const;  // the shown overlay, or null
    bool isTransitioning() const;

    // The group that holds every scene's view (below the stage's free objects).
    const GroupPtr& layer() const { return m_layer; }
    void setLayer(GroupPtr layer) { m_layer = std::move(layer); }

private:
    struct Built {
        std::unique_ptr<Scene> scene;
    };
    std::map<std::string, Factory> m_factories;
    std::map<std::string, std::unique_ptr<Scene>> m_built;
    std::string m_current, m_overlay;
    GroupPtr m_layer, m_overlayBlocker;
    int m_transitioning = 0;
    std::weak_ptr<DisplayObject> m_blocker;
    std::vector<TweenId> m_effectTweens;
    std::function<void()> m_effectDone;
    Scene* build(const std::string& name, const SceneParams& params);
    // Runs the effect over `time`; `done` runs at its end (or at once without an effect).
    void runEffect(double time, std::function<void()> done);
    // Jumps a running effect to its end.
    void finishEffect();
    void animate(const GroupPtr& view, TweenDef def);
};

}  // namespace pf
