/*
 * Works out how the level just played went, shows it and leads the player on. create() takes the
 * outcome from the scene parameter or the game scene, then takes a life or records the result, and
 * puts the coin credit and the buttons on timers. A button press ends in one of the exits, which
 * set `leaving`, hide the bars through hideAll() and change scene after
 * consts.defaultPageExitDelay. `leaving` keeps two exits from overlapping, while the static
 * `popupShowing` keeps a second popup from opening over the first.
 */
#include "screens/levelEnd.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Analytics.h"
#include "platform/Services.h"
#include "play/colorBar.h"
#include "play/hud.h"
#include "play/particleEffect.h"
#include "play/scene1.h"
#include "remote/FacebookClient.h"
#include "screens/LevelDetailsPage.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr double kReviewDelayMs = 100;
constexpr double kRecordRiseDelayMs = 1000;
// Counted from the making of the panel, as the rise delay is, so the panel has 2500 ms between
// starting up and starting down. It equals kButtonsDelayRecordMs: the buttons come as the panel
// leaves, so change the two together.
constexpr double kRecordLeaveDelayMs = 3500;
constexpr double kRecordLeaveMs = 500;
constexpr float kGameEndWidth = 512;
// A spent share button is drawn as a disabled button is (Button::Enable).
constexpr float kSpentAlpha = 0.6f;

float centreX() { return pf::kContentWidth / 2; }
float centreY() { return pf::kContentHeight / 2; }

}  // namespace

bool LevelEnd::popupShowing = false;

// The function object is made on the first call, so a module can install its share flow at any
// point of the startup without depending on the order of static initialisation. It stays empty
// until then, and onShare() tests for that.
LevelEndShare& levelEndShare() {
    static LevelEndShare share;
    return share;
}

bool LevelEnd::reviewDue(int playCount, int activities, int storedAnswer) {
    const int every = consts.askReviewAfterPlayNum;
    const bool open = storedAnswer == consts.reviewResponse.None || storedAnswer == consts.reviewResponse.Delay;
    // `every > 0` has to stand before the modulo, which would otherwise divide by zero. With every
    // = 5 and playCount = 12, the request is due at activities 1, 6 and 11 (6 % 5 == 1) but not at
    // 5 or 7.
    return open && every > 0 && playCount >= every && activities % every == 1;
}

// Depends on AppState.currentScene still being the level's scene, so it must be read before
// enter() makes this page the current one. A current scene of another type, or a game without a
// model, gives nullopt.
std::optional<LevelOutcome> LevelEnd::readGameScene() {
    const Scene1* game = AppState.currentScene.as<Scene1>();
    if (!game || !game->model) return std::nullopt;
    LevelOutcome o;
    o.won = game->levelCleared();
    o.score = game->score();
    // A last step exists once a move was made. create() uses this to tell a failed level, which
    // costs a life, from one left untouched.
    o.moved = game->lastStepType().has_value();
    o.steps = game->steps();
    o.stepsLimit = game->data.stepsLimit;
    o.maxTimeLimit = game->data.maxTimeLimit;
    o.timeBought = game->timeBought;
    o.queueNum = game->queueNum();
    return o;
}

void LevelEnd::create(const pf::SceneParams& params) {
    utils::stopTransitionsAndTimers(this);
    const int pack = character.GetPack();
    // Seven colours repeat over the packs: pack 7 gives (7 - 1) % 7 + 1 = 7 and pack 8 gives 1
    // again. Taking 1 off first keeps the result in 1 to 7 and never 0.
    const Rgb& c = consts.bgColor((pack - 1) % 7 + 1);
    utils::createBG(&view(), false, pf::Color{float(c[0]), float(c[1]), float(c[2]), 1});

    // Cleared here as well as in the member initialisers, so a further create() on the same object
    // starts afresh. `popupShowing` is left alone because its popup's own callbacks clear it.
    leaving = shared = lifeTaken = newRecord = m_nextRequested = false;
    gain = 0;
    // The pointer form of any_cast gives null for a parameter of another type, where the value
    // form would throw. With neither a parameter nor a game scene, the default outcome counts as
    // not won and not moved: the page shows the quit title and takes no life.
    if (const auto* given = std::any_cast<LevelOutcome>(&params)) outcome = *given;
    else outcome = readGameScene().value_or(LevelOutcome{});

    if (outcome.won) {
        titleKey = "levelEndSuccess";
        music.playSuccessEventSound();
        addSparkles();
    } else {
        titleKey = "levelEndQuit";
        music.playFailureEventSound();
        if (outcome.moved) {
            titleKey = "levelEndFail";
            // Has to be read before removeLife(), since the lives can't tell afterwards whether
            // they were full. The refill timer is started just on the step down from full; a
            // player already below full does not start it again here.
            const bool wasFull = character.lives == user.getLives();
            character.removeLife();
            // Started after the loss, so its first tick at once takes the first second.
            if (wasFull && AppState.hud) AppState.hud->StartLivesTimer();
            lifeTaken = true;
        }
    }

    titlePanel = pf::newGroup(&view());
    titlePanel->name = "titlePanel";
    titlePanel->insert(assetLoader.NewImage("popup2"));
    if (auto t = utils::createFontText(i10l.getString(titleKey), 0, 0, 512, "FONT2", titlePanel.get(), this))
        colorBar::instantAppear(*t);
    const float panelH = titlePanel->height();
    titlePanel->x = centreX() + 12;
    // The panel starts one height above the visible top and drops in. With sceneY = 0 and a height
    // of 200 it goes from y = -200 to y = 240.
    titlePanel->y = float(AppState.sceneY) - panelH;
    utils::moveTransition(titlePanel, {}, titlePanel->x, float(AppState.sceneY) + panelH + 40, 0, 20, this);

    sBar = scoreBar::New(&view(), this, 1, centreX(), float(AppState.maxContentY - 50));

    buttonsDelay = kButtonsDelayMs;
    if (outcome.won) {
        // An empty value means that the level had no such limit. With a limit of 20 moves and 6
        // left, 14 were used. With 60 seconds, 15 bought and 20 left on the HUD, 60 + 15 - 20 = 55
        // were used. Without a HUD the time left counts as 0, so the whole limit counts as used.
        std::optional<int> movesUsed, timeUsed;
        if (outcome.stepsLimit && outcome.steps) movesUsed = *outcome.stepsLimit - *outcome.steps;
        // The time really played: bought seconds lengthen the limit, they are not time taken back.
        if (outcome.maxTimeLimit)
            timeUsed = std::max(0, *outcome.maxTimeLimit + outcome.timeBought - (AppState.hud ? AppState.hud->GetTime() : 0));
        const GameResult r = character.updateGameResults(outcome.score, movesUsed, timeUsed, outcome.queueNum);
        newRecord = r.newRecord;
        gain = r.gain;
        if (newRecord) {
            showRecordPanel();
            buttonsDelay = kButtonsDelayRecordMs;
        }
        // Reads `gain` and `sBar` when the timer fires, not now, so both must keep their values
        // until then.
        after(kCreditDelayMs, [this] { scoreBar::updateScore(sBar, gain, this); });
    } else {
        buttonsDelay = kButtonsDelayFailMs;
    }
    after(buttonsDelay, [this] { showButtons(); });

    particleEffect::OnResume();
    pf::services().analytics().logEvent(consts.analyticsEvents.activityEnd);
}

void LevelEnd::enter(const pf::SceneParams&) {
    // Must come after create() has read the outcome, because from here on the level's scene is no
    // longer the current one.
    setCurrentScene(this);
    if (AppState.hud) {
        AppState.hud->OnEnterScene();
        AppState.hud->ShowLivesView(true);
    }
}

// Pauses the particle effects that create() resumed, then removes the ones still there.
void LevelEnd::exit() {
    GameScene::exit();
    particleEffect::OnPause();
    particleEffect::RemoveExistingEffects();
}

// create() calls this before it makes the title panel. A sparkle waits up to 2000 ms, fades in for
// 500 and fades out for at most 1000, so the last one is gone within 3500 ms.
void LevelEnd::addSparkles() {
    sparkles = pf::newGroup();
    view().insertAt(2, sparkles);
    sparkles->name = "sparkles";
    pf::Random& rng = pf::random();
    const int halfW = int(AppState.screenW / 2), halfH = int(AppState.screenH / 2);
    for (int i = 0; i < kSparkles; ++i) {
        const float side = float(rng.range(48, 64));
        auto s = assetLoader.NewImageRect("spark1", 1, side, side);
        sparkles->insert(s);
        s->xScale = s->yScale = 0.6f;
        s->alpha = 0;
        s->x = centreX() + float(rng.range(-halfW, halfW));
        s->y = centreY() + float(rng.range(-halfH, halfH));
        pf::TweenDef in;
        in.delay = rng.range(1, 2000);
        in.time = 500;
        in.alpha = 1;
        in.rotation = 90;
        in.xScale = in.yScale = 1;
        // Drawn here rather than in the callback, so the number of random draws doesn't depend on
        // which tweens get to finish.
        const double outMs = rng.range(800, 1000);
        // The callbacks hold the image weakly: they don't keep it alive, and they do nothing if it
        // went first.
        std::weak_ptr<pf::Image> weak = s;
        in.onComplete = [this, weak, outMs] {
            auto img = weak.lock();
            if (!img) return;
            pf::TweenDef out;
            out.time = outMs;
            out.alpha = 0;
            out.rotation = 270;
            out.xScale = out.yScale = 0.5f;
            out.onComplete = [weak] {
                if (auto i2 = weak.lock()) i2->removeSelf();
            };
            animate(img, out);
        };
        animate(s, in);
    }
}

void LevelEnd::showRecordPanel() {
    recordPanel = pf::newGroup(&view());
    recordPanel->name = "recordPanel";
    auto bg = assetLoader.NewImage("popup2", 1, 0.85f);
    recordPanel->insert(bg);
    bg->y = 20;
    if (auto t = utils::createFontText(i10l.getString("newRecord"), 0, -5, 512, "FONT4", recordPanel.get(), this))
        colorBar::instantAppear(*t);
    const std::string line = i10l.getString("level") + " " + std::to_string(character.GetLevelIndex()) + " - " +
                             std::to_string(outcome.score);
    auto lineText = utils::createFontText(line, 0, 35, 512, "FONT4", recordPanel.get(), this);
    auto coin = assetLoader.NewImage("coin");
    recordPanel->insert(coin);
    coin->y = 35;
    if (lineText) {
        colorBar::instantAppear(*lineText);
        // The line and its coin are centred together.
        const float total = lineText->width() + 4 + coin->width();
        // Centres text, gap and coin as one block on x = 0. With a text 100 wide and a coin 30
        // wide the total is 134: the text's centre is at -67 + 50 = -17 and the coin's at -17 + 50
        // + 4 + 15 = 52, so the block runs from -67 to 67.
        lineText->x = -total / 2 + lineText->width() / 2;
        coin->x = lineText->x + lineText->width() / 2 + 4 + coin->width() / 2;
    }
    // Out of sight below the bottom edge; the leaving tween brings the panel back to this same
    // height.
    const float startY = float(AppState.maxContentY) + 120;
    recordPanel->x = centreX();
    recordPanel->y = startY;
    std::weak_ptr<pf::Group> weak = recordPanel;
    after(kRecordRiseDelayMs, [this, weak] {
        auto p = weak.lock();
        if (!p) return;
        utils::moveTransition(p, {}, centreX(), float(AppState.maxContentY) - 300 - p->height() / 2, 0, 20, this);
    });
    after(kRecordLeaveDelayMs, [this, weak, startY] {
        auto p = weak.lock();
        if (!p) return;
        utils::transitionCompleted(this, p.get());
        pf::TweenDef d;
        d.time = kRecordLeaveMs;
        d.y = startY;
        utils::trackTransition(this, p.get(), pf::rt().transitions().to(p, d));
    });
}

void LevelEnd::showButtons() {
    buttons = pf::newGroup(&view());
    buttons->name = "buttons";
    if (outcome.won) {
        nextButton = ui::newImageButton("goL", [this] { onNext(); });
        buttons->insert(nextButton);
        nextButton->x = -nextButton->width() / 2;

        ButtonDef d;
        d.defaultImage = "reviewBG";
        d.over = "reviewBG";
        d.overlay = "facebook";
        d.overlayScale = 0.8f;
        d.onRelease = [this] { onShare(); };
        d.id = "share";
        shareButton = ui::newButton(d);
        buttons->insert(shareButton);
        // Leaves a gap that grows with the width of the button. With a next button 100 wide, it
        // stands at -50 and the share button at -50 - 330 = -380 in the group.
        shareButton->x = nextButton->x - (230 + nextButton->width());
        bonusText = utils::createFontText(i10l.getString("bonus"), shareButton->x, shareButton->height() / 2, 512,
                                          "FONT3", buttons.get(), this);
        if (bonusText) colorBar::popInAppear(*bonusText);
    } else {
        againButton = ui::newImageButton("backL", [this] { onAgain(); });
        buttons->insert(againButton);
        againButton->x = -againButton->width() / 2;
        // The normal and the pressed picture get the same turn and mirroring, or the arrow would
        // jump when pressed. Either of them may be null.
        for (const auto& img : {againButton->normalImage(), againButton->pressedImage()}) {
            if (!img) continue;
            img->rotation = 45;
            img->xScale = -img->xScale;
        }
    }
    buttons->x = float(AppState.sceneX);
    buttons->y = centreY() + 64;
    utils::moveTransition(buttons, {}, centreX() + 100, buttons->y, 30, 0, this);
}

void LevelEnd::hideAll() {
    levelFlow::hideLivesAndRankBar(sBar, *this);
    if (AppState.hud) AppState.hud->OnExitScene();
}

void LevelEnd::onNext() {
    if (leaving || m_nextRequested) return;
    // Inside a pack the review request may come in between. The last level of a pack skips it: it
    // leads to the closing message after the last pack and straight on after any other.
    if (character.GetGame() < consts.levelNumInPack) {
        if (!levelFlow::reviewAnswerOpen()) {
            advance();
            return;
        }
        // Blocks further presses during the delay and the request. `leaving` stays false
        // meanwhile, so the back button still works.
        m_nextRequested = true;
        const pf::AliveToken alive = this->alive();
        after(kReviewDelayMs, [this, alive] {
            if (reviewDue(user.playCount, AppState.activitiesPlayedInSession, AppState.askReviewResponse)) {
                // The answer may come long after the page has gone, so the token is tested before
                // the page is touched.
                levelFlow::showReviewRequest(true, [this, alive] {
                    if (alive) advance();
                });
            } else {
                advance();
            }
        });
    } else if (character.GetPack() == consts.packNum) {
        showGameEnd();
    } else {
        advance();
    }
}

void LevelEnd::advance() {
    // Tested again because the back button may have started its own exit while the review request
    // was pending.
    if (leaving) return;
    leaving = true;
    hideAll();
    after(consts.defaultPageExitDelay, [] { LevelUp(); });
}

// `leaving` is set when the message goes, so until then `popupShowing` is what stops repeated
// presses. It is cleared last, once the change to the main screen has been asked for.
void LevelEnd::showGameEnd() {
    if (popupShowing) return;
    popupShowing = true;
    BoxDef d;
    d.title = i10l.getString("gameEndTitle");
    d.text = i10l.getString("gameEndText");
    d.showButton = false;
    d.width = kGameEndWidth;
    d.x = centreX();
    d.y = centreY();
    gameEndBox = utils::messageBox(d);
    after(kGameEndMessageMs, [this] {
        if (gameEndBox) gameEndBox->removeSelf();
        gameEndBox.reset();
        leaving = true;
        hideAll();
        after(consts.defaultPageExitDelay, [] {
            levelFlow::settleActivities();
            gotoMainScreen();
            popupShowing = false;
        });
    });
}

void LevelEnd::onAgain() {
    if (character.lives > 0) {
        retry();
        return;
    }
    if (popupShowing) return;
    popupShowing = true;
    const pf::AliveToken alive = this->alive();
    levelFlow::offerLifeRefill([] { popupShowing = false; },
                               [this, alive] {
                                   // The refill may come through after the player has gone
                                   // elsewhere. A page that still exists but is no longer current
                                   // must not start the level again.
                                   if (alive && AppState.currentScene.get() == this) retry();
                               });
}

void LevelEnd::retry() {
    if (leaving) return;
    leaving = true;
    hideAll();
    after(consts.defaultPageExitDelay, [] { Retry(); });
}

void LevelEnd::onBackButtonClick() {
    if (leaving) return;
    leaving = true;
    hideAll();
    after(consts.defaultPageExitDelay, [] {
        levelFlow::settleActivities();
        pf::rt().scenes().gotoScene(consts.LevelSelectScreenName);
    });
}

void LevelEnd::onShare() {
    if (shared || !levelEndShare()) return;
    const pf::AliveToken alive = this->alive();
    // `shared` is set on the confirmed post and not on the press, so a post that fails or is given
    // up leaves the button usable.
    levelEndShare()(*this, sBar, outcome.score, [this, alive] {
        if (!alive) return;
        shared = true;
        // The bonus is paid once a visit: the button shows that it is spent rather than stay
        // up as a button that does nothing.
        if (shareButton) shareButton->Enable(false);
        if (bonusText) bonusText->alpha = kSpentAlpha;
    });
}

// The order of the share states matters: a finished post wins over the rest, and a null
// AppState.fb is caught before anything is asked of it.
std::optional<pf::Json> LevelEnd::dumpState() const {
    pf::Json j;
    j["won"] = outcome.won;
    j["score"] = outcome.score;
    j["title"] = titleKey;
    j["lifeTaken"] = lifeTaken;
    j["newRecord"] = newRecord;
    j["gain"] = gain;
    j["buttonsDelay"] = buttonsDelay;
    j["leaving"] = leaving;
    j["shared"] = shared;
    // What the share button would do now.
    const char* shareState = shared                             ? "posted"
                             : AppState.externalActionActive    ? "waiting"
                             : !AppState.fb                     ? "unavailable"
                             : AppState.fb->isLoggedIn()        ? "ready"
                             : AppState.fb->canLogIn()          ? "needsLogin"
                                                                : "loginFailed";
    j["shareState"] = shareState;
    j["popupShowing"] = popupShowing;
    // Gives the middle of the button on the screen, so edges at 100 and 180 give 140. A button not
    // made for this outcome, or not yet, gives null.
    auto centre = [](const ButtonPtr& b) {
        if (!b) return pf::Json(nullptr);
        const pf::Bounds r = b->contentBounds();
        return pf::Json{{"x", (r.xMin + r.xMax) / 2}, {"y", (r.yMin + r.yMax) / 2}};
    };
    j["buttonsShown"] = bool(buttons);
    j["next"] = centre(nextButton);
    j["share"] = centre(shareButton);
    j["again"] = centre(againButton);
    if (sBar && sBar->xp) j["rankBarCoins"] = sBar->xp->text();
    return j;
}

void registerLevelEnd(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.levelEndScreenName, [] { return std::make_unique<LevelEnd>(); });
}
