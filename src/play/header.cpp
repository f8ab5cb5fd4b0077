/*
 * Builds the in-game header, slides it in and out, and runs its clock and moves bar. Init lays out
 * the pieces from top to bottom, then derives the hidden position from the finished content. For a
 * level, the clock is set before the moves bar, because the bar's place depends on whether the
 * clock is visible. The clock timer and the hiding slide belong to the runtime, while the entry
 * slide is handed the current scene.
 */
#include "play/header.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/utils.h"

namespace {

constexpr double kTickMs = 1000;
constexpr double kHideMs = 250;
constexpr double kBackDelayMs = 300;
constexpr float kClockGap = 32;  // from the level text's bottom to the clock's centre
constexpr float kStepsGap = 24;  // from the clock's bottom to the moves bar

GameScene* currentScene() {
    return AppState.currentScene.as<GameScene>();
}

// The lowest edge of a group's content in its own coordinates.
float contentBottom(const pf::Group& g) {
    // Starting at 0 means an empty group, or one lying wholly above its origin, gives 0. The
    // children's bounds are mapped back through the inverse transform, so the result doesn't
    // depend on where the group stands.
    float bottom = 0;
    const pf::Affine inv = g.worldTransform().inverse();
    for (const auto& c : g.children()) {
        const pf::Bounds b = c->contentBounds();
        bottom = std::max({bottom, inv.apply({b.xMin, b.yMax}).y, inv.apply({b.xMax, b.yMax}).y});
    }
    return bottom;
}

}  // namespace

void Header::Init() {
    display = pf::newGroup(nullptr);
    display->name = "header";

    backButton = ui::newImageButton("back", [this] { onBack(); }, 0.8f);
    display->insert(backButton);
    backButton->x = backButton->width() / 2;
    backButton->y = 16 + backButton->height() / 2;

    levelComp = pf::newGroup(display.get());
    levelComp->x = 0;
    levelComp->y = 16 + backButton->height() + 12;
    bg = assetLoader.NewImage("popup3", 1, 0.9f);
    levelComp->insert(bg);
    bg->x = bg->width() / 2;
    bg->y = bg->height() / 2;

    levelText = utils::createFontText(i10l.getString("209"), bg->x, 48, 512, "FONT2", levelComp.get());
    colorBar::instantAppear(*levelText);

    timer = Clock::New(levelComp.get(), 0, 36);
    timer->object->alpha = 0;
    // No scene is passed, because the bar outlives each scene and its text belongs in no scene's
    // list.
    levelStepsView = colorBar::New(levelComp.get(), nullptr, 0, 0, true, 0.8f, 1, 0, 0, 0, 0, std::nullopt, "2", false);
    levelStepsView->alpha = 0;
    placeLevelItems();
    // The clock is placed from the level text's measured height: a text at y 48 and 40 high puts
    // it at 48 + 20 + 32 = 100.
    timer->object->y = levelText->y + levelText->height() / 2 + kClockGap;
    stepsRestY = timer->object->y + timer->object->height() + kStepsGap;
    levelStepsView->y0 = levelStepsView->y = stepsRestY;

    display->x = float(AppState.sceneX + 12);
    y0 = float(AppState.sceneY);
    // Measured once everything is placed, since a piece added later could stick out below. With
    // sceneY 0 and content reaching down to 300, yHide is -300, so the bottom edge rests exactly
    // at sceneY.
    yHide = float(AppState.sceneY) - contentBottom(*display);
    display->y = yHide;
    display->isVisible = false;
}

Header::~Header() {
    // At shutdown the runtime can be gone before the header, and then there are no timers left to
    // cancel.
    if (!pf::Runtime::current()) return;
    pf::rt().timers().cancel(timerId);
    if (display) display->removeSelf();
}

// Keeps the text, clock and moves bar on the panel's centre line. It sets the bar's rest position
// x0 along with x, so the two stay equal.
void Header::placeLevelItems() {
    if (!levelText || !timer) return;
    if (bg) levelText->x = bg->x;
    timer->object->x = levelText->x;
    if (levelStepsView) {
        levelStepsView->x0 = levelText->x;
        levelStepsView->x = levelText->x;
    }
}

void Header::onBack() {
    auto* scene = currentScene();
    // A scene that handles the back button itself takes the click, and no scene change is started
    // here. With no game scene current, the click does nothing.
    if (scene && scene->hasBackButtonClick()) {
        scene->onBackButtonClick();
        return;
    }
    // The scene's own timer, so that a player who leaves first is not sent on afterwards.
    if (scene) scene->after(kBackDelayMs, [] { pf::rt().scenes().gotoScene(consts.LevelSelectScreenName); });
}

void Header::Show(bool flag) {
    if (!display) return;
    auto& tr = pf::rt().transitions();
    if (flag) {
        // Stops a hide still in progress, which would otherwise pull against the new slide and
        // make the header invisible at its end.
        tr.cancelAll(display.get());
        display->isVisible = true;
        display->y = yHide;
        utils::moveTransition(display, {}, display->x, y0, 0, 12, currentScene());
        return;
    }
    if (!display->isVisible) return;
    tr.cancelAll(display.get());
    pf::TweenDef d;
    d.time = kHideMs;
    d.y = yHide;
    std::weak_ptr<pf::Group> weak = display;
    d.onComplete = [weak] {
        if (auto g = weak.lock()) g->isVisible = false;
    };
    // Started on the runtime's transitions and not through the scene, so the header finishes
    // sliding out even when the scene is left meanwhile.
    tr.to(display, d);
    music.playEventSound("backDraw");
}

void Header::SetLevelText(const std::string& text) {
    if (!levelText) return;
    levelText->setText(text);
    placeLevelItems();
}

void Header::SetLevelDataPos(std::optional<float> x) {
    if (!x || !levelComp || !display) return;
    // Centres the panel on a stage x by taking off half its width and the header's own offset: x
    // 400, width 300 and display x 12 give 238.
    levelComp->x = *x - levelComp->width() / 2 - display->x;
}

bool Header::timerRunning() const {
    // Pause and Resume both depend on this check, so a paused timer has to count as active for
    // Resume to reach it.
    return pf::Runtime::current() && pf::rt().timers().isActive(timerId);
}

void Header::InitTimerDuration(int seconds) {
    // The old timer goes first, so the new duration stays untouched until ActivateTimer is called.
    DeactivateTimer();
    if (!timer) return;
    timer->object->alpha = 1;
    timer->SetDuration(seconds);
}

void Header::UpdateTimerDuration(int seconds) {
    if (timer) timer->updateDuration(seconds);
}

void Header::ActivateTimer() {
    if (!timer || timerRunning()) return;
    // Started before the first tick: a tick that ends the time pauses the game, and with it
    // this timer, so the clock never runs on below 0.
    std::weak_ptr<Clock> weak = timer;
    pf::TimerDef t;
    t.delay = kTickMs;
    t.iterations = 0;
    t.owner = display;
    t.onTimer = [weak](int) {
        if (auto c = weak.lock()) c->updateTime();
    };
    timerId = pf::rt().timers().start(std::move(t));
    timer->updateTime();
}

void Header::DeactivateTimer() {
    if (pf::Runtime::current()) pf::rt().timers().cancel(timerId);
    timerId = {};
}

void Header::Pause() {
    if (timerRunning()) pf::rt().timers().pause(timerId);
}

void Header::Resume() {
    if (timerRunning()) pf::rt().timers().resume(timerId);
}

void Header::InitLevelSteps(int limit) {
    if (!levelStepsView || !timer) return;
    colorBar::InitSteps(levelStepsView, limit);
    levelStepsView->alpha = 1;
    // The clock's alpha tells whether the level is timed: InitTimerDuration sets it to 1 and
    // ClearLevelAssets to 0. Call this after them, or the bar lands in the wrong place. Without a
    // clock the bar moves up into the clock's spot.
    const float y = timer->object->alpha == 1 ? stepsRestY : timer->object->y;
    levelStepsView->y0 = y;
    levelStepsView->y = y;
}

void Header::SetLevelSteps(double delta, std::optional<double> newLimit, bool immediate) {
    if (!levelStepsView) return;
    // The total must change before the update that displays it: 0/20 with delta 5 and a new limit
    // of 25 ends on 5/25.
    if (newLimit) colorBar::SetTotal(levelStepsView, *newLimit);
    levelStepsView->alpha = 1;
    colorBar::update(levelStepsView, delta, immediate, currentScene(), [] {}, "");
}

void Header::ClearLevelAssets() {
    // This stops the timer but also makes the clock visible, so the alpha has to be cleared after
    // it.
    InitTimerDuration(0);
    if (timer) timer->object->alpha = 0;
    if (levelStepsView) levelStepsView->alpha = 0;
}
