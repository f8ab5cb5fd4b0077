// The shelf of the room: a card per toy hanging from the rail, swiped in steps and swinging
// when it moves.
#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/i10l.h"
#include "core/music.h"
#include "room/roomPage.h"
#include "room/roomTutorial.h"
#include "ui/utils.h"

namespace {

constexpr float kCardW = 200, kCardH = 256;
constexpr float kCardStep = 1.6f * kCardW;
constexpr float kRailDrop = 22;  // the rail point sits this far below the card's top
constexpr float kPinSize = 16;
constexpr float kSwingLimitDeg = 15;
constexpr float kShelfOvershoot = 12;
constexpr float kNameWidth = kCardW - 24;

pf::Color colour(const Rgba& c) { return {float(c[0]), float(c[1]), float(c[2]), float(c[3])}; }

pf::TextDef cardText(const std::string& text, pf::Group* parent) {
    pf::TextDef t;
    t.text = text;
    t.font = consts.fontName;
    t.fontSize = 24;
    t.color = colour(consts.titleColor);
    t.embossed = true;
    t.align = pf::TextAlign::Center;
    t.parent = parent;
    return t;
}

// Cheapest first; toys of one price keep the table's order.
std::vector<const ToyInfo*> toysByCost() {
    std::vector<const ToyInfo*> sorted;
    for (const ToyInfo& t : consts.toys) sorted.push_back(&t);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ToyInfo* a, const ToyInfo* b) { return a->cost < b->cost; });
    return sorted;
}

std::shared_ptr<pf::Image> addRail(pf::Group& shelf, float thickness, float shelfW) {
    auto bar = assetLoader.NewImage("barBlack");
    shelf.insert(bar);
    bar->anchorX = 0;
    // From the left visible edge at the start to past the right one at the end.
    bar->x = -float(consts.gridOffset);
    bar->y = kRailDrop;
    bar->xScale = (shelfW + 80 + float(consts.gridOffset)) / std::max(bar->width(), 1.f);
    bar->yScale = thickness / std::max(bar->height(), 1.f);
    return bar;
}

// What the card shows: its rail point, the toy, its name (shrunk to fit) and its price in coins.
void addCardFace(ToyCard& c) {
    const ToyInfo& info = *c.info;
    auto body = assetLoader.NewImageRect("popup3", 1, kCardH, kCardW);
    c.group->insert(body);
    body->rotation = -90;

    c.railpoint = assetLoader.NewImage("stripPoint", 2, 0.8f);
    c.group->insert(c.railpoint);
    c.railpoint->setFillColor(colour(consts.titleColor));
    c.railpoint->y = -kCardH / 2 + kRailDrop;

    c.toy = assetLoader.NewImage(info.sheet, info.frame, 2);
    c.group->insert(c.toy);
    c.toy->xScale = c.toy->yScale = 0.4f;
    c.toy->y = -44;

    const pf::Json shownName = i10l.getRecordItem("toys", info.key);
    auto name = pf::newText(cardText(shownName.is_string() ? shownName.get<std::string>() : info.key, c.group.get()));
    if (name->width() > kNameWidth) name->setFontSize(24 * kNameWidth / name->width());
    name->y = 28;

    auto price = pf::newText(cardText(std::to_string(info.cost), c.group.get()));
    auto coin = assetLoader.NewImage("coin", 1, 0.6f);
    c.group->insert(coin);
    const float pw = price->width() + 4 + coin->width();
    price->x = -pw / 2 + price->width() / 2;
    price->y = 60;
    coin->x = price->x + price->width() / 2 + 4 + coin->width() / 2;
    coin->y = price->y;
}

}  // namespace

void RoomPage::buildShelf() {
    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    shelfStart = sceneX + float(consts.gridOffset);
    addSwipeArea();

    shelf = pf::newGroup(roomHud.get());
    shelf->name = "shelf";
    shelf->x = shelfStart;
    shelf->y = sceneY + float(consts.gridOffset);

    const std::vector<const ToyInfo*> sorted = toysByCost();
    const float shelfW = sorted.empty() ? 0 : kCardStep * float(sorted.size() - 1) + kCardW;
    shelfEnd = std::min(shelfStart, sceneX + visibleWidth() + 80 - shelfW);

    addRail(*shelf, 14, shelfW)->name = "railBack";
    float x = 0;
    for (const ToyInfo* info : sorted) {
        addCard(*info, x);
        x += kCardStep;
    }
    addRail(*shelf, 6, shelfW)->name = "railFront";
    updateButtons();
}

// An invisible touch area under the cards takes the swipes; a swipe that began while the shelf
// was still moving is dropped.
void RoomPage::addSwipeArea() {
    const float areaH = float(consts.gridOffset) + kCardH + 24;
    auto area =
        pf::newRect(pf::kContentWidth / 2, float(AppState.sceneY) + areaH / 2, visibleWidth(), areaH, roomHud.get());
    area->name = "swipeArea";
    area->isVisible = false;
    area->isHitTestable = true;
    area->setTouchListener([this](const pf::TouchEvent& e) {
        if (e.phase == pf::TouchPhase::Began) {
            m_shelfTouchLive = !shelfMoving;
            pf::rt().setFocus(e.target, e.id);
            return true;
        }
        if (e.phase == pf::TouchPhase::Moved) return true;
        const bool live = m_shelfTouchLive;
        m_shelfTouchLive = false;
        if (live && e.phase == pf::TouchPhase::Ended) {
            const float travel = e.x - e.xStart;
            if (std::fabs(travel) >= float(consts.swipeThresh)) swipe(travel);
        }
        return true;
    });
}

// The card at `x` along the shelf, hung from its pin.
void RoomPage::addCard(const ToyInfo& info, float x) {
    ToyCard c;
    c.info = &info;
    c.railPoint = {x + kCardW / 2, kRailDrop};

    c.pin = pf::newRect(c.railPoint.x, c.railPoint.y, kPinSize, kPinSize, shelf.get());
    c.pin->isVisible = false;

    c.group = pf::newGroup(shelf.get());
    c.group->name = info.key;
    c.group->anchorX = c.group->anchorY = 0.5f;
    c.group->x = x + kCardW / 2;
    c.group->y = kCardH / 2;
    addCardFace(c);

    const std::string key = info.key;
    c.getItButton = ui::newDefaultButton("getit", [this, key] {
        if (ToyCard* cd = card(key)) buy(*cd);
    }, 0.4f);
    c.group->insert(c.getItButton);
    c.getItButton->y = 100;

    hangCard(c);
    toyGrps.push_back(std::move(c));
}

// The card swings on a pivot at its rail point, within the swing limit either way.
void RoomPage::hangCard(ToyCard& c) {
    pf::BodyDef cardBody;
    cardBody.width = kCardW;
    cardBody.height = kCardH;
    cardBody.density = 10;
    cardBody.friction = 0;
    cardBody.bounce = 0.3f;
    cardBody.angularDamping = 5;
    c.body = physics.addBody(c.group, cardBody);
    pf::BodyDef pinBody;
    pinBody.type = pf::BodyType::Static;
    pinBody.density = 100;
    pinBody.friction = 0;
    pinBody.bounce = 0;
    c.pinBody = physics.addBody(c.pin, pinBody);
    pf::PivotDef pivot;
    pivot.a = c.pinBody;
    pivot.b = c.body;
    pivot.anchor = c.railPoint;
    pivot.lowerDeg = -kSwingLimitDeg;
    pivot.upperDeg = kSwingLimitDeg;
    physics.addPivot(pivot);
}

float RoomPage::visibleWidth() { return float(AppState.screenW); }

void RoomPage::swipe(float travel) {
    if (shelfMoving || travel == 0) return;
    const float steps = std::ceil(std::fabs(travel) / kScrollStep);
    const float distance = std::copysign(steps * kScrollStep, travel);
    const float target = std::clamp(shelf->x + distance, shelfEnd, shelfStart);
    const float d = target - shelf->x;
    if (d == 0) return;
    moveShelfTo(target, std::copysign(kShelfOvershoot, d), "draw", d);
}

// The pivot takes an impulse at the rail point itself whole, so the push goes to the card's
// lower edge, where it swings the card.
void RoomPage::moveShelfTo(float x, float overshoot, const std::string& sound, float impulse) {
    shelfMoving = true;
    utils::moveTransition(shelf, {}, x, shelf->y, overshoot, 0, this, [this](pf::DisplayObject*) { shelfStopped(); },
                          sound, kSlideMs);
    for (const ToyCard& c : toyGrps)
        physics.applyLinearImpulse(c.body, {impulse, 0}, {c.railPoint.x, c.railPoint.y + kCardH - kRailDrop});
}

void RoomPage::shelfStopped() {
    shelfMoving = false;
    if (tutorial) tutorial->runPending();
}
