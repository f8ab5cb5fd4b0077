#include "ui/focus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace ui {

namespace {

using WeakObj = std::weak_ptr<pf::DisplayObject>;

constexpr float kRingPad = 5;  // the ring stands this far outside the object's box
constexpr float kRingRadius = 18;
constexpr float kRingRoundness = 0.32f;  // corner radius over the smaller side
constexpr float kTipGap = 10;       // between the object and its tooltip
constexpr float kTipFontSize = 22;
constexpr float kTipPadX = 18, kTipPadY = 10;

// Everything the keyboard and pointer keep for one runtime.
struct State {
    std::weak_ptr<pf::Group> stage;  // the runtime it serves: a new one starts afresh
    std::unordered_map<uint64_t, WeakObj> targets;
    std::vector<WeakObj> held;
    bool ringShown = false;  // the keyboard is in use
    WeakObj focus;
    WeakObj before;  // where the ring was before a popup took it, to go back when it closes
    struct Press {
        WeakObj target;
        std::string key;
        pf::Vec2 at;
    };
    std::optional<Press> press;
    // The stage owns the drawings; they go with the tree they are in.
    std::weak_ptr<pf::Group> ring;
    std::weak_ptr<pf::Group> glow;
    WeakObj hover;
    WeakObj tipSubject;
    double tipSince = 0;
    bool tipDismissed = false;
    std::weak_ptr<pf::Group> tip;
};

State& st() {
    static State s;
    return s;
}

pf::Vec2 centreOf(const pf::Bounds& b) {
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

bool within(const pf::DisplayObject* obj, const pf::DisplayObject* ancestor) {
    for (const pf::DisplayObject* o = obj; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

void forgetGoneLayers() {
    std::erase_if(st().held, [](const WeakObj& w) {
        auto layer = w.lock();
        return !layer || !layer->isAlive();
    });
}

pf::DisplayPtr topLayer() {
    forgetGoneLayers();
    return st().held.empty() ? nullptr : st().held.back().lock();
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

bool enabled(const pf::DisplayObject& obj) {
    auto* b = dynamic_cast<const Button*>(&obj);
    return !b || b->isEnabled();
}

// Whether a tap at the object's centre would reach it now: shown, enabled, on screen, inside
// the popup that holds the keyboard, and the topmost thing taking touches there.
bool reachable(pf::Runtime& rt, const pf::DisplayPtr& obj) {
    if (!obj || !obj->isAlive() || !obj->worldVisible() || obj->worldAlpha() <= 0.01f || !enabled(*obj)) return false;
    if (!within(obj.get(), rt.stagePtr().get())) return false;
    const pf::Bounds b = obj->contentBounds();
    if (b.width() <= 0 || b.height() <= 0) return false;
    const pf::Vec2 c = centreOf(b);
    const pf::ScreenMetrics& m = rt.metrics();
    if (c.x < m.sceneX || c.x > m.sceneX + m.screenW || c.y < m.sceneY || c.y > m.sceneY + m.screenH) return false;
    if (auto layer = topLayer(); layer && !within(obj.get(), layer.get())) return false;
    pf::DisplayPtr hit = rt.touchTargetAt(c);
    return hit && within(hit.get(), obj.get());
}

struct Placed {
    pf::DisplayPtr obj;
    pf::Bounds box;
};

// Top to bottom, then left to right. Objects whose centres are closer in height than half the
// smaller of them stand on one row, so a row of buttons of different sizes reads left to right.
std::vector<pf::DisplayPtr> readingOrder(std::vector<Placed> items) {
    std::sort(items.begin(), items.end(),
              [](const Placed& a, const Placed& b) { return centreOf(a.box).y < centreOf(b.box).y; });
    std::vector<std::vector<Placed>> rows;
    for (auto& p : items) {
        if (!rows.empty()) {
            const Placed& first = rows.back().front();
            const float tolerance = std::min(first.box.height(), p.box.height()) / 2;
            if (centreOf(p.box).y - centreOf(first.box).y < tolerance) {
                rows.back().push_back(std::move(p));
                continue;
            }
        }
        rows.push_back({std::move(p)});
    }
    std::vector<pf::DisplayPtr> out;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const Placed& a, const Placed& b) { return centreOf(a.box).x < centreOf(b.box).x; });
        for (auto& p : row) out.push_back(std::move(p.obj));
    }
    return out;
}

void dropGoneTargets() {
    std::erase_if(st().targets, [](const auto& kv) {
        auto t = kv.second.lock();
        return !t || !t->isAlive();
    });
}

// --- the ring

// The bands of the ring, outermost first; each is a rounded outline `grow` units larger than the
// ring's box, drawn inside its edge: a soft glow, a shadow, the warm gold band and a glossy line
// on its inner edge, as the buttons are drawn.
struct Band {
    float grow, width, dy;
    pf::Color color;
};
constexpr Band kBands[] = {
    {10, 9, 0, {1.00f, 0.80f, 0.25f, 0.35f}},
    {0, 7, 3, {0.30f, 0.10f, 0.02f, 0.35f}},
    {0, 6, 0, {1.00f, 0.74f, 0.12f, 1.00f}},
    {-8, 2, 0, {1.00f, 0.97f, 0.82f, 0.95f}},
};

void styleRing(pf::Group& ring) {
    for (const Band& band : kBands) {
        auto s = pf::newRoundedRect(0, band.dy, 10, 10, kRingRadius, &ring);
        s->setFillColor(0, 0, 0, 0);
        s->setStrokeColor(band.color);
        s->strokeWidth = band.width;
    }
}

pf::GroupPtr ringOn(pf::Runtime& rt) {
    State& s = st();
    auto ring = s.ring.lock();
    if (!ring || !ring->isAlive()) {
        ring = pf::newGroup(&rt.stage());
        ring->name = "focusRing";
        styleRing(*ring);
        s.ring = ring;
    }
    return ring;
}

// The hover glow, the ring, then the tooltip, above everything on the stage (popups are added above the scenes
// as they open); moved only when something came above them, so a still ring changes nothing.
void keepOnTop(pf::Runtime& rt) {
    std::vector<pf::DisplayPtr> top;
    for (const auto& weak : {st().glow, st().ring, st().tip})
        if (auto g = weak.lock(); g && g->isAlive()) top.push_back(g);
    const auto& kids = rt.stage().children();
    const bool inPlace = kids.size() >= top.size() &&
                         std::equal(top.begin(), top.end(), kids.end() - static_cast<std::ptrdiff_t>(top.size()));
    if (!inPlace)
        for (const auto& g : top) g->toFront();
}

void drawRing(pf::Runtime& rt) {
    State& s = st();
    auto target = s.ringShown ? s.focus.lock() : nullptr;
    if (!target) {
        if (auto ring = s.ring.lock(); ring && ring->isVisible) ring->isVisible = false;
        return;
    }
    const pf::GroupPtr ringPtr = ringOn(rt);
    pf::Group& ring = *ringPtr;
    const pf::Bounds b = target->contentBounds();
    const pf::Vec2 c = centreOf(b);
    const float w = b.width() + 2 * kRingPad, h = b.height() + 2 * kRingPad;
    if (ring.x != c.x) ring.x = c.x;
    if (ring.y != c.y) ring.y = c.y;
    const auto& shapes = ring.children();
    for (size_t i = 0; i < shapes.size() && i < std::size(kBands); ++i) {
        auto* shape = static_cast<pf::Shape*>(shapes[i].get());
        const float bw = w + kBands[i].grow, bh = h + kBands[i].grow;
        // Rounded as the game's buttons are, whatever the size.
        if (shape->width() != bw || shape->height() != bh) {
            shape->setSize(bw, bh);
            shape->setCornerRadius(std::min(bw, bh) * kRingRoundness);
        }
    }
    if (!ring.isVisible) ring.isVisible = true;
    keepOnTop(rt);
}

// --- the hover glow

constexpr float kGlowPad = 4;
constexpr pf::Color kGlowFill{1.00f, 0.92f, 0.60f, 0.16f};
constexpr pf::Color kGlowEdge{1.00f, 0.84f, 0.35f, 0.70f};
constexpr float kGlowEdgeWidth = 4;

// Rows, tiles and panels that react to a tap show it under the pointer with a soft glow, as the
// buttons show it by lifting. A page-sized target (a swipe page) is the page itself: a glow
// around the screen would say nothing.
bool wantsGlow(pf::Runtime& rt, const pf::DisplayPtr& obj) {
    if (!obj || dynamic_cast<const Button*>(obj.get())) return false;
    const State& s = st();
    if (s.ringShown && s.focus.lock() == obj) return false;
    const pf::Bounds b = obj->contentBounds();
    const pf::ScreenMetrics& m = rt.metrics();
    return b.width() > 0 && b.height() > 0 && !(b.width() > 0.6f * m.screenW && b.height() > 0.5f * m.screenH);
}

void drawGlow(pf::Runtime& rt) {
    State& s = st();
    auto target = s.hover.lock();
    auto glow = s.glow.lock();
    if (!wantsGlow(rt, target)) {
        if (glow && glow->isVisible) glow->isVisible = false;
        return;
    }
    if (!glow || !glow->isAlive()) {
        glow = pf::newGroup(&rt.stage());
        glow->name = "hoverGlow";
        auto shape = pf::newRoundedRect(0, 0, 10, 10, kRingRadius, glow.get());
        shape->setFillColor(kGlowFill);
        shape->setStrokeColor(kGlowEdge);
        shape->strokeWidth = kGlowEdgeWidth;
        s.glow = glow;
    }
    // In whole units: following a pulsing title to a fraction of a pixel would re-make and
    // repaint the glow every frame for a change nobody sees.
    const pf::Bounds raw = target->contentBounds();
    const pf::Bounds b{std::round(raw.xMin), std::round(raw.yMin), std::round(raw.xMax), std::round(raw.yMax)};
    const pf::Vec2 c = centreOf(b);
    const float w = b.width() + 2 * kGlowPad, h = b.height() + 2 * kGlowPad;
    if (glow->x != c.x) glow->x = c.x;
    if (glow->y != c.y) glow->y = c.y;
    auto* shape = static_cast<pf::Shape*>(glow->children().front().get());
    if (shape->width() != w || shape->height() != h) {
        shape->setSize(w, h);
        shape->setCornerRadius(std::min(w, h) * kRingRoundness);
    }
    if (!glow->isVisible) glow->isVisible = true;
    keepOnTop(rt);
}

// Puts the ring back on something reachable when what it was on was covered or went away: a
// popup that covers it takes the ring to its first object and gives it back when it closes; a
// page that went away leaves the ring waiting for the next key on the new page (which starts at
// the first object), so Enter never presses what the player has not seen the ring on.
void settleFocus(pf::Runtime& rt) {
    State& s = st();
    if (!s.ringShown) return;
    auto current = s.focus.lock();
    if (reachable(rt, current)) return;
    auto earlier = s.before.lock();
    if (reachable(rt, earlier)) {
        s.focus = earlier;
        s.before.reset();
        return;
    }
    if (!current || !current->isAlive()) {
        s.focus.reset();
        return;
    }
    s.before = current;
    const auto order = focusOrder();
    s.focus = order.empty() ? WeakObj{} : WeakObj{order.front()};
}

void hideRing() {
    State& s = st();
    s.ringShown = false;
    s.focus.reset();
    s.before.reset();
    if (auto ring = s.ring.lock()) ring->isVisible = false;
}

// --- moving the ring

pf::DisplayPtr neighbour(const std::vector<pf::DisplayPtr>& order, const pf::DisplayPtr& from, int step) {
    auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end()) return step > 0 ? order.front() : order.back();
    const int n = int(order.size());
    const int i = int(it - order.begin());
    return order[size_t(((i + step) % n + n) % n)];
}

// The nearest object in a direction: along it counts once, aside from it twice, so the next
// one in the same row or column wins over a closer one off the line.
pf::DisplayPtr inDirection(const std::vector<pf::DisplayPtr>& order, const pf::DisplayPtr& from, float dx, float dy) {
    const pf::Vec2 c0 = centreOf(from->contentBounds());
    pf::DisplayPtr best;
    float bestScore = std::numeric_limits<float>::max();
    for (const auto& o : order) {
        if (o == from) continue;
        const pf::Vec2 c = centreOf(o->contentBounds());
        const float along = (c.x - c0.x) * dx + (c.y - c0.y) * dy;
        const float aside = std::fabs((c.x - c0.x) * dy - (c.y - c0.y) * dx);
        if (along < 1) continue;
        const float score = along + 2 * aside;
        if (score < bestScore) {
            bestScore = score;
            best = o;
        }
    }
    return best;
}

bool navigate(pf::Runtime& rt, const pf::KeyEvent& e) {
    const std::string& k = e.keyName;
    if (k != "tab" && k != "up" && k != "down" && k != "left" && k != "right") return false;
    const auto order = focusOrder();
    if (order.empty()) return false;
    if (e.phase == pf::KeyPhase::Up) return true;
    State& s = st();
    auto current = s.ringShown ? s.focus.lock() : nullptr;
    if (current && !reachable(rt, current)) current.reset();
    pf::DisplayPtr next;
    if (!current) {
        // The first key shows the ring where reading starts (or ends, going backwards).
        next = (k == "tab" && e.shift) ? order.back() : order.front();
    } else if (k == "tab") {
        next = neighbour(order, current, e.shift ? -1 : 1);
    } else {
        const float dx = k == "left" ? -1.f : k == "right" ? 1.f : 0.f;
        const float dy = k == "up" ? -1.f : k == "down" ? 1.f : 0.f;
        next = inDirection(order, current, dx, dy);
        // Sideways past the end of a row goes on in reading order; up and down stop at the edge.
        if (!next && dx != 0) next = neighbour(order, current, int(dx));
        if (!next) next = current;
    }
    s.ringShown = true;
    s.focus = next;
    drawRing(rt);
    drawGlow(rt);
    return true;
}

// Enter and Space tap the ring's object: the touch goes down with the key and is lifted with
// it, through the same dispatch as a finger.
bool pressKey(pf::Runtime& rt, const pf::KeyEvent& e) {
    State& s = st();
    if (e.keyName != "enter" && e.keyName != "space") return false;
    if (e.phase == pf::KeyPhase::Up) {
        if (!s.press || s.press->key != e.keyName) return false;
        const State::Press p = *s.press;
        s.press.reset();
        auto target = p.target.lock();
        if (target && target->isAlive()) {
            const pf::Vec2 c = centreOf(target->contentBounds());
            rt.injectTouch(pf::TouchPhase::Ended, c.x, c.y, kKeyboardTouchId);
        } else {
            rt.injectTouch(pf::TouchPhase::Cancelled, p.at.x, p.at.y, kKeyboardTouchId);
        }
        return true;
    }
    if (s.press) return true;  // the other press key is still down
    auto target = s.ringShown ? s.focus.lock() : nullptr;
    if (!reachable(rt, target)) return false;
    const pf::Vec2 c = centreOf(target->contentBounds());
    s.press = State::Press{target, e.keyName, c};
    rt.injectTouch(pf::TouchPhase::Began, c.x, c.y, kKeyboardTouchId);
    return true;
}

// --- pointer

void hideTip() {
    State& s = st();
    if (auto tip = s.tip.lock()) tip->removeSelf();
    s.tip.reset();
}

std::string tipText(const pf::DisplayPtr& obj) {
    auto* b = dynamic_cast<Button*>(obj.get());
    if (!b || b->id.empty()) return {};
    const pf::Json text = i10l.getRecordItem("tooltips", b->id);
    return text.is_string() ? text.get<std::string>() : std::string();
}

void showTip(pf::Runtime& rt, const pf::DisplayPtr& subject, const std::string& text) {
    State& s = st();
    hideTip();
    auto tip = pf::newGroup(&rt.stage());
    tip->name = "tooltip";
    s.tip = tip;
    pf::TextDef td;
    td.text = text;
    td.font = consts.fontName;
    td.fontSize = kTipFontSize;
    const Rgba& tc = consts.titleColor;
    td.color = {float(tc[0]), float(tc[1]), float(tc[2]), 1};
    auto label = pf::newText(td);
    const float w = label->width() + 2 * kTipPadX, h = label->height() + 2 * kTipPadY;
    auto shadow = pf::newRoundedRect(0, 3, w, h, h / 2, tip.get());
    shadow->setFillColor(0.30f, 0.12f, 0.02f, 0.28f);
    auto bubble = pf::newRoundedRect(0, 0, w, h, h / 2, tip.get());
    bubble->setFillColor(1.0f, 0.96f, 0.84f, 0.97f);
    bubble->setStrokeColor(0.85f, 0.55f, 0.12f, 1);
    bubble->strokeWidth = 2.5f;
    auto gloss = pf::newRoundedRect(0, -h / 4, w - h / 2, h / 3, h / 6, tip.get());
    gloss->setFillColor(1, 1, 1, 0.45f);
    tip->insert(label);

    // Below the object, or above it near the bottom; always wholly on screen.
    const pf::Bounds b = subject->contentBounds();
    const pf::ScreenMetrics& m = rt.metrics();
    float y = b.yMax + kTipGap + h / 2;
    if (y + h / 2 > m.sceneY + m.screenH) y = b.yMin - kTipGap - h / 2;
    const float x = std::clamp(centreOf(b).x, m.sceneX + w / 2 + 4, m.sceneX + m.screenW - w / 2 - 4);
    tip->x = x;
    tip->y = y;
}

// The focusable object a touch at the pointer would reach, if any.
pf::DisplayPtr underPointer(pf::Runtime& rt) {
    const auto p = rt.pointer();
    if (!p) return nullptr;
    pf::DisplayPtr hit = rt.touchTargetAt(*p);
    for (pf::DisplayObject* o = hit.get(); o; o = o->parent()) {
        auto it = st().targets.find(o->id());
        if (it == st().targets.end()) continue;
        auto obj = it->second.lock();
        return obj && obj->isAlive() && enabled(*obj) ? obj : nullptr;
    }
    return nullptr;
}

void setHover(pf::Runtime& rt, const pf::DisplayPtr& obj) {
    State& s = st();
    auto old = s.hover.lock();
    if (old == obj) return;
    if (auto* b = dynamic_cast<Button*>(old.get())) b->setHovered(false);
    if (auto* b = dynamic_cast<Button*>(obj.get())) b->setHovered(true);
    s.hover = obj;
    rt.setCursor(obj ? pf::Cursor::Hand : pf::Cursor::Arrow);
}

// The tooltip follows the pointer's object, else the ring's; it shows after a rest and stays
// away after a touch until the subject changes.
void updateTip(pf::Runtime& rt) {
    State& s = st();
    auto subject = s.hover.lock();
    if (!subject && s.ringShown) subject = s.focus.lock();
    if (subject && tipText(subject).empty()) subject.reset();
    if (subject != s.tipSubject.lock()) {
        s.tipSubject = subject;
        s.tipSince = rt.now();
        s.tipDismissed = false;
        hideTip();
    }
    // A subject that was destroyed (its page freed) reads as no subject, the same as none
    // before: its tooltip would otherwise stay up over the next page.
    if (!subject) {
        s.tipSubject.reset();
        hideTip();
        return;
    }
    if (s.tipDismissed) return;
    auto tip = s.tip.lock();
    if (tip && !tip->isAlive()) tip.reset();
    if (!tip && rt.now() - s.tipSince >= kTooltipDelayMs) {
        showTip(rt, subject, tipText(subject));
        tip = s.tip.lock();
    }
    if (tip) keepOnTop(rt);
}

// A tooltip subject is waiting out its delay.
bool tipPending() {
    const State& s = st();
    auto tip = s.tip.lock();
    return !s.tipSubject.expired() && !s.tipDismissed && !(tip && tip->isAlive());
}

void onFrame(pf::Runtime& rt) {
    dropGoneTargets();
    setHover(rt, underPointer(rt));
    settleFocus(rt);
    drawRing(rt);
    drawGlow(rt);
    updateTip(rt);
}

void onTouch(const pf::TouchEvent& e) {
    if (e.id == kKeyboardTouchId || e.phase != pf::TouchPhase::Began) return;
    // A finger or the mouse took over: the ring and the tooltip go until the keys come back.
    hideRing();
    hideTip();
    st().tipDismissed = true;
}

void ensure() {
    pf::Runtime* rt = pf::Runtime::current();
    State& s = st();
    // A runtime is known by its stage: a new runtime may sit at the address of a gone one.
    if (!rt || s.stage.lock() == rt->stagePtr()) return;
    s = State{};
    s.stage = rt->stagePtr();
    rt->addKeyListener([](const pf::KeyEvent& e) { return routeKey(e); });
    // The ring and the hover follow what the frames move; by themselves they only wait for a
    // tooltip to come due, so a still page lets the frames stop.
    rt->addFrameListener(
        [](double) {
            if (pf::Runtime* r = pf::Runtime::current()) onFrame(*r);
        },
        [] { return tipPending(); });
    rt->addPointerListener([](const pf::PointerEvent&) {
        if (pf::Runtime* r = pf::Runtime::current()) {
            setHover(*r, underPointer(*r));
            drawGlow(*r);
            updateTip(*r);
        }
    });
    rt->addTouchWatcher([](const pf::TouchEvent& e) { onTouch(e); });
}

}  // namespace

void installKeyRouter() {
    ensure();
}

void holdFocus(const pf::DisplayPtr& layer) {
    ensure();
    forgetGoneLayers();
    if (layer) st().held.push_back(layer);
}

bool focusHeld() {
    return topLayer() != nullptr;
}

void makeFocusable(const pf::DisplayPtr& target) {
    ensure();
    if (target) st().targets[target->id()] = target;
}

std::vector<pf::DisplayPtr> focusOrder() {
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return {};
    dropGoneTargets();
    std::vector<Placed> items;
    for (const auto& [id, weak] : st().targets) {
        auto obj = weak.lock();
        if (reachable(*rt, obj)) items.push_back({obj, obj->contentBounds()});
    }
    return readingOrder(std::move(items));
}

pf::DisplayPtr focused() {
    return st().ringShown ? st().focus.lock() : nullptr;
}

void passFocus(const pf::DisplayPtr& from, const pf::DisplayPtr& to) {
    State& s = st();
    if (!from || !to || !s.ringShown || s.focus.lock() != from) return;
    makeFocusable(to);
    s.focus = to;
}

pf::GroupPtr focusRing() {
    return st().ring.lock();
}

pf::DisplayPtr hovered() {
    return st().hover.lock();
}

pf::GroupPtr hoverGlow() {
    auto glow = st().glow.lock();
    return glow && glow->isAlive() && glow->isVisible ? glow : nullptr;
}

pf::GroupPtr tooltip() {
    auto tip = st().tip.lock();
    return tip && tip->isAlive() ? tip : nullptr;
}

bool routeKey(const pf::KeyEvent& e) {
    pf::Runtime* rt = pf::Runtime::current();
    // A platform dialog above the game answers its own keys; none of them may act beneath it.
    if (!rt || pf::Dialog::top()) return false;
    settleFocus(*rt);
    // The ring's object takes the press keys before the page: Tab onto a button of the board's
    // header, then Enter presses it rather than the board.
    if (pressKey(*rt, e)) return true;
    // Escape stays the back action of the app and the scenes (onBackButtonClick).
    if (e.keyName != "back" && !focusHeld()) {
        GameScene* scene = activeScene();
        if (auto on = focused(); scene && on && scene->onFocusedKey(*on, e)) return true;
        if (scene && scene->onKeyboard(e)) {
            // A key the page took (a board move) leaves the buttons.
            if (e.phase == pf::KeyPhase::Down) hideRing();
            return true;
        }
    }
    if (navigate(*rt, e)) return true;
    return utils::modalKey(e);
}

}  // namespace ui
