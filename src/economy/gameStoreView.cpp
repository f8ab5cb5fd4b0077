/*
 * Builds the shop overlay, turns taps on its rows into purchases and dims the rows until an answer
 * arrives. open() hands the opener's callbacks to the scene manager, and create() picks them up
 * and lays out the page. A tap runs from onTouch() to buy(), which gives gameStore callbacks that
 * hold a copy of the opener's and no pointer to the shop. answered() then releases whichever shop
 * is open at that moment. busy and m_closing together keep buy() from starting a second purchase
 * or one during the closing effect.
 */
#include "economy/gameStoreView.h"

#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "play/hud.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr float kCloseInset = 5;
// Positions inside a row are relative to the group's centre, so the bar runs from -320 to 320.
constexpr float kBarWidth = 640, kBarHeight = 64;
constexpr float kPlateScale = 0.65f, kIconScale = 0.85f, kPlateOverlap = 5;
constexpr float kTitleLeft = 24, kPriceFromRight = 100, kTitleGap = 16;
constexpr float kRowFontSize = 40;
constexpr float kWaitingAlpha = 0.6f;
// The heading's text-box colour.
constexpr pf::Color kHeadingColour{1, 0.902f, 0.588f, 1};

pf::Color rgba(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

pf::Color tint(const Rgb& c) {
    return {float(c[0]), float(c[1]), float(c[2]), 1};
}

std::shared_ptr<pf::Text> embossed(const std::string& text, const std::string& font, float size, pf::Color colour,
                                   pf::Group* parent) {
    pf::TextDef d;
    d.text = text;
    d.font = font;
    d.fontSize = size;
    d.color = colour;
    d.embossed = true;
    d.parent = parent;
    return pf::newText(d);
}

}  // namespace

namespace gameStoreView {

// Gives false without a runtime or before registerGameStoreView() has run. The parameters travel
// as a std::any, so create() has to cast them back to exactly StoreViewParams.
bool open(StoreViewParams params) {
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt || !rt->scenes().isRegistered(consts.gameStoreView)) return false;
    pf::OverlayOptions o;
    o.effect = pf::SceneEffect::ZoomOutInFade;
    o.time = GameStoreView::kEffectMs;
    o.isModal = true;
    o.params = std::move(params);
    return rt->scenes().showOverlay(consts.gameStoreView, std::move(o));
}

}  // namespace gameStoreView

// Each key has to be in gameStore's table, or its row shows no price and buying it fails. The
// layout in create() suits five rows: a sixth would be centred 6.75 steps down, with a step just
// over a seventh of the height.
const std::vector<GameStoreView::Item>& GameStoreView::items() {
    static const std::vector<Item> kItems = {
        {"coin1", "coinIcons", 1},   {"coin2", "coinIcons", 2}, {"coin3", "coinIcons", 3},
        {"puzmoreballs", "moreballs", 1}, {"puzremoveball", "smash", 1},
    };
    return kItems;
}

void GameStoreView::create(const pf::SceneParams& params) {
    utils::stopTransitionsAndTimers(this);
    busy = false;
    m_closing = false;
    rows.clear();
    // Parameters of another type leave m_params as it was, which in a new shop means empty
    // callbacks.
    if (const auto* p = std::any_cast<StoreViewParams>(&params)) m_params = *p;

    pf::Group& v = view();
    utils::createBG(&v, true);
    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    const float visibleW = float(AppState.maxContentX - AppState.sceneX);
    const float visibleH = float(AppState.maxContentY - AppState.sceneY);

    // Below the rows and the close button: it takes the touches that miss a row, so a swipe
    // anywhere is seen (one page: there is nowhere to swipe to).
    auto area = pf::newRect(sceneX + visibleW / 2, sceneY + visibleH / 2, visibleW, visibleH, &v);
    area->isVisible = false;
    area->isHitTestable = true;
    area->name = "touchArea";
    area->setTouchListener([this, a = area.get()](const pf::TouchEvent& e) { return onTouch(*a, e, -1); });
    touchArea = area;

    // With a visible height of 960 the step is about 139, which puts the heading about 104 below
    // the top and the fifth row about 800.
    const float step = visibleH / 7 + 2;
    heading = embossed("Store", consts.gameFontName, float(consts.titleFontSize), kHeadingColour, &v);
    heading->x = pf::kContentWidth / 2;
    heading->y = sceneY + step * 0.75f;
    for (size_t i = 0; i < items().size(); ++i)
        rows.push_back(buildRow(int(i), items()[i], heading->y + step * float(i + 1)));

    closeButton = ui::newImageButton("erase", [this] { close(); });
    v.insert(closeButton);
    closeButton->x = sceneX + kCloseInset + closeButton->width() / 2;
    closeButton->y = sceneY + kCloseInset + closeButton->height() / 2;

    if (AppState.hud) AppState.hud->Show(false);
}

GameStoreView::Row GameStoreView::buildRow(int index, const Item& item, float y) {
    Row row;
    row.key = item.key;
    const auto it = gameStore.inAppProducts.find(row.key);
    // A key missing from the table still gets a row, with the plain string as its title and an
    // empty price.
    const InAppProduct* product = it == gameStore.inAppProducts.end() ? nullptr : &it->second;
    row.title = product && product->value ? i10l.format(row.key, {*product->value}) : i10l.getString(row.key);
    row.price = product ? product->localizedPrice : std::string();

    row.group = pf::newGroup(&view());
    row.group->name = row.key;
    row.group->x = pf::kContentWidth / 2;
    row.group->y = y;
    const pf::Color colour = tint(consts.bgColor(index + 1));

    row.bar = assetLoader.NewImageRect("menuButton", 1, kBarWidth, kBarHeight);
    row.group->insert(row.bar);
    row.bar->setFillColor(colour);
    row.bar->name = "bar";

    auto plate = assetLoader.NewImage("rectButton3", 1, kPlateScale);
    row.group->insert(plate);
    plate->setFillColor(colour);
    // The plate sits at the bar's left end, overlapping it a little, as on the pack rows.
    plate->x = -kBarWidth / 2 - plate->width() / 2 + kPlateOverlap;
    auto icon = assetLoader.NewImage(item.icon, item.frame, kIconScale);
    row.group->insert(icon);
    icon->x = plate->x;

    const pf::Color text = rgba(consts.titleColor);
    auto price = embossed(row.price, consts.gameFontName, kRowFontSize, text, row.group.get());
    price->name = "price";
    price->x = kBarWidth / 2 - kPriceFromRight;
    // A long title ("3 Remove Candy Boosters") would run under the price: it takes a smaller
    // size rather than overlap.
    const float titleLeft = -kBarWidth / 2 + kTitleLeft;
    // The title gets what the price leaves: 220 minus half the price's width, minus 16, plus 296.
    // A price 100 wide leaves 450, and a title 600 wide at size 40 is then made again at floor(40
    // * 450 / 600) = 30.
    const float room = price->x - price->width() / 2 - kTitleGap - titleLeft;
    auto title = embossed(row.title, consts.gameFontName, kRowFontSize, text, row.group.get());
    if (title->width() > room) {
        title->removeSelf();
        title = embossed(row.title, consts.gameFontName, std::floor(kRowFontSize * room / title->width()), text,
                         row.group.get());
    }
    title->name = "title";
    title->x = titleLeft + title->width() / 2;

    pf::DisplayObject* target = row.group.get();
    row.group->setTouchListener([this, target, index](const pf::TouchEvent& e) { return onTouch(*target, e, index); });
    ui::makeFocusable(row.group);
    return row;
}

// row is an index into rows, or -1 for the area behind them, which never buys.
bool GameStoreView::onTouch(pf::DisplayObject& target, const pf::TouchEvent& e, int row) {
    pf::Runtime& rt = pf::rt();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(&target, e.id);
        return true;
    }
    if (e.phase == pf::TouchPhase::Moved) return true;
    // The end of a touch counts only for the object that took the focus when it began, so a finger
    // sliding in from elsewhere does nothing.
    if (rt.focus(e.id) != &target) return false;
    rt.setFocus(nullptr, e.id);
    // A swipe has no other page to go to on a single page; only a tap buys.
    if (std::abs(e.x - e.xStart) >= float(consts.swipeThresh)) return true;
    if (row >= 0) buy(row);
    return true;
}

void GameStoreView::setBusy(bool value) {
    busy = value;
    // While a purchase is out the rows look as disabled buttons do.
    for (Row& r : rows) r.group->alpha = busy ? kWaitingAlpha : 1;
}

void GameStoreView::buy(int index) {
    if (busy || m_closing || index < 0 || index >= int(rows.size())) return;
    // Set before purchase(), which can fail at once and call the failure callback before it
    // returns. Setting it afterwards would leave the shop waiting for an answer already given.
    setBusy(true);
    music.playEventSound("buttonSelect");
    // A copy, because the callbacks can outlive this shop and must not reach into it.
    const StoreViewParams opener = m_params;
    gameStore.purchase(
        rows[size_t(index)].key,
        [opener](std::optional<int> value) {
            answered();
            if (opener.onSuccessCB) opener.onSuccessCB(value);
        },
        [opener](std::optional<int> value) {
            answered();
            if (opener.onFailCB) opener.onFailCB(value);
        });
}

void GameStoreView::answered() {
    // The shop that asked may be gone by now (it goes with the scene it covered). Every purchase
    // replaces the store's pending callbacks, so a shop open now and waiting waits for this one.
    pf::Runtime* rt = pf::Runtime::current();
    if (auto* shop = rt ? dynamic_cast<GameStoreView*>(rt->scenes().overlay()) : nullptr) shop->setBusy(false);
}

void GameStoreView::close() {
    if (m_closing) return;
    // Stops a second hide and keeps buy() from starting a purchase while the effect runs; create()
    // lowers it again.
    m_closing = true;
    pf::rt().scenes().hideOverlay(pf::SceneEffect::ZoomInOutFade, kEffectMs);
}

void GameStoreView::exit() {
    GameScene::exit();
    // create() hid the HUD. It comes back only when the current scene is the game screen, so
    // closing the shop over the menu leaves it hidden.
    if (AppState.hud && AppState.currentScene.name() == consts.GameScreenName) AppState.hud->Show(true);
}

// Title and price are the row's own copies, not the table's present text, and enabled is the same
// for all rows because busy blocks them together. x and y are the middle of the row's bounds: 100
// to 740 gives 420.
std::optional<pf::Json> GameStoreView::dumpState() const {
    pf::Json j;
    j["busy"] = busy;
    pf::Json list = pf::Json::array();
    for (const Row& r : rows) {
        const pf::Bounds b = r.group->contentBounds();
        list.push_back({{"product", r.key},
                        {"title", r.title},
                        {"price", r.price},
                        {"enabled", !busy},
                        {"x", (b.xMin + b.xMax) / 2},
                        {"y", (b.yMin + b.yMax) / 2}});
    }
    j["rows"] = list;
    if (closeButton) j["close"] = {{"x", closeButton->x}, {"y", closeButton->y}};
    return j;
}

void registerGameStoreView(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.gameStoreView, [] { return std::make_unique<GameStoreView>(); });
}
