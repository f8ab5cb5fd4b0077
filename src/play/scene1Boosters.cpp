// The booster buttons' actions and the limit offers. Everything bought goes through gameStore,
// which grants and saves before it calls back; the scene then spends, arms or adds what was
// bought. The store may answer after the player has left the level, so every answer first
// makes sure this scene is still the current one.
#include "play/scene1Boosters.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "platform/Analytics.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "play/hud.h"
#include "play/scene1.h"
#include "state/user.h"
#include "ui/sceneFlow.h"
#include "ui/ui.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace scene1Boosters {

namespace {

struct OfferTexts {
    const char* title;
    const char* text;
    const char* icon;
};

OfferTexts textsOf(Offer offer) {
    switch (offer) {
        case Offer::RemoveCandy: return {"buyRemoveBallTitle", "buyRemoveBallText", "smash"};
        case Offer::AddCandy: return {"buyBallsTitle", "buyBallsText", "moreballs"};
        case Offer::MoreTime: return {"buyTimeTitle", "buyTimeText", "timeIcon"};
        case Offer::MoreMoves: return {"buyStepsTitle", "buyStepsText", "stepIcon"};
    }
    return {"", "", ""};
}

}  // namespace

pf::GroupPtr openOffer(Offer offer, std::function<void()> onOk, std::function<void()> onCancel) {
    const OfferTexts t = textsOf(offer);
    BoxDef d;
    d.title = i10l.getString(t.title);
    d.text = i10l.getString(t.text);
    d.showButton = true;
    d.okText = "buyOKText";
    d.cancelText = "buyCancelText";
    d.okImage = t.icon;
    d.onok = [onOk](const pf::TouchEvent&) {
        if (onOk) onOk();
    };
    d.oncancel = [onCancel](const pf::TouchEvent&) {
        if (onCancel) onCancel();
    };
    d.x = pf::kContentWidth / 2;
    d.y = pf::kContentHeight / 2;
    pf::services().analytics().logEvent(consts.analyticsEvents.purchaseLoad);
    return utils::purchasePopup(d);
}

std::vector<int> pickPopupKinds(pf::Random& rng, int kinds) {
    std::vector<int> pool;
    for (int k = 1; k <= kinds; ++k) pool.push_back(k);
    const int n = std::min(kMaxKinds, kinds);
    // A partial shuffle: the first n of the pool, each drawn from what is left.
    for (int i = 0; i < n; ++i) {
        const int j = rng.range(i, kinds - 1);
        std::swap(pool[size_t(i)], pool[size_t(j)]);
    }
    pool.resize(size_t(std::max(0, n)));
    return pool;
}

float popupCandyX(int i, int k) {
    return -kPopupWidth / 2 + float(i) * kPopupWidth / float(k + 1);
}

}  // namespace scene1Boosters

namespace {

using scene1Boosters::Offer;

constexpr double kOfferTimeDelay = 200;
constexpr double kPopupFadeTime = 500;
constexpr float kCloseButtonScale = 0.6f;
constexpr float kCloseButtonInset = 12;
constexpr float kTitleTop = 20;
constexpr float kTitleSize = 40;

// Runs `fn` on the scene only while it is still the current one. The scene is reached again
// through AppState rather than kept: once left it may be freed, or rebuilt at the same address.
template <class... Args>
std::function<void(Args...)> whileCurrent(Scene1& scene, std::function<void(Scene1&, Args...)> fn) {
    std::weak_ptr<pf::Group> view = scene.viewPtr();
    return [view, fn](Args... args) {
        auto live = view.lock();
        pf::Scene* current = AppState.currentScene.get();
        if (!live || !current || current->viewPtr() != live) return;
        if (auto* s = dynamic_cast<Scene1*>(current)) fn(*s, args...);
    };
}

using Answer = std::function<void(Scene1&, std::optional<int>)>;

GameStore::Callback answer(Scene1& scene, Answer fn) {
    return whileCurrent<std::optional<int>>(scene, std::move(fn));
}

std::function<void()> action(Scene1& scene, std::function<void(Scene1&)> fn) {
    return whileCurrent<>(scene, std::move(fn));
}

void addMoves(Scene1& s, std::optional<int> v) {
    const int n = v.value_or(0);
    s.model->addSteps(n);
    s.data.stepsLimit = s.data.stepsLimit.value_or(0) + n;
    if (AppState.hud) AppState.hud->SetLevelSteps(n, *s.data.stepsLimit);
}

bool limitReached(const Scene1& s) {
    if (s.steps() && *s.steps() <= 0) return true;
    return s.data.maxTimeLimit && AppState.hud && AppState.hud->GetTime() <= 0;
}

void addTime(Scene1& s, std::optional<int> v) {
    s.timeBought += v.value_or(0);
    if (AppState.hud) AppState.hud->UpdateTimerDuration(v.value_or(0));
}

void offerMore(Scene1& scene, Offer offer, const std::string& product, Answer grant);

// The offer of whichever limit stands at 0 (moves first): both limits run out on a level with
// both, in either order, and play may only go on once both are above 0 again.
void offerReachedLimit(Scene1& s) {
    if (s.steps() && *s.steps() <= 0) offerMore(s, Offer::MoreMoves, "puzmoreactions", addMoves);
    else offerMore(s, Offer::MoreTime, "puzmoretime", addTime);
}

// Buys more moves or time: a purchase that goes through adds it, one that fails also ends the
// level when `failEndsLevel` (the limit has already run out).
void buyMore(Scene1& scene, const std::string& product, Answer grant, bool failEndsLevel) {
    gameStore.purchase(product, answer(scene, [grant](Scene1& s, std::optional<int> v) {
                           grant(s, v);
                           if (s.levelEnded() || !limitReached(s)) {
                               s.setPopupLive(false);
                               return;
                           }
                           // Still paused: the other limit's offer follows at once.
                           s.popupLive = false;
                           offerReachedLimit(s);
                       }),
                       answer(scene, [failEndsLevel](Scene1& s, std::optional<int>) {
                           s.setPopupLive(false);
                           if (failEndsLevel) s.finishLevel();
                       }));
}

// The offer once a limit has run out: buying goes on with the level, refusing ends it.
void offerMore(Scene1& scene, Offer offer, const std::string& product, Answer grant) {
    if (scene.popupLive || scene.levelEnded()) return;
    scene.limitOffer = scene1Boosters::openOffer(
        offer, action(scene, [product, grant](Scene1& s) { buyMore(s, product, grant, true); }),
        action(scene, [](Scene1& s) {
            s.setPopupLive(false);
            s.finishLevel();
        }));
    scene.setPopupLive(true);
}

// The add-candy popup's panel and title over a blocker that keeps touches off the board.
pf::GroupPtr newAddCandyFrame() {
    using namespace scene1Boosters;
    auto popup = pf::newGroup();
    popup->name = "addBallPopup";
    popup->x = pf::kContentWidth / 2;
    popup->y = pf::kContentHeight / 2;

    auto blocker = pf::newRect(0, 0, float(AppState.screenW), float(AppState.screenH), popup.get());
    blocker->isVisible = false;
    blocker->isHitTestable = true;
    blocker->setTouchListener([](const pf::TouchEvent&) { return true; });

    auto picture = assetLoader.NewImageRect("popup", 1, kPopupWidth, kPopupHeight);
    popup->insert(picture);

    pf::TextDef td;
    td.text = i10l.getString("addBallPopupTitle");
    td.font = consts.fontName;
    td.fontSize = kTitleSize;
    const Rgba& c = consts.titleColor;
    td.color = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    td.embossed = true;
    td.parent = popup.get();
    auto title = pf::newText(td);
    title->anchorY = 0;
    title->y = -kPopupHeight / 2 + kTitleTop;
    return popup;
}

// Closing fades the popup out first; a popup opened again meanwhile is not the one taken down.
void addAddCandyClose(Scene1& scene, const pf::GroupPtr& popup, const std::shared_ptr<bool>& settled) {
    using namespace scene1Boosters;
    std::weak_ptr<pf::Group> weakPopup = popup;
    auto close = ui::newRoundImageButton(
        "erase", action(scene, [settled, weakPopup](Scene1& s) {
            if (*settled) return;
            *settled = true;
            pf::TweenDef fade;
            fade.time = kPopupFadeTime;
            fade.alpha = 0;
            fade.onComplete = action(s, [weakPopup](Scene1& s2) {
                if (s2.addBallPopupGrp && s2.addBallPopupGrp == weakPopup.lock()) s2.closeAddCandyPopup();
            });
            if (auto p = weakPopup.lock()) s.animate(p, fade);
        }),
        kCloseButtonScale);
    popup->insert(close);
    close->x = -kPopupWidth / 2 + kCloseButtonInset;
    close->y = -kPopupHeight / 2 + kCloseButtonInset;
}

// A candy is chosen by a release on it after a press that began on it.
pf::DisplayObject::TouchListener candyTouch(pf::DisplayObject* raw, std::shared_ptr<bool> settled,
                                            std::function<void()> choose) {
    return [raw, settled, choose](const pf::TouchEvent& e) {
        if (*settled) return true;
        pf::Runtime& rt = pf::rt();
        switch (e.phase) {
            case pf::TouchPhase::Began:
                music.playEventSound("buttonSelect");
                rt.setFocus(raw, e.id);
                return true;
            case pf::TouchPhase::Moved:
                return true;
            case pf::TouchPhase::Ended:
                if (rt.focus(e.id) != raw) return true;
                rt.setFocus(nullptr, e.id);
                if (raw->hitTest({e.x, e.y})) choose();
                return true;
            case pf::TouchPhase::Cancelled:
                if (rt.focus(e.id) == raw) rt.setFocus(nullptr, e.id);
                return true;
        }
        return true;
    };
}

void addCandyChoices(Scene1& scene, pf::Group& popup, const std::shared_ptr<bool>& settled, int kinds,
                     int refillKind) {
    using namespace scene1Boosters;
    const std::vector<int> shown = pickPopupKinds(pf::random(), kinds);
    const int k = int(shown.size());
    for (int i = 1; i <= k; ++i) {
        const int kind = shown[size_t(i - 1)];
        auto candy = lineDrawer::candyImage(kind);
        if (!candy) continue;
        popup.insert(candy);
        candy->name = "candy" + std::to_string(kind);
        candy->x = popupCandyX(i, k);
        candy->y = kCandyY;
        candy->xScale = candy->yScale = kCandyScale;
        candy->isHitTestable = true;
        auto choose = action(scene, [settled, kind, refillKind](Scene1& s) {
            if (*settled) return;
            *settled = true;
            s.addChosenCandy(kind, refillKind);
        });
        candy->setTouchListener(candyTouch(candy.get(), settled, std::move(choose)));
        ui::makeFocusable(candy);
    }
}

}  // namespace

void Scene1::closeLimitOffer() {
    if (auto box = limitOffer.lock()) {
        box->removeSelf();
        // The box is gone without an answer: nothing was bought, and play stays paused.
        popupLive = false;
    }
    limitOffer.reset();
    timeOfferWaiting = false;
}

void Scene1::setPopupLive(bool flag) {
    if (popupLive == flag) return;
    popupLive = flag;
    GamePause(flag);
}

void Scene1::armRemoveCandy() {
    removeBallAction = true;
    user.updateRemoveBalls(-1);
    if (removeBallsNumText) removeBallsNumText->setText(std::to_string(user.RemoveBallsNum()));
}

void Scene1::onBoosterButton(Booster which) {
    // One offer, popup or purchase at a time: a second one would leave the first unsettled.
    // Once a limit is reached its offer is on the way; a purchase started meanwhile would
    // keep that offer away, and a failed one would leave the level running on 0.
    if (levelEnded() || popupLive || limitReached(*this)) return;
    switch (which) {
        case Booster::RemoveCandy:
            if (user.RemoveBallsNum() > 0) {
                armRemoveCandy();
                return;
            }
            scene1Boosters::openOffer(
                Offer::RemoveCandy, action(*this, [](Scene1& s) {
                    gameStore.purchase(
                        "puzremoveball", answer(s, [](Scene1& s2, std::optional<int>) {
                            s2.setPopupLive(false);
                            if (s2.removeBallsNumText)
                                s2.removeBallsNumText->setText(std::to_string(user.RemoveBallsNum()));
                            s2.armRemoveCandy();
                        }),
                        answer(s, [](Scene1& s2, std::optional<int>) { s2.setPopupLive(false); }));
                }),
                action(*this, [](Scene1& s) { s.setPopupLive(false); }));
            setPopupLive(true);
            return;
        case Booster::AddCandy:
            if (user.AddBallsNum() > 0) {
                showAddCandyPopup();
                return;
            }
            scene1Boosters::openOffer(
                Offer::AddCandy, action(*this, [](Scene1& s) {
                    gameStore.purchase(
                        "puzmoreballs", answer(s, [](Scene1& s2, std::optional<int>) { s2.showAddCandyPopup(); }),
                        answer(s, [](Scene1& s2, std::optional<int>) { s2.setPopupLive(false); }));
                }),
                action(*this, [](Scene1& s) { s.setPopupLive(false); }));
            setPopupLive(true);
            return;
        case Booster::MoreTime:
            // The store shows its own confirmation; the game adds none.
            setPopupLive(true);
            buyMore(*this, "puzmoretime", addTime, false);
            return;
        case Booster::MoreMoves:
            setPopupLive(true);
            buyMore(*this, "puzmoreactions", addMoves, false);
            return;
    }
}

bool Scene1::removeCandyAction(CellView& cell) {
    if (!cell.point) return false;
    removeBallAction = false;
    model->clearGroups();
    removePoints({posOf(cell)}, [this] { finishStep(StepType::Remove); });
    return true;
}

void Scene1::showAddCandyPopup() {
    auto popup = newAddCandyFrame();
    const int kinds = int(data.resList.size());
    const int refillKind = pf::random().upTo(kinds);
    // Shared by the popup's touch handlers: once a candy is chosen or the popup is closing,
    // nothing in it answers any more.
    auto settled = std::make_shared<bool>(false);
    addAddCandyClose(*this, popup, settled);
    addCandyChoices(*this, *popup, settled, kinds, refillKind);

    if (addBallPopupGrp) closeAddCandyPopup();
    // On the stage, where the header is: the popup's corner reaches over the header on small
    // screens. The scene takes it down when it is left.
    addBallPopupGrp = popup;
    setPopupLive(true);
}

void Scene1::closeAddCandyPopup() {
    if (addBallPopupGrp) addBallPopupGrp->removeSelf();
    addBallPopupGrp.reset();
    setPopupLive(false);
}

void Scene1::addChosenCandy(int kind, int refillKind) {
    user.updateAddBalls(-1);
    if (addBallsNumText) addBallsNumText->setText(std::to_string(user.AddBallsNum()));
    model->addQueueCandy(kind, refillKind);
    queueSize += 1;
    if (queueNumText) queueNumText->setText(std::to_string(queueNum()));

    CellRecord rec;
    rec.id = kind;
    rec.type = Consts::CellType::Point;
    rec.index = queueSize;
    rec.col = rec.row = 0;
    rec.inQ = true;
    rec.x = qx;
    rec.y = hudBaseY + maxCellWidth * (float(queueSize) - 0.5f);
    auto handler = [this](CellView& cell, const pf::TouchEvent& e) { return onCellTouch(cell, e); };
    CellViewPtr slot = lineDrawer::addCell(rec, layer("queue"), layer("queueBG"), *this, handler);
    lineDrawer::drawQueuePoint(*slot, *this, layer("queue"));

    if (!addBallPopupGrp) return;
    std::weak_ptr<pf::Group> weakPopup = addBallPopupGrp;
    pf::TweenDef fade;
    fade.time = kPopupFadeTime;
    fade.alpha = 0;
    fade.onComplete = action(*this, [weakPopup](Scene1& s) {
        if (s.addBallPopupGrp && s.addBallPopupGrp == weakPopup.lock()) s.closeAddCandyPopup();
    });
    animate(addBallPopupGrp, fade);
}

void Scene1::offerMoreMoves() {
    offerMore(*this, Offer::MoreMoves, "puzmoreactions", addMoves);
}

void Scene1::offerMoreTime() {
    // The removals of the move under way may still win the level: the offer waits for them.
    if (actionRunning) {
        timeOfferWaiting = true;
        return;
    }
    offerMore(*this, Offer::MoreTime, "puzmoretime", addTime);
}

void Scene1::timerEnd() {
    GamePause(true);
    if (!levelCleared()) after(kOfferTimeDelay, [this] { offerMoreTime(); });
}
