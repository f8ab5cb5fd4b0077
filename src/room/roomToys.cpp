// The toys of the room: bought from a card they fall to the floor, then they are dragged,
// tapped to hop, and resized in an edit mode.
#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Random.h"
#include "room/roomPage.h"
#include "room/roomTutorial.h"
#include "state/character.h"
#include "ui/focus.h"
#include "ui/utils.h"

namespace {

constexpr float kHopOvershoot = 12;
constexpr double kPulseMs = 300, kPulseGapMs = 10, kCrossOutMs = 300;
constexpr float kCrossScale = 0.8f;
// A falling toy has landed once it has moved less than this for kRestFrames frames.
constexpr float kRestSpeed = 4;  // content units per second
constexpr int kRestFrames = 6;
constexpr float kFloorThickness = 40;

float distance(pf::Vec2 a, pf::Vec2 b) { return float(std::hypot(a.x - b.x, a.y - b.y)); }

}  // namespace

// The toy comes back with id 0, in no layer and without a touch listener. The caller inserts the
// image and sets the id; listen() follows at once for a saved toy, and after landing for a bought
// one.
RoomToyPtr RoomPage::makeToy(const ToyInfo& info, const std::string& name, float x, float y, float scale) {
    auto toy = std::make_shared<RoomToy>();
    toy->name = name;
    toy->sound = info.sound;
    toy->cost = info.cost;
    toy->image = assetLoader.NewImage(info.sheet, info.frame);
    toy->image->name = name;
    toy->image->x = x;
    toy->image->y = y;
    toy->image->xScale = toy->image->yScale = scale;
    return toy;
}

// One scale is enough for the record, because makeToy(), buy() and resizeTo() set both axes alike.
// The id must be set before this is called, as it selects the record to replace.
void RoomPage::saveToy(const RoomToy& toy) {
    ToyRecord r;
    r.x = double(toy.image->x);
    r.y = double(toy.image->y);
    r.scale = double(toy.image->xScale);
    r.name = toy.name;
    character.editToy(toy.id, r);
}

void RoomPage::listen(const RoomToyPtr& toy) {
    // The toy owns its image and the image holds this listener, so a shared pointer here would
    // form a cycle and the toy would not be freed.
    std::weak_ptr<RoomToy> weak = toy;
    toy->image->setTouchListener([this, weak](const pf::TouchEvent& e) { return onToyTouch(weak, e, false); });
    ui::makeFocusable(toy->image);
}

void RoomPage::buy(ToyCard& card) {
    if (busy) return;
    const bool awaited = tutorial && tutorial->waitingForButton;
    // In the tutorial a purchase passes just while the tutorial waits for the button.
    if (inTutorialMode && !awaited) return;
    const ToyInfo& info = *card.info;
    if (availableCoins < info.cost) {
        utils::notify(i10l.getString("getGold"));
        return;
    }
    // Held until dropEnded(), so one toy falls at a time and the single set of m_falling, m_restY
    // and m_restFrames is enough.
    busy = true;
    if (awaited) {
        tutorial->waitingForButton = false;
        tutorial->clearHint();
    }
    availableCoins -= info.cost;
    showCoins();
    music.playEventSound("treasure");
    updateButtons();

    const pf::Vec2 at = card.toy->localToContent({0, 0});
    auto toy = makeToy(info, info.key, at.x, at.y, 1);
    // Makes the room's picture as wide as the one on the card, so the toy seems to leave the card
    // itself. A card picture 300 wide at 0.4 shows 120; a room picture 240 wide then gets 0.5. The
    // 1 guards the division against a zero width.
    const float scale = card.toy->width() * card.toy->xScale / std::max(toy->image->width(), 1.f);
    toy->image->xScale = toy->image->yScale = scale;
    dropLayer->insert(toy->image);
    toy->dropping = true;
    ToyRecord rec;
    rec.x = double(at.x);
    rec.y = double(at.y);
    rec.scale = double(scale);
    rec.name = info.key;
    // Saved at the moment of purchase, with the position on the card, so coinsLeft() agrees with
    // the coins just taken. The landing, or exit() during the fall, overwrites the position.
    toy->id = character.addToy(rec);
    toys.push_back(toy);
    fall(toy);
}

// The toy falls under the room's gravity onto a floor that holds its centre where the room's
// floor line is (24 units above the bottom edge, measured on the unscaled picture).
void RoomPage::fall(const RoomToyPtr& toy) {
    const float restY = float(AppState.maxContentY) - toy->image->height() / 2 - 24;
    m_restY = restY;
    // The floor's top follows the scaled height while the rest line follows the unscaled one. With
    // a bottom edge at 640 and a picture 100 tall at scale 0.5, the centre rests at 640 - 50 - 24
    // = 566 and the floor's top is at 566 + 25 = 591.
    const float floorTop = restY + toy->image->height() * toy->image->yScale / 2;
    if (!m_floor) {
        m_floor = pf::newRect(pf::kContentWidth / 2, floorTop + kFloorThickness / 2, visibleWidth() * 3, kFloorThickness,
                              dropLayer.get());
        m_floor->isVisible = false;
    }
    m_floor->y = floorTop + kFloorThickness / 2;
    // The first purchase starts this world, later ones find it running, and exit() stops it.
    if (!toyPhysics.isStarted()) {
        pf::PhysicsDef world;
        world.unitsPerMetre = 60;
        world.gravity = {0, 50};
        toyPhysics.start(world);
    }
    // The floor shape was just moved for this toy's size, so its static body is taken out and made
    // again at the new height.
    toyPhysics.removeBody(m_floorBody);
    pf::BodyDef floor;
    floor.type = pf::BodyType::Static;
    floor.friction = 0.8f;
    m_floorBody = toyPhysics.addBody(m_floor, floor);
    pf::BodyDef body;
    body.density = 1;
    body.friction = 0.8f;
    body.bounce = 0.3f;
    m_fallingBody = toyPhysics.addBody(toy->image, body);
    // From here the frame listener's condition holds and watchFall() runs.
    m_falling = toy;
    m_restFrames = 0;
}

void RoomPage::watchFall() {
    auto toy = m_falling.lock();
    if (!toy) return;
    const pf::Vec2 v = toyPhysics.velocity(m_fallingBody);
    // Slow is not enough, because a toy is also slow at the top of a bounce. With the rest line at
    // 566, a toy at 565 moving at 3 adds a frame, while one at 540 sets the count back to 0, so
    // the frames must follow one another.
    m_restFrames = std::hypot(v.x, v.y) < kRestSpeed && toy->image->y >= m_restY - 2 ? m_restFrames + 1 : 0;
    if (m_restFrames < kRestFrames) return;
    // The body goes first, so the physics no longer moves the picture when its angle and height
    // are set below. Clearing m_falling lets the frames stop and leaves exit() nothing to settle.
    toyPhysics.removeBody(m_fallingBody);
    m_fallingBody = {};
    m_falling.reset();
    // The bodies' contact skin holds the toy a unit above the floor line.
    toy->image->rotation = 0;
    toy->image->y = m_restY;
    dropEnded(toy);
}

// Moves the picture from the drop layer to the toys' layer, behind the curtains and the overlay.
// Touches are taken from here on, so a falling toy cannot be dragged, and the save replaces the
// position on the card.
void RoomPage::dropEnded(const RoomToyPtr& toy) {
    toy->dropping = false;
    busy = false;
    if (tutorial) tutorial->runPending();
    toysLayer->insert(toy->image);
    listen(toy);
    saveToy(*toy);
    if (!toy->sound.empty()) music.playEventSound(toy->sound);
}

bool RoomPage::onToyTouch(const std::weak_ptr<RoomToy>& weak, const pf::TouchEvent& e, bool onCross) {
    auto toy = weak.lock();
    if (!toy) return false;
    // The cross has the toy's listener with onCross set, so both pictures lead to the same
    // resizing while the toy is edited.
    if (toy->editing || onCross) return onResizeTouch(toy, e, onCross);
    pf::Runtime& rt = pf::rt();
    pf::DisplayObject* img = toy->image.get();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(img, e.id);
        toy->dragging = true;
        // A toy caught in the air stays where the finger leaves it, not where its hop began.
        if (toy->hopping) {
            rt.transitions().cancelAll(img);
            // The hop's last tween clears this when it completes; with the tweens cancelled it has
            // to be done here, or hop() would refuse the toy from then on.
            toy->hopping = false;
        }
        return true;
    }
    if (rt.focus(e.id) != img) return true;
    if (e.phase == pf::TouchPhase::Moved) {
        // The toy's centre goes straight to the finger, in the layer's own coordinates.
        const pf::Vec2 p = toysLayer->contentToLocal({e.x, e.y});
        img->x = p.x;
        img->y = p.y;
        return true;
    }
    rt.setFocus(nullptr, e.id);
    toy->dragging = false;
    saveToy(*toy);
    // A finger lifted 3 across and 4 down from its start has gone 5 units and taps; 6 and 8 make
    // 10, a drag. A cancelled touch saves the position but does not tap.
    if (e.phase == pf::TouchPhase::Ended && distance({e.x, e.y}, {e.xStart, e.yStart}) < kTapSlop) onToyTap(toy);
    return true;
}

// In edit mode a touch on the cross resizes by its distance from the cross's centre; two
// fingers on the toy or its cross resize by their spread.
bool RoomPage::onResizeTouch(const RoomToyPtr& toy, const pf::TouchEvent& e, bool onCross) {
    pf::Runtime& rt = pf::rt();
    const pf::Vec2 p{e.x, e.y};
    if (e.phase == pf::TouchPhase::Began) {
        if (!toy->editing) return true;
        rt.setFocus(e.target, e.id);
        toy->fingers[e.id] = p;
        if (toy->fingers.size() == 1 && onCross && toy->cross) {
            toy->resizeFrom = std::max(distance(toy->cross->localToContent({0, 0}), p), 1.f);
        } else if (toy->fingers.size() == 2) {
            // The spread is taken between the first two entries of the map, so a third finger does
            // not change it. The floor of 1 keeps the later division from zero.
            toy->pinchFrom = std::max(distance(toy->fingers.begin()->second, std::next(toy->fingers.begin())->second), 1.f);
            toy->pinchScale = toy->image->xScale;
            // The pinch takes over from the single finger. When one of the two lifts, the other
            // resizes nothing until all are up and a new touch begins.
            toy->resizeFrom.reset();
        }
        if (toy->crossImage) rt.transitions().cancelAll(toy->crossImage.get());
        return true;
    }
    auto it = toy->fingers.find(e.id);
    if (it == toy->fingers.end()) return true;
    if (e.phase == pf::TouchPhase::Moved) {
        it->second = p;
        if (toy->fingers.size() >= 2 && toy->pinchFrom) {
            const float spread = distance(toy->fingers.begin()->second, std::next(toy->fingers.begin())->second);
            // The scale at the start of the pinch times the growth of the spread: from 0.5,
            // fingers going from 100 to 150 apart give 0.75.
            resizeTo(toy, toy->pinchScale * spread / *toy->pinchFrom);
        } else if (toy->resizeFrom && toy->cross) {
            resizeTo(toy, distance(toy->cross->localToContent({0, 0}), p) / *toy->resizeFrom);
        }
        return true;
    }
    // Read before the erase, which changes the count.
    const bool alone = toy->fingers.size() == 1;
    toy->fingers.erase(it);
    rt.setFocus(nullptr, e.id);
    if (toy->fingers.size() < 2) toy->pinchFrom.reset();
    if (toy->fingers.empty()) {
        toy->resizeFrom.reset();
        // The pulse was cancelled when a finger came down, and it starts again once the last one
        // is up.
        pulseCross(toy);
    }
    if (alone && e.phase == pf::TouchPhase::Ended && distance(p, {e.xStart, e.yStart}) < kTapSlop) onToyTap(toy);
    return true;
}

// Does not save: onWheel() saves after its step, and a resize by fingers is saved when
// toggleEdit() ends the editing.
void RoomPage::resizeTo(const RoomToyPtr& toy, float scale) {
    const float s = std::clamp(scale, kMinScale, kMaxScale);
    toy->image->xScale = toy->image->yScale = s;
    if (toy->cross) toy->cross->xScale = toy->cross->yScale = s;
}

bool RoomPage::onWheel(const pf::WheelEvent& e) {
    // The wheel resizes the topmost toy in edit mode under the mouse, its cross included.
    for (auto it = toys.rbegin(); it != toys.rend(); ++it) {
        const RoomToyPtr& t = *it;
        if (!t->editing) continue;
        const bool over = t->image->contentBounds().contains(e.x, e.y) ||
                          (t->cross && t->cross->contentBounds().contains(e.x, e.y));
        if (!over) continue;
        // Positive dy enlarges and negative shrinks: two notches from 0.5 give 0.5 * 1.21 = 0.605.
        resizeTo(t, t->image->xScale * std::pow(kWheelStep, e.dy));
        saveToy(*t);
        return true;
    }
    return false;
}

void RoomPage::onToyTap(const RoomToyPtr& toy) {
    const double now = pf::rt().now();
    if (now - toy->lastTapMs <= kDoubleTapMs) {
        // Forgets the pair, so with taps at 0, 200 and 400 ms the second toggles and the third
        // counts as a new first tap.
        toy->lastTapMs = -1e9;
        toggleEdit(toy);
        return;
    }
    toy->lastTapMs = now;
    std::weak_ptr<RoomToy> weak = toy;
    // The hop waits as long as a second tap may still come. If that tap opens the edit mode, the
    // timer finds the toy in editing and does nothing.
    after(kHopDelayMs, [this, weak] {
        if (auto t = weak.lock(); t && !t->editing) hop(t);
    });
}

void RoomPage::hop(const RoomToyPtr& toy) {
    if (toy->editing || toy->hopping || toy->dropping) return;
    toy->hopping = true;
    pf::DisplayPtr img = toy->image;
    toy->hopFrom = {img->x, img->y};
    std::weak_ptr<RoomToy> weak = toy;
    // Second half of the hop: the outward move or the pop calls this when it ends, and the toy
    // returns to hopFrom. After a pop the place has not changed, but this tween is still needed to
    // clear hopping.
    auto back = [this, weak](pf::DisplayObject*) {
        auto t = weak.lock();
        if (!t) return;
        pf::TweenDef d;
        d.x = t->hopFrom.x;
        d.y = t->hopFrom.y;
        d.onComplete = [weak] {
            if (auto t2 = weak.lock()) t2->hopping = false;
        };
        animate(t->image, d);
    };
    pf::Random& rng = pf::random();
    if (toy->move == "pop") {
        utils::scaleTransition(img, {}, img->xScale, 0.2f, this, back, 450);
    } else {
        float tx = img->x, ty = img->y;
        if (toy->move == "vertical") {
            tx += float(rng.range(-25, 25));
            // y grows downwards, so this lifts the toy by 150 to 250 units; the other kind of hop
            // goes mainly sideways.
            ty -= float(rng.range(150, 250));
        } else {
            tx += float(rng.range(-250, 250));
            ty += float(rng.range(-25, 25));
        }
        utils::moveTransition(img, {}, tx, ty, kHopOvershoot, kHopOvershoot, this, back, " ", kHopMs);
    }
    music.playEventSound(toy->sound.empty() ? "bite" : toy->sound);
}

void RoomPage::pulseCross(const RoomToyPtr& toy) {
    if (!toy->editing || !toy->crossImage || !toy->fingers.empty()) return;
    std::weak_ptr<RoomToy> weak = toy;
    // The direction is read from the present size: at 0.8 the picture grows to 1, at 1 it shrinks
    // to 0.8. The small margin lets a size a rounding error below 1 count as full. Each finished
    // tween calls this again, until editing ends or a finger comes down.
    const bool growing = toy->crossImage->xScale < 1 - 1e-4f;
    pf::TweenDef d;
    d.time = kPulseMs;
    d.delay = kPulseGapMs;
    d.xScale = d.yScale = growing ? 1.f : kCrossScale;
    d.onComplete = [this, weak] {
        if (auto t = weak.lock()) pulseCross(t);
    };
    animate(toy->crossImage, d);
}

void RoomPage::toggleEdit(const RoomToyPtr& toy) {
    if (!toy->editing) {
        toy->editing = true;
        toy->hopping = false;
        // Stops a hop under way, so the toy is edited where it was caught and the cross below is
        // placed on a toy that stands still.
        pf::rt().transitions().cancelAll(toy->image.get());
        toy->cross = pf::newGroup(toysLayer.get());
        toy->cross->name = "cross";
        toy->cross->x = toy->image->x;
        toy->cross->y = toy->image->y;
        toy->crossImage = assetLoader.NewImage("dpad");
        toy->cross->insert(toy->crossImage);
        toy->crossImage->rotation = 45;
        toy->crossImage->xScale = toy->crossImage->yScale = kCrossScale;
        std::weak_ptr<RoomToy> weak = toy;
        toy->crossImage->setTouchListener([this, weak](const pf::TouchEvent& e) { return onToyTouch(weak, e, true); });
        // The cross covers the toy and takes its taps, so it takes the ring too.
        ui::passFocus(toy->image, toy->crossImage);
        pulseCross(toy);
        return;
    }
    toy->editing = false;
    toy->fingers.clear();
    toy->resizeFrom.reset();
    toy->pinchFrom.reset();
    saveToy(*toy);
    if (toy->crossImage) {
        // The cross stays on screen while it fades, so its listener is removed now and the ring
        // goes back to the toy.
        toy->crossImage->setTouchListener(nullptr);
        ui::passFocus(toy->crossImage, toy->image);
    }
    if (toy->cross) {
        pf::rt().transitions().cancelAll(toy->crossImage.get());
        // The members are dropped at the end of this method while the layer keeps the cross for
        // its 300 ms fade. Editing again in that time makes a new cross, and this tween still
        // removes the old one.
        std::weak_ptr<pf::Group> cross = toy->cross;
        pf::TweenDef d;
        d.time = kCrossOutMs;
        d.xScale = d.yScale = 0.5f;
        d.alpha = 0;
        d.onComplete = [cross] {
            if (auto c = cross.lock()) c->removeSelf();
        };
        animate(toy->cross, d);
    }
    toy->cross.reset();
    toy->crossImage.reset();
}
