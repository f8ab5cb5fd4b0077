/*
 * Builds the room scene and runs it from create() through enter() to exit(): the saved toys, the
 * curtains, a sliding overlay with shelf and coin panel, and the ways out of the room. The overlay
 * is parked one visible width to the right and slid to x 0, so what must show while it is parked
 * sits one visible width to the left. The busy flag is shared by the overlay slide, a purchase and
 * leaving, and the button handlers return at once while it is set. After the coin count changes,
 * showCoins() and updateButtons() must run, or the screen keeps the old state.
 */
#include "room/roomPage.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStoreView.h"
#include "room/roomTutorial.h"
#include "state/character.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr double kSceneChangeDelayMs = 10;
constexpr double kMusicDelayMs = 10;
constexpr float kTabShowing = 0.8f;
constexpr float kPanelW = 200, kPanelH = 240;
constexpr float kCoinBoxW = kPanelW - 36;

pf::Color colour(const Rgba& c) { return {float(c[0]), float(c[1]), float(c[2]), float(c[3])}; }

}  // namespace

// Defined here, where RoomTutorial is a complete type: the header just declares it, and the
// unique_ptr member needs the full type to destroy it.
RoomPage::RoomPage() = default;
// Covers a page destroyed without exit(), whose listeners would still call into it. After exit()
// both ids are 0 and nothing is removed twice; the runtime itself may already be gone, hence the
// check.
RoomPage::~RoomPage() {
    if (pf::Runtime* rt = pf::Runtime::current()) {
        if (m_wheel) rt->removeWheelListener(m_wheel);
        if (m_frame) rt->removeFrameListener(m_frame);
    }
}

// Counts the saved records, so a toy that is still falling is included: buy() adds its record at
// once. Empty slots and names the catalogue does not know cost nothing. With 500 XP and toys at
// 120 and 80, 300 coins are left.
int64_t RoomPage::coinsLeft() {
    int64_t spent = 0;
    for (const auto& t : character.toys)
        if (t)
            if (const ToyInfo* info = consts.toy(t->name)) spent += info->cost;
    return character.totalxp - spent;
}

void RoomPage::create(const pf::SceneParams&) {
    // Pending timers and tweens carry callbacks that change the fields reset below, so they are
    // stopped first.
    utils::stopTransitionsAndTimers(this);
    busy = false;
    hudOpen = false;
    shelfMoving = false;
    inTutorialMode = false;
    toys.clear();
    toyGrps.clear();
    // fall() makes a floor just when this is null, and the floor belongs to the dropLayer created
    // further down.
    m_floor.reset();
    m_falling.reset();

    pf::PhysicsDef world;
    world.unitsPerMetre = 60;
    world.gravity = {0, 50};
    // Must run before buildHud(), which hangs the cards as bodies and pivots in this world.
    physics.start(world);

    pf::Group& v = view();
    utils::createBG(&v);
    auto room = assetLoader.NewImage("room");
    v.insert(room);
    room->x = pf::kContentWidth / 2;
    room->y = pf::kContentHeight / 2;

    // The order of insertion is the order of drawing: the toys stand in front of the room picture
    // but behind the curtains and the overlay.
    toysLayer = pf::newGroup(&v);
    toysLayer->name = "toys";
    placeToys();

    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    leftCurtain = assetLoader.NewImage("curtainLeft");
    v.insert(leftCurtain);
    // Each curtain is anchored on its outer edge, so it is shut when its x is the scene's edge,
    // and slideCurtains() opens it by one curtain width outwards.
    leftCurtain->anchorX = leftCurtain->anchorY = 0;
    leftCurtain->x = sceneX;
    leftCurtain->y = sceneY;
    rightCurtain = assetLoader.NewImage("curtainRight");
    v.insert(rightCurtain);
    rightCurtain->anchorX = 1;
    rightCurtain->anchorY = 0;
    rightCurtain->x = float(AppState.maxContentX);
    rightCurtain->y = sceneY;
    curtainsOpen = false;

    buildHud();
    tutorialLayer = pf::newGroup(&v);
    tutorialLayer->name = "tutorial";
    // A toy dropping from its card is drawn above everything until it lands.
    dropLayer = pf::newGroup(&v);
    dropLayer->name = "drop";

    m_wheel = pf::rt().addWheelListener([this](const pf::WheelEvent& e) { return onWheel(e); });
    // Only a falling toy is watched; a still room lets the frames stop.
    m_frame = pf::rt().addFrameListener([this](double) { watchFall(); }, [this] { return !m_falling.expired(); });

    // With the tutorial the curtains stay shut here; the awaited press of the tab opens them in
    // onBookmark(). This comes last because the tutorial works on a page that is already built.
    if (!AppState.roomTutorialViewed) {
        tutorial = std::make_unique<RoomTutorial>(*this);
        tutorial->start();
    } else {
        slideCurtains(true);
    }
}

void RoomPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
    after(kMusicDelayMs, [] { music.playRoomBackground(); });
}

void RoomPage::exit() {
    // Leaving (the device's back key) while a toy falls: it is kept where it was going to land.
    if (auto falling = m_falling.lock()) {
        falling->image->y = m_restY;
        saveToy(*falling);
    }
    if (m_wheel) pf::rt().removeWheelListener(m_wheel);
    if (m_frame) pf::rt().removeFrameListener(m_frame);
    // Tells the destructor that there is nothing left to remove.
    m_wheel = m_frame = 0;
    GameScene::exit();
    physics.stop();
    toyPhysics.stop();
}

void RoomPage::placeToys() {
    int64_t spent = 0;
    for (size_t i = 0; i < character.toys.size(); ++i) {
        const auto& rec = character.toys[i];
        if (!rec) continue;
        const ToyInfo* info = consts.toy(rec->name);
        if (!info) continue;
        auto toy = makeToy(*info, rec->name, float(rec->x), float(rec->y), float(rec->scale));
        // The id comes from the slot, not from the count of toys shown, because saveToy() writes
        // back by it. Records of a toy, an empty slot and a toy give ids 1 and 3.
        toy->id = int(i) + 1;
        toysLayer->insert(toy->image);
        listen(toy);
        toys.push_back(toy);
        spent += info->cost;
    }
    availableCoins = character.totalxp - spent;
    // More toys than the XP total pays for (the total was reset): the room starts empty again.
    if (availableCoins < 0) {
        for (auto& t : toys) t->image->removeSelf();
        toys.clear();
        character.clearToys();
        availableCoins = character.totalxp;
    }
}

void RoomPage::buildHud() {
    pf::Group& v = view();
    roomHud = pf::newGroup(&v);
    roomHud->name = "roomHud";
    roomHud->x = visibleWidth();

    buildShelf();
    buildCoinPanel();

    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    backButton = ui::newImageButton("back", [this] { onBack(); });
    roomHud->insert(backButton);
    // Takes the overlay's parked shift off again. With sceneX 0, a visible width of 1000 and a
    // button 60 wide, x is -958: 42 on screen while the overlay is parked, and out of sight on the
    // left once it is open.
    backButton->x = sceneX - visibleWidth() + 12 + backButton->width() / 2;
    backButton->y = sceneY + 12 + backButton->height() / 2;

    bookmark = assetLoader.NewImage("bookmark", 1, 0.8f);
    roomHud->insert(bookmark);
    bookmark->name = "bookmark";
    bookmark->y = pf::kContentHeight / 2;
    placeBookmark();
    bookmark->setTouchListener([this](const pf::TouchEvent& e) {
        if (e.phase == pf::TouchPhase::Began) {
            pf::rt().setFocus(bookmark.get(), e.id);
            return true;
        }
        // A tap counts when the press began on the tab, which gave it this finger's focus, and the
        // finger lifts inside its bounds; sliding off before lifting cancels it.
        if (e.phase == pf::TouchPhase::Ended && pf::rt().focus(e.id) == bookmark.get() &&
            bookmark->contentBounds().contains(e.x, e.y))
            onBookmark();
        return true;
    });
    ui::makeFocusable(bookmark);
}

// 80 % of the tab shows at the edge it sits on: the right edge while the overlay is closed,
// the left edge (mirrored) while it is open.
void RoomPage::placeBookmark() {
    const float w = bookmark->width();
    // The distance of the tab's centre from the edge. A tab 100 wide gets 30, so it reaches from
    // 20 beyond the edge to 80 inside it.
    const float offset = w * (kTabShowing - 0.5f);
    if (hudOpen) {
        bookmark->xScale = -1;
        bookmark->x = float(AppState.sceneX) + offset;
    } else {
        bookmark->xScale = 1;
        bookmark->x = float(AppState.maxContentX) - offset - visibleWidth();
    }
}

void RoomPage::buildCoinPanel() {
    const float cx = float(AppState.maxContentX) - 24 - kPanelW / 2;
    const float cy = float(AppState.maxContentY) - 24 - kPanelH / 2;
    coinPanel = assetLoader.NewImageRect("popup3", 1, kPanelW, kPanelH);
    roomHud->insert(coinPanel);
    coinPanel->name = "coinPanel";
    coinPanel->x = cx;
    coinPanel->y = cy;

    pf::TextDef t;
    t.text = i10l.getString("spendTitle");
    t.font = consts.fontName;
    t.fontSize = 24;
    t.color = colour(consts.headerColor);
    t.align = pf::TextAlign::Center;
    t.parent = roomHud.get();
    auto title = pf::newText(t);
    title->name = "spendTitle";
    title->x = cx;
    title->y = cy - 88;
    // The panel's frame takes the outer units of its width: the title keeps within the coin
    // box below it rather than run onto the frame.
    if (title->width() > kCoinBoxW) title->setFontSize(24 * kCoinBoxW / title->width());

    // The light number sits in a dark text box, as the other coin counters do.
    auto box = pf::newRoundedRect(cx, cy - 44, kCoinBoxW, 46, 14, roomHud.get());
    box->name = "coinBox";
    box->setFillColor(colour(consts.headerColor));
    box->alpha = 0.85f;

    // The title's definition is used again, so font, alignment and parent carry over.
    t.text = std::to_string(availableCoins);
    t.fontSize = 36;
    t.color = colour(consts.textBoxTextColor);
    t.embossed = true;
    coinText = pf::newText(t);
    coinText->name = "coins";
    coinText->y = cy - 44;
    coinIcon = assetLoader.NewImage("coin");
    roomHud->insert(coinIcon);
    coinIcon->y = coinText->y;
    showCoins();

    getMoreButton = ui::newDefaultButton("getmore", [this] { onGetMore(); }, 0.6f);
    roomHud->insert(getMoreButton);
    getMoreButton->x = cx;
    getMoreButton->y = cy + 20;
    playButton = ui::newDefaultButton("play", [this] { onPlay(); }, 0.6f);
    roomHud->insert(playButton);
    playButton->x = cx;
    playButton->y = cy + 78;
}

void RoomPage::showCoins() {
    if (!coinText) return;
    coinText->setText(std::to_string(availableCoins));
    // The number and its coin are centred together on the panel.
    const float total = coinText->width() + 6 + coinIcon->width();
    // For a number 60 wide and a coin 40 wide the total is 106. The number's centre lies 23 left
    // of the panel's centre and the coin's 33 right of it, so the pair spans 53 either way.
    coinText->x = coinPanel->x - total / 2 + coinText->width() / 2;
    coinIcon->x = coinText->x + coinText->width() / 2 + 6 + coinIcon->width() / 2;
}

// Coins equal to the price are enough. buy() makes the same comparison again, so a stale button
// cannot overspend.
void RoomPage::updateButtons() {
    for (ToyCard& c : toyGrps)
        if (c.getItButton) c.getItButton->Enable(availableCoins >= c.info->cost);
}

void RoomPage::slideCurtains(bool open) {
    curtainsOpen = open;
    const float sceneX = float(AppState.sceneX), maxX = float(AppState.maxContentX);
    pf::TweenDef l;
    l.time = kSlideMs;
    l.x = open ? sceneX - leftCurtain->width() : sceneX;
    animate(leftCurtain, l);
    pf::TweenDef r;
    r.time = kSlideMs;
    r.x = open ? maxX + rightCurtain->width() : maxX;
    animate(rightCurtain, r);
}

void RoomPage::onBookmark() {
    if (busy) return;
    // In the tutorial the tab answers just while the tutorial waits for it.
    if (inTutorialMode && !(tutorial && tutorial->waitingForTab)) return;
    busy = true;
    const bool opening = !hudOpen;
    pf::TweenDef d;
    d.time = kSlideMs;
    d.x = opening ? 0.f : visibleWidth();
    d.onComplete = [this, opening] {
        // Set before placeBookmark(), which picks the tab's edge from it. Both wait for the end of
        // the slide, as does the release of busy.
        hudOpen = opening;
        placeBookmark();
        busy = false;
    };
    animate(roomHud, d);
    if (inTutorialMode) slideCurtains(true);
    // The shelf goes back to its first card whether the overlay opens or closes. The impulse of
    // 100 sets the cards swinging, and the end of the move reaches the tutorial's runPending()
    // through shelfStopped().
    moveShelfTo(shelfStart, 0, "conveyor", 100);
    if (tutorial && tutorial->waitingForTab) {
        tutorial->waitingForTab = false;
        tutorial->clearHint();
    }
}

void RoomPage::onGetMore() {
    if (inTutorialMode || busy) return;
    after(kSceneChangeDelayMs, [this] { openShop(); });
}

void RoomPage::openShop() {
    StoreViewParams p;
    // The store may answer after the room has gone: only a living room updates its coins.
    p.onSuccessCB = [this, alive = alive()](std::optional<int>) {
        if (alive) storeSucceeded();
    };
    p.onFailCB = [](std::optional<int>) {};
    gameStoreView::open(std::move(p));
}

// Reads character.totalxp, so the total must already be raised when this runs. The count comes
// first because the text and the buttons are both set from it.
void RoomPage::storeSucceeded() {
    availableCoins = coinsLeft();
    showCoins();
    updateButtons();
    music.playEventSound("treasure");
}

// Nothing here clears busy again, so no second departure or purchase can start while the curtains
// close. The scene changes after 900 + 10 ms; going back shows the loading sign at once, going to
// play shows it when the curtains have shut.
void RoomPage::leave(bool toPlay) {
    busy = true;
    if (!toPlay) {
        utils::showLoading(&view());
        if (tutorial) {
            tutorial->clearHint();
            tutorial->stop();
        }
    }
    slideCurtains(false);
    after(kSlideMs, [this, toPlay] {
        if (toPlay) utils::showLoading(&view());
        after(kSceneChangeDelayMs, [toPlay] {
            if (toPlay)
                pf::rt().scenes().gotoScene(consts.sizeSelectScreenName);
            else
                gotoMainScreen();
        });
    });
}

void RoomPage::onPlay() {
    if (inTutorialMode || busy) return;
    leave(true);
}

void RoomPage::onBack() {
    if (busy) return;
    // Back still works in the tutorial through step 2 and is refused from step 3 on, while
    // onPlay() and onGetMore() are refused for the whole tutorial.
    if (inTutorialMode && tutorial && tutorial->step >= 3) return;
    leave(false);
}

RoomToyPtr RoomPage::toyById(int id) const {
    for (const auto& t : toys)
        if (t->id == id) return t;
    return nullptr;
}

// The pointer leads into toyGrps and is good until that vector grows or is cleared, which is why
// the card buttons keep the key and look the card up when pressed. An unknown key gives null.
ToyCard* RoomPage::card(const std::string& key) {
    for (ToyCard& c : toyGrps)
        if (c.info->key == key) return &c;
    return nullptr;
}

// Needs a page that create() has built, since the buttons and the tab are read without a check.
// Positions are in content coordinates, so they hold whatever the overlay's shift; shelfOffset is
// 0 at the first card and negative further along.
std::optional<pf::Json> RoomPage::dumpState() const {
    pf::Json j;
    j["availableCoins"] = availableCoins;
    j["busy"] = busy;
    j["inTutorialMode"] = inTutorialMode;
    j["hudOpen"] = hudOpen;
    j["curtainsOpen"] = curtainsOpen;
    j["overlayShowing"] = overlayShowing;
    j["shelfOffset"] = shelf ? shelf->x - shelfStart : 0.f;
    j["shelfMoving"] = shelfMoving;
    pf::Json ts = pf::Json::array();
    for (const auto& t : toys) {
        const pf::Vec2 c = t->image->localToContent({0, 0});
        ts.push_back({{"id", t->id},
                      {"name", t->name},
                      {"x", c.x},
                      {"y", c.y},
                      {"scale", t->image->xScale},
                      {"atRest", !t->dropping && !t->hopping && !t->dragging},
                      {"editing", t->editing}});
    }
    j["toys"] = ts;
    pf::Json cards = pf::Json::array();
    for (const ToyCard& c : toyGrps) {
        const pf::Bounds b = c.getItButton->contentBounds();
        cards.push_back({{"name", c.info->key},
                         {"cost", c.info->cost},
                         {"enabled", c.getItButton->isEnabled()},
                         {"rotation", c.group->rotation},
                         {"getIt", {{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}}}});
    }
    j["cards"] = cards;
    auto centre = [](const pf::DisplayPtr& o) {
        const pf::Bounds b = o->contentBounds();
        return pf::Json{{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}};
    };
    j["bookmark"] = centre(bookmark);
    j["back"] = centre(backButton);
    j["getmore"] = centre(getMoreButton);
    j["play"] = centre(playButton);
    j["tutorial"] = tutorial ? tutorial->dumpState() : pf::Json();
    return j;
}

void registerRoomPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.roomPageScreenName, [] { return std::make_unique<RoomPage>(); });
}
