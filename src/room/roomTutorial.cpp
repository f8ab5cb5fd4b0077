/*
 * Runs the room's tour as a chain of timed callbacks. For an ordinary step, runStep() shows a
 * text, textIn() types it and places the hand, textOut() removes it after a pause, and next()
 * starts the following step. Steps that wait for the player break the chain: they leave a number
 * in `pendingNext`, and the tour resumes when the room calls runPending(). The delayed parts of a
 * text's life carry their step number and drop out if `step` has moved on or the tour was stopped.
 */
#include "room/roomTutorial.h"

#include <array>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "room/roomPage.h"
#include "state/DBManager.h"
#include "ui/utils.h"

namespace {

enum class Place { Centre, RightEdge, CoinPanel };

struct StepDef {
    Place place;
    double inDelay;
    int inPreset;
    bool stays;  // no out animation: the step waits for the player
    double outPause, outDelay;
    pf::CharOrder outOrder;
    int outPreset;
};

constexpr auto LR = pf::CharOrder::LeftRight;
constexpr auto RL = pf::CharOrder::RightLeft;
// Row n - 1 belongs to step n. Steps 2 and 4 stay, so textOut() is not scheduled for them and
// their zero out values are not read.
const std::array<StepDef, RoomTutorial::kSteps> kStepTable{{
    {Place::Centre, 40, 1, false, 3000, 40, LR, 3},
    {Place::RightEdge, 40, 1, true, 0, 0, LR, 0},
    {Place::Centre, 40, 4, false, 3000, 40, RL, 1},
    {Place::Centre, 40, 4, true, 0, 0, LR, 0},
    {Place::Centre, 40, 4, false, 3000, 40, RL, 5},
    {Place::Centre, 40, 4, false, 3000, 40, RL, 5},
    {Place::Centre, 40, 4, false, 3000, 40, RL, 5},
    {Place::CoinPanel, 40, 1, false, 3000, 40, RL, 1},
    {Place::Centre, 120, 1, false, 2000, 40, RL, 5},
}};

constexpr double kNextStepDelayMs = 10;
constexpr float kBelowCentre = 40;
constexpr float kHandScale = 0.5f;
constexpr float kSwing = 40, kBob = 40;
// Time for one direction, so a full swing or bob there and back takes 1000 ms.
constexpr double kSwingMs = 500;


}  // namespace

RoomTutorial::RoomTutorial(RoomPage& room) : m_room(room) {}

// The hand has to exist before runStep(1), because textIn() reads its width even for steps that do
// not show it.
void RoomTutorial::start() {
    m_room.inTutorialMode = true;
    hand = assetLoader.NewImage("hand", 1, kHandScale);
    m_room.tutorialLayer->insert(hand);
    hand->name = "hand";
    hand->isVisible = false;
    runStep(1);
}

void RoomTutorial::runPending() {
    // Steps 3 and 5 zero `pendingNext` as they start, so a repeated report from the room does not
    // run them twice.
    if (pendingNext) runStep(pendingNext);
}

void RoomTutorial::clearHint() {
    if (hand) {
        pf::rt().transitions().cancelAll(hand.get());
        hand->isVisible = false;
    }
    if (!text) return;
    text->isVisible = false;
    // A text caught in mid-animation is destroyed; one at rest is only hidden and stays owned here
    // until a later step releases it.
    if (text->isAnimating()) {
        text->destroy();
        text.reset();
    }
}

void RoomTutorial::runStep(int n) {
    if (m_stopped || n < 1 || n > kSteps) return;
    step = n;
    // A text that stayed for a wait goes once the tour moves on, whichever way it did.
    if (text && n > 1 && kStepTable[size_t(n - 2)].stays) {
        text->destroy();
        text.reset();
    }
    if (n == 3) {
        pendingNext = 0;
        // The swing may be stopped anywhere between 0 and 40, so the layer is put back at 0 for
        // the texts that follow.
        pf::rt().transitions().cancelAll(m_room.tutorialLayer.get());
        m_room.tutorialLayer->x = 0;
    }
    if (n == 5) {
        pendingNext = 0;
        // Step 5 may come from a shelf that stopped rather than from a purchase: the wait and
        // its hand end either way.
        waitingForButton = false;
        pf::rt().transitions().cancelAll(hand.get());
        hand->isVisible = false;
    }
    // Set before the text starts typing, so the room's report can move the tour on while the
    // letters are still coming in.
    if (n == 2) pendingNext = 3;
    if (n == 4) pendingNext = 5;
    textIn(n);
}

// On the desktop the steps that ask for a tap ask for a click, as the board's lessons do; a step
// with no desktop wording keeps its own.
std::string RoomTutorial::stepText(int n) {
    const std::string key = "tut" + std::to_string(n) + "Msg";
    if (pf::rt().device().profile == "desktop") {
        const std::string desktop = i10l.getString(key + "Desktop");
        // A result equal to the key itself counts as no desktop wording, for example
        // "tut1MsgDesktop" for step 1.
        if (desktop != key + "Desktop") return desktop;
    }
    return i10l.getString(key);
}

void RoomTutorial::textIn(int n) {
    const StepDef& def = kStepTable[size_t(n - 1)];
    const std::string msg = stepText(n);
    const float cx = pf::kContentWidth / 2, cy = pf::kContentHeight / 2;
    const float wrap = def.place == Place::CoinPanel ? 1024.f : 512.f;
    text = utils::createFontText(msg, cx, cy + kBelowCentre, wrap, "FONT1", m_room.tutorialLayer.get(), &m_room);
    const float handW = hand->width();
    if (def.place == Place::RightEdge) {
        // With a hand 60 wide, the text's right edge lies 200 left of maxContentX, and the hand's
        // centre 42 to the right of that edge.
        const float right = float(AppState.maxContentX) - (100 + handW + 40);
        text->x = right - text->width() / 2;
        text->y = cy;
        hand->rotation = 90;
        hand->x = right + 12 + handW / 2;
        hand->y = text->y;
        fadeHandIn(250, 300);
    } else if (def.place == Place::CoinPanel) {
        const pf::Bounds panel = m_room.coinPanel->contentBounds();
        hand->rotation = 90;
        hand->x = panel.xMin + 4 - handW / 2;
        hand->y = (panel.yMin + panel.yMax) / 2 + 50;
        fadeHandIn(250, 300);
        // The line would run off the left edge of a narrow screen: wrap it at what is left.
        const float room = hand->x - handW / 2 - 20 - float(AppState.sceneX) - float(consts.gridOffset);
        // The first text is built to measure the line; only one wider than the space left of the
        // hand is replaced by a narrower wrap.
        if (text->width() > room) {
            text->destroy();
            text = utils::createFontText(msg, cx, cy, room, "FONT1", m_room.tutorialLayer.get(), &m_room);
        }
        text->x = hand->x - handW / 2 - 20 - text->width() / 2;
        text->y = hand->y;
    }

    pf::CharAnimation a;
    a.order = pf::CharOrder::LeftRight;
    a.state = utils::charStateOf(consts.InAnimations, def.inPreset);
    a.charDelay = def.inDelay;
    a.onChar = [](int) { music.playEventSound("beep"); };
    a.onComplete = [this, n] {
        // The completion runs inside the text's own animation: act on it from a timer.
        m_room.after(0, [this, n] {
            // The player's action may have started another step between the last letter and this
            // timer; the old step must then do nothing.
            if (m_stopped || step != n) return;
            if (n == 2) {
                waitingForTab = true;
                swingLayer(true);
            } else if (n == 4) {
                waitingForButton = true;
                // Without a toy group the step still waits, but no hand is shown.
                if (!m_room.toyGrps.empty()) {
                    const pf::Bounds b = m_room.toyGrps.front().getItButton->contentBounds();
                    hand->rotation = 0;
                    hand->x = (b.xMin + b.xMax) / 2;
                    hand->y = b.yMax + 40 + hand->height() / 2;
                    // fadeHandIn() cancels the hand's running transitions, so it has to come
                    // before bobHand().
                    fadeHandIn(0, 150);
                    bobHand(true);
                }
            } else if (!kStepTable[size_t(n - 1)].stays) {
                m_room.after(kStepTable[size_t(n - 1)].outPause, [this, n] { textOut(n); });
            }
        });
    };
    text->animateIn(std::move(a));
}

void RoomTutorial::textOut(int n) {
    // The text can be gone by now, since clearHint() destroys one that is still animating.
    if (m_stopped || step != n || !text) return;
    const StepDef& def = kStepTable[size_t(n - 1)];
    pf::CharAnimation a;
    a.order = def.outOrder;
    a.state = utils::charStateOf(consts.OutAnimations, def.outPreset);
    a.charDelay = def.outDelay;
    a.removeWhenDone = true;
    a.onComplete = [this, n] { m_room.after(kNextStepDelayMs, [this, n] { next(n); }); };
    text->animateOut(std::move(a));
}

// The out animation has already removed the text from display, so only the pointer is dropped. The
// hand shown for step 8 is hidden here, as step 9 does not use it.
void RoomTutorial::next(int n) {
    if (m_stopped || step != n) return;
    text.reset();
    if (n == 8) hand->isVisible = false;
    if (n == kSteps)
        finish();
    else
        runStep(n + 1);
}

void RoomTutorial::finish() {
    m_room.inTutorialMode = false;
    AppState.roomTutorialViewed = true;
    DBManager.saveGame();
    clearHint();
    // One past the last step, so a late callback of step 9 no longer matches.
    step = kSteps + 1;
}

void RoomTutorial::fadeHandIn(double delay, double ms) {
    pf::rt().transitions().cancelAll(hand.get());
    hand->isVisible = true;
    hand->alpha = 0;
    pf::TweenDef d;
    d.delay = delay;
    d.time = ms;
    d.alpha = 1;
    m_room.animate(hand, d);
}

// Each completed move starts the opposite one until `waitingForTab` is cleared or the tour stops.
// The targets are absolute, 40 and 0, so repeated swings do not drift.
void RoomTutorial::swingLayer(bool out) {
    pf::TweenDef d;
    d.time = kSwingMs;
    d.x = out ? kSwing : 0.f;
    d.onComplete = [this, out] {
        if (!m_stopped && waitingForTab) swingLayer(!out);
    };
    m_room.animate(m_room.tutorialLayer, d);
}

void RoomTutorial::bobHand(bool up) {
    pf::TweenDef d;
    d.time = kSwingMs;
    d.delta = true;
    // The moves are relative, -40 then +40, so the hand returns to wherever textIn() placed it.
    d.y = up ? -kBob : kBob;
    d.onComplete = [this, up] {
        if (!m_stopped && waitingForButton) bobHand(!up);
    };
    m_room.animate(hand, d);
}

pf::Json RoomTutorial::dumpState() const {
    pf::Json j;
    j["step"] = step;
    j["pendingNext"] = pendingNext;
    j["waitingForTab"] = waitingForTab;
    j["waitingForButton"] = waitingForButton;
    j["text"] = text ? pf::Json(text->text()) : pf::Json();
    j["handVisible"] = hand && hand->isVisible;
    // The "hand" entry is left out until start() has created the image.
    if (hand) j["hand"] = {{"x", hand->x}, {"y", hand->y}, {"rotation", hand->rotation}};
    return j;
}
