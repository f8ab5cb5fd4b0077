// Placing toys by keyboard. The focus ring stops on every placed toy (and on the cross of one in
// edit mode); Enter and Space tap it as a finger would, so a press hops it and two quick ones
// toggle edit mode. Moving and resizing are the keyboard's own: plain arrows stay the ring's, so
// a toy never traps it.
#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "platform/Runtime.h"
#include "room/roomPage.h"

namespace {

struct Step {
    float dx = 0, dy = 0;
};

Step arrowStep(const std::string& key) {
    if (key == "left") return {-1, 0};
    if (key == "right") return {1, 0};
    if (key == "up") return {0, -1};
    if (key == "down") return {0, 1};
    return {};
}

// +1 grows, -1 shrinks, 0 is no resizing key. "=" is + without Shift on most layouts.
int resizeDirection(const std::string& key) {
    if (key == "+" || key == "=" || key == "keypad+") return 1;
    if (key == "-" || key == "keypad-") return -1;
    return 0;
}

}  // namespace

RoomToyPtr RoomPage::toyShownBy(const pf::DisplayObject& on) const {
    for (const RoomToyPtr& t : toys) {
        if (t->dropping) continue;
        if (t->image.get() == &on || (t->crossImage && t->crossImage.get() == &on)) return t;
    }
    return nullptr;
}

bool RoomPage::onFocusedKey(pf::DisplayObject& on, const pf::KeyEvent& e) {
    if (overlayShowing) return false;
    RoomToyPtr toy = toyShownBy(on);
    if (!toy) return false;
    const Step step = arrowStep(e.keyName);
    const bool move = (step.dx != 0 || step.dy != 0) && e.shift && !e.ctrl && !e.alt;
    const int resize = e.ctrl || e.alt ? 0 : resizeDirection(e.keyName);
    if (!move && resize == 0) return false;
    if (e.phase != pf::KeyPhase::Down) return true;
    // As with a finger: no moving in edit mode, and resizing only there.
    if (move && !toy->editing && !toy->dragging) nudge(toy, step.dx * kKeyStep, step.dy * kKeyStep);
    if (resize != 0 && toy->editing) {
        resizeTo(toy, toy->image->xScale * std::pow(kWheelStep, float(resize)));
        saveToy(*toy);
    }
    return true;
}

// The toy's centre stays inside the visible area, where the ring can still reach it.
void RoomPage::nudge(const RoomToyPtr& toy, float dx, float dy) {
    pf::DisplayObject* img = toy->image.get();
    // A toy moved in the air stays where the key leaves it, as one caught by a finger does.
    if (toy->hopping) {
        pf::rt().transitions().cancelAll(img);
        toy->hopping = false;
    }
    const pf::Vec2 at = img->localToContent({0, 0});
    const pf::Vec2 to{std::clamp(at.x + dx, float(AppState.sceneX), float(AppState.maxContentX)),
                      std::clamp(at.y + dy, float(AppState.sceneY), float(AppState.maxContentY))};
    const pf::Vec2 local = toysLayer->contentToLocal(to);
    img->x = local.x;
    img->y = local.y;
    saveToy(*toy);
}
