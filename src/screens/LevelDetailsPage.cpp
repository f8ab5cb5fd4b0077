/*
 * Prepares a generated level for play and leads on to the game scene or back to level selection.
 * create loads the level, readies the shared header, and starts timers for the rank bar, panel
 * touches and review request; buildGoals then lists the limits and passes time and steps to the
 * header. Both ways out set the leaving flag first, so whichever starts first wins, and both slide
 * the header away before the scene changes. The levelFlow functions keep no page state and report
 * through callbacks, so other pages can use them.
 */
#include "screens/LevelDetailsPage.h"

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "economy/gameStore.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Services.h"
#include "play/colorBar.h"
#include "play/hud.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr double kSceneChangeDelayMs = 10;
constexpr double kRankBarHideMs = 250;
constexpr float kPanelWidth = 576;
constexpr float kRowLeft = 32, kFirstRowTop = 50, kRowStep = 100;
constexpr float kPopupWidth = 280;

float centreX() { return pf::kContentWidth / 2; }
float centreY() { return pf::kContentHeight / 2; }

void logEvent(const std::string& name) {
    pf::services().analytics().logEvent(name);
}

}  // namespace

namespace levelFlow {

// The success and the failure callback share one copy of done, as it can be moved only once. An
// empty done is allowed.
void purchaseLifeRefill(std::function<void(bool)> done) {
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    gameStore.purchase(
        kLifeRefillProduct, [answer](std::optional<int>) { if (*answer) (*answer)(true); },
        [answer](std::optional<int>) { if (*answer) (*answer)(false); });
}

pf::GroupPtr offerLifeRefill(std::function<void()> answered, std::function<void()> filled) {
    logEvent(consts.analyticsEvents.purchaseLoad);
    BoxDef d;
    d.title = i10l.getString("buyExtendLifeTitle");
    d.text = i10l.getString("buyMoreLifeText");
    d.showButton = true;
    d.okImage = "moreheart";
    d.okText = i10l.getString("buyOKText");
    d.cancelText = i10l.getString("buyCancelText");
    d.x = centreX();
    d.y = centreY();
    d.width = kPopupWidth;
    // The popup is reported as answered before the purchase starts, so the page's flag is cleared
    // even if the purchase fails; filled runs only on success.
    d.onok = [answered, filled](const pf::TouchEvent&) {
        if (answered) answered();
        purchaseLifeRefill([filled](bool ok) {
            if (ok && filled) filled();
        });
    };
    d.oncancel = [answered](const pf::TouchEvent&) {
        if (answered) answered();
    };
    return utils::purchasePopup(d);
}

bool reviewAnswerOpen() {
    if (AppState.reviewAskedThisRun) return false;
    return AppState.askReviewResponse == consts.reviewResponse.None ||
           AppState.askReviewResponse == consts.reviewResponse.Delay;
}

// Asks at most once per run. When the question was already asked, closed still runs, at once, so a
// caller can continue from it in either case.
void showReviewRequest(bool markExternal, std::function<void()> closed) {
    if (AppState.reviewAskedThisRun) {
        if (closed) closed();
        return;
    }
    AppState.reviewAskedThisRun = true;
    pf::AlertDef a;
    a.title = i10l.getString("gameName");
    a.message = i10l.getString("reviewRequestDesc");
    a.buttons = {i10l.getString("agree"), i10l.getString("delay"), i10l.getString("decline")};
    a.onComplete = [markExternal, closed](int button) {
        const auto& ev = consts.analyticsEvents;
        // A dismissal gives a button value outside the three answers. It leaves the stored answer
        // as it was, so a later run may ask again.
        if (button == consts.reviewResponse.Agree || button == consts.reviewResponse.Delay ||
            button == consts.reviewResponse.Decline) {
            AppState.askReviewResponse = button;
            if (button == consts.reviewResponse.Agree) {
                logEvent(ev.reviewAgree);
                // The flag has to be up before the rating page opens, since opening it may take
                // the player out of the app.
                if (markExternal) AppState.externalActionActive = true;
                utils::openRateUsURL();
            } else {
                logEvent(button == consts.reviewResponse.Delay ? ev.reviewDelay : ev.reviewDecline);
            }
        }
        if (closed) closed();
    };
    pf::services().alerts().show(std::move(a));
}

void hideLivesAndRankBar(const ScoreBarPtr& bar, GameScene& scene) {
    if (AppState.hud) AppState.hud->ShowLivesView(false);
    // The bar is created by a delayed timer, so a quick exit arrives here with a null bar; the
    // lives box is hidden all the same.
    if (bar && bar->isAlive()) {
        pf::TweenDef d;
        d.time = kRankBarHideMs;
        d.y = bar->y0;
        scene.animate(bar, d);
    }
}

void settleActivities() {
    if (AppState.activitiesPlayedInSession >= 7) AppState.activitiesPlayedInSession = 0;
}

}  // namespace levelFlow

// With every = 5 the request is due at plays 5, 10 and 15. The test for every > 0 also guards the
// modulo against division by zero, and playCount > 1 keeps the first play free even when every is
// 1.
bool LevelDetailsPage::reviewDue(int playCount, int storedAnswer) {
    const int every = consts.askReviewAfterPlayNum;
    const bool open = storedAnswer == consts.reviewResponse.None || storedAnswer == consts.reviewResponse.Delay;
    return open && playCount > 1 && every > 0 && playCount % every == 0;
}

void LevelDetailsPage::create(const pf::SceneParams&) {
    // Timers and tweens from an earlier build are stopped before the flags are reset, so none of
    // them can act on the new state.
    utils::stopTransitionsAndTimers(this);
    leaving = popupShowing = panelActive = false;
    const int pack = character.GetPack();
    // The seven colours repeat: pack 7 gives 6 % 7 + 1 = 7 and pack 8 starts again at 1.
    const Rgb& c = consts.bgColor((pack - 1) % 7 + 1);
    utils::createBG(&view(), false, pf::Color{float(c[0]), float(c[1]), float(c[2]), 1});

    const AssetRow* res = assetLoader.getAssetById("res");
    const int resFrames = res ? res->frameCount : LevelBuilder::kDefaultResFrames;
    level = LevelBuilder::loadLevel(pf::rt().def().resourceDir, resFrames, pf::random());

    // The header is shared through AppState and outlives the page. An existing one only drops what
    // it held for the previous level, before buildGoals sets the new limits.
    if (!AppState.hud) AppState.hud = Hud::Init();
    else AppState.hud->ClearLevelAssets();
    if (character.lives < user.getLives()) AppState.hud->StartLivesTimer();

    after(kRankBarDelayMs, [this] {
        sBar = scoreBar::New(&view(), this, 1, centreX(), float(AppState.maxContentY - 50));
        if (AppState.bonusXP > 0) {
            scoreBar::updateScore(sBar, int64_t(AppState.bonusXP), this);
            // Cleared once credited, so that the next page with a rank bar doesn't add the same
            // bonus again.
            AppState.bonusXP = 0;
        }
    });

    const int index = level ? level->levelIndex : character.GetLevelIndex();
    title = utils::createFontText(i10l.getString("level") + " " + std::to_string(index), centreX(), 0, 512, "FONT2",
                                  &view(), this);
    if (title) {
        colorBar::instantAppear(*title);
        title->y = float(AppState.sceneY) + 60 + title->height();
    }

    // Needs both the header, which receives the limits, and the title, whose position and height
    // place the panel.
    buildGoals();

    // Until this fires, a touch on the panel is swallowed without effect, so a tap left over from
    // the previous page can't start the level.
    after(kPanelTouchDelayMs, [this] { panelActive = true; });

    backButton = ui::newImageButton("back", [this] { onBackButton(); });
    view().insert(backButton);
    backButton->x = float(AppState.sceneX) + backButton->width() / 2 + 5;
    backButton->y = float(AppState.sceneY) + backButton->height() / 2 + 5;

    after(kReviewDelayMs, [] {
        if (reviewDue(user.playCount, AppState.askReviewResponse)) levelFlow::showReviewRequest(false);
    });
}

void LevelDetailsPage::addGoalRow(const std::string& text) {
    auto row = pf::newGroup(panel.get());
    row->name = "goal";
    auto star = assetLoader.NewImage("stars", 1, 0.5f);
    row->insert(star);
    star->x = star->width() / 2;
    star->y = star->height() / 2;
    pf::TextDef t;
    t.text = text;
    t.font = consts.fontName;
    t.fontSize = float(consts.messageTitleFontSize);
    const Rgba& tc = consts.titleColor;
    t.color = {float(tc[0]), float(tc[1]), float(tc[2]), float(tc[3])};
    t.parent = row.get();
    auto label = pf::newText(t);
    label->anchorX = 0;
    label->x = star->x + star->width();
    label->y = star->y;
    // A long goal is set smaller rather than run off the panel.
    const float room = kPanelWidth - kRowLeft - label->x - kRowLeft;
    // The size shrinks in proportion: a label 500 wide with room for 400 goes from size 30 to 24.
    // The test for a positive width keeps the division valid.
    if (label->width() > room && label->width() > 0) label->setFontSize(label->fontSize() * room / label->width());
    row->x = kRowLeft;
    // goalRows counts the rows placed so far, so tops fall at 50, 150, 250 and so on. buildGoals
    // resets it to 0 first.
    row->y = kFirstRowTop + kRowStep * float(goalRows);
    ++goalRows;
}

void LevelDetailsPage::buildGoals() {
    panel = pf::newGroup(&view());
    panel->name = "goals";
    goalRows = 0;
    // Counts the limit rows only. The heading row is always there and is covered by the constant
    // part of the panel height.
    int limits = 0;
    Hud& hud = *AppState.hud;
    const int steps = level && level->stepsLimit ? *level->stepsLimit : 0;
    addGoalRow(i10l.format("levelDetailsTitle", {steps}));
    if (level && level->maxTimeLimit) {
        addGoalRow(i10l.format("levelTimeLimitTitle", {*level->maxTimeLimit}));
        hud.InitTimerDuration(*level->maxTimeLimit);
        ++limits;
    }
    if (level && level->stepsLimit) {
        addGoalRow(i10l.format("levelStepsLimitTitle", {*level->stepsLimit}));
        hud.InitLevelSteps(*level->stepsLimit);
        ++limits;
    }
    if (level && level->minScoreLimit) {
        addGoalRow(i10l.format("levelScoreLimitTitle", {*level->minScoreLimit}));
        ++limits;
    }
    // Created after the rows because its height needs their number: two limits give (1.6 + 2) *
    // 100 = 360. Inserting it at index 1 puts it behind the rows already in the panel.
    panelBG = assetLoader.NewImageRect("popup", 1, kPanelWidth, (1.6f + float(limits)) * 100);
    panel->insertAt(1, panelBG);
    panelBG->anchorX = panelBG->anchorY = 0;

    const float titleY = title ? title->y : float(AppState.sceneY) + 120;
    const float titleH = title ? title->height() : 60;
    panel->x = centreX() - kPanelWidth / 2;
    panel->y = titleY + titleH;
    panel->setTouchListener([this](const pf::TouchEvent& e) {
        if (e.phase == pf::TouchPhase::Ended || e.phase == pf::TouchPhase::Cancelled) {
            if (panelActive) requestPlay();
        }
        return true;
    });
    ui::makeFocusable(panel);
}

void LevelDetailsPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
    // The lives box's slide-in is tracked by the current scene, so it waits until that is
    // this page: the page left behind would cancel it on its way out.
    if (AppState.hud) AppState.hud->ShowLivesView(true);
}

// Does nothing without a loaded level, which is what lets leaveForPlay dereference it unchecked.
// With no lives left, popupShowing keeps repeated touches from stacking popups.
void LevelDetailsPage::requestPlay() {
    if (!level) return;
    if (character.lives > 0) {
        leaveForPlay();
        return;
    }
    if (popupShowing) return;
    popupShowing = true;
    // The popup and the purchase can finish after the page is gone. Each callback checks this
    // token before it touches a member.
    const pf::AliveToken alive = this->alive();
    levelFlow::offerLifeRefill(
        [this, alive] {
            if (alive) popupShowing = false;
        },
        [this, alive] {
            // A purchase may take long enough for the player to move elsewhere; play starts only
            // if this page is still the current one.
            if (alive && AppState.currentScene.get() == this) leaveForPlay();
        });
}

void LevelDetailsPage::leaveForPlay() {
    if (leaving) return;
    leaving = true;
    utils::showLoading(&view(), "loading", true, 180);
    levelFlow::hideLivesAndRankBar(sBar, *this);
    // The delayed callback carries its own copy of the level, which travels to the game scene as
    // its parameter, so it reads nothing from the page.
    const LevelRecord rec = *level;
    after(consts.defaultPageExitDelay, [rec] {
        pf::GotoOptions o;
        o.params = rec;
        pf::rt().scenes().gotoScene(consts.GameScreenName, o);
    });
}

void LevelDetailsPage::onBackButton() {
    if (leaving) return;
    leaving = true;
    utils::showLoading(&view(), "loading", true, 280);
    // The short delay lets the loading text be drawn before the exit begins. The leaving flag is
    // already set, so a second press in between is ignored.
    after(kSceneChangeDelayMs, [this] { backOut(); });
}

void LevelDetailsPage::onBackButtonClick() {
    if (leaving) return;
    leaving = true;
    backOut();
}

// Both callers have set leaving before they come here. The scene changes only after
// defaultPageExitDelay, which gives the lives box and rank bar time to move out.
void LevelDetailsPage::backOut() {
    levelFlow::hideLivesAndRankBar(sBar, *this);
    after(consts.defaultPageExitDelay, [] {
        levelFlow::settleActivities();
        pf::rt().scenes().gotoScene(consts.LevelSelectScreenName);
    });
}

std::optional<pf::Json> LevelDetailsPage::dumpState() const {
    pf::Json j;
    j["levelIndex"] = level ? pf::Json(level->levelIndex) : pf::Json(nullptr);
    j["leaving"] = leaving;
    j["popupShowing"] = popupShowing;
    j["panelActive"] = panelActive;
    j["goalRows"] = goalRows;
    j["title"] = title ? title->text() : "";
    // False until the rank bar's timer has fired, so a dump taken early shows no bar, coins or
    // rank.
    j["rankBar"] = bool(sBar);
    // What the rank bar shows: the coin total and the rank.
    if (sBar && sBar->xp) j["rankBarCoins"] = sBar->xp->text();
    if (sBar && sBar->rankText) j["rankBarRank"] = sBar->rankText->text();
    if (panel) {
        const pf::Bounds b = panel->contentBounds();
        // The centre of the panel's content bounds, a point where a touch hits the panel; the
        // height is that of the background alone.
        j["panel"] = {{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}, {"height", panelBG->height()}};
    }
    if (backButton) j["back"] = {{"x", backButton->x}, {"y", backButton->y}};
    return j;
}

void registerLevelDetailsPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.LevelDetailsPage, [] { return std::make_unique<LevelDetailsPage>(); });
}
