#include "ui/focus.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Alert.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/utils.h"

namespace ui {

namespace {

std::vector<std::weak_ptr<pf::DisplayObject>>& heldLayers() {
    static std::vector<std::weak_ptr<pf::DisplayObject>> layers;
    return layers;
}

void forgetGoneLayers() {
    std::erase_if(heldLayers(), [](const std::weak_ptr<pf::DisplayObject>& w) {
        auto layer = w.lock();
        return !layer || !layer->isAlive();
    });
}

// The scene that sees the keys: a shown overlay (the store, the tutorial) covers the scene
// beneath it.
GameScene* activeScene() {
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return nullptr;
    pf::Scene* scene = rt->scenes().overlay();
    if (!scene) scene = rt->scenes().currentScene();
    return dynamic_cast<GameScene*>(scene);
}

}  // namespace

void installKeyRouter() {
    // A runtime is known by its stage: a new runtime may sit at the address of a gone one.
    static std::weak_ptr<pf::Group> routedOn;
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt || routedOn.lock() == rt->stagePtr()) return;
    routedOn = rt->stagePtr();
    rt->addKeyListener([](const pf::KeyEvent& e) { return routeKey(e); });
}

void holdFocus(const pf::DisplayPtr& layer) {
    forgetGoneLayers();
    if (layer) heldLayers().push_back(layer);
}

bool focusHeld() {
    forgetGoneLayers();
    return !heldLayers().empty();
}

bool routeKey(const pf::KeyEvent& e) {
    // A platform dialog above the game answers its own keys; none of them may act beneath it.
    if (pf::Dialog::top()) return false;
    // Escape stays the back action of the app and the scenes (onBackButtonClick).
    if (e.keyName != "back" && !focusHeld()) {
        if (GameScene* scene = activeScene(); scene && scene->onKeyboard(e)) return true;
    }
    return utils::modalKey(e);
}

}  // namespace ui
