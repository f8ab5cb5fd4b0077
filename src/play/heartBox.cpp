/*
 * Shows the player's lives and, below the cap, a countdown to the next one. The character state
 * holds the lives and the remaining time; each tick advances it, rewrites the texts and picks the
 * full or the countdown view. New measures the finished box to find its rest position, which show
 * then uses for sliding. The timer stops itself once the lives reach the cap, so it must be
 * started again after a loss.
 */
#include "play/heartBox.h"

#include <algorithm>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "play/clock.h"
#include "play/colorBar.h"
#include "platform/Runtime.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/utils.h"

namespace {

constexpr double kTickMs = 1000;
constexpr double kHideMs = 250;

std::shared_ptr<pf::BitmapText> popText(const std::string& text, const std::string& font, pf::Group* parent) {
    auto t = utils::createFontText(text, 0, 0, 512, font, parent);
    colorBar::popInAppear(*t);
    return t;
}

void setText(pf::BitmapText& t, const std::string& text) {
    // The pop-in replays when a text changes, so equal text is skipped: from 04:31 to 04:30 only
    // the seconds pop.
    if (t.text() != text) t.setText(text);
}

// The box of a group's content in its own coordinates.
pf::Bounds localBounds(const pf::Group& g) {
    const pf::Affine inv = g.worldTransform().inverse();
    // The first corner seeds the box, so content lying away from the origin isn't stretched to
    // include 0,0. A group without children gives default bounds.
    bool any = false;
    pf::Bounds out;
    for (const auto& c : g.children()) {
        const pf::Bounds b = c->contentBounds();
        // Two opposite corners are enough as long as the group isn't rotated.
        for (pf::Vec2 p : {pf::Vec2{b.xMin, b.yMin}, pf::Vec2{b.xMax, b.yMax}}) {
            const pf::Vec2 q = inv.apply(p);
            if (!any) {
                out = {q.x, q.y, q.x, q.y};
                any = true;
            }
            out.xMin = std::min(out.xMin, q.x);
            out.yMin = std::min(out.yMin, q.y);
            out.xMax = std::max(out.xMax, q.x);
            out.yMax = std::max(out.yMax, q.y);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<HeartBox> HeartBox::New(float right, float top) {
    auto box = std::make_shared<HeartBox>();
    box->name = "heartBox";
    pf::rt().stage().insert(box);

    box->timerBG = assetLoader.NewImage("scoreBar2Red");
    const float barW = box->timerBG->width();
    box->timerBG->xScale = 0.8f;
    box->insert(box->timerBG);

    // Uses the bar's unscaled width, which puts the heart beyond the drawn end: for a width of 300
    // the heart sits at -150, while the bar scaled by 0.8 ends at -120.
    const float heartX = -barW / 2;
    box->lifeBG = assetLoader.NewImage("heart", 1, 0.8f);
    box->lifebrokenBG = assetLoader.NewImage("heartbroken", 1, 0.8f);
    for (const auto& h : {box->lifeBG, box->lifebrokenBG}) {
        h->x = heartX;
        box->insert(h);
    }
    box->livesText = popText(std::to_string(character.lives), "FONT2", box.get());
    box->livesText->x = heartX;

    box->minuteField = popText("00", "FONT4", box.get());
    box->sep = popText(":", "FONT4", box.get());
    box->secondField = popText("00", "FONT4", box.get());
    box->fullText = popText("FULL", "FONT4", box.get());
    // Places the countdown fields, which still lie at 0,0, before the box is measured. The view
    // rule waits until after that, so the pieces of both views are still visible when measured.
    box->writeCountdown();

    const pf::Bounds b = localBounds(*box);
    // Turns the wanted edges into an origin: with right 1000 and content reaching to 180, x0 is
    // 820.
    box->x0 = right - b.xMax;
    box->y0 = top - b.yMin;
    box->x = box->x0;
    box->y = box->y0;
    box->applyViewRule();
    return box;
}

HeartBox::~HeartBox() {
    if (pf::Runtime::current()) pf::rt().timers().cancel(timerId);
}

// Chains the fields from the heart rightwards, each from the measured width of the one before, so
// it runs after every text change. With the heart at -150 and 80 wide, the minutes go to -150 + 60
// + 32 = -58; minutes 40 wide put the separator at -58 + 20 + 16 = -22.
void HeartBox::layoutCountdown() {
    if (!lifeBG) return;
    const float minX = lifeBG->x + 0.75f * lifeBG->width() + 32;
    const float sepX = minX + minuteField->width() / 2 + 16;
    const float secX = sepX + sep->width() / 2 + 32;
    minuteField->x = minX;
    sep->x = sepX;
    secondField->x = secX;
    fullText->x = secX - fullText->width() / 2;
}

void HeartBox::writeCountdown() {
    const std::string text = Clock::format(character.timeToLife);
    // Relies on two minute digits and a one-character separator: "04:31" splits into "04" and
    // "31".
    setText(*minuteField, text.substr(0, 2));
    setText(*secondField, text.substr(3));
    layoutCountdown();
}

void HeartBox::tick() {
    // At the cap the countdown waits at a full period; ticking it there would start the next
    // loss's wait short.
    if (character.lives < user.getLives()) character.tickTimeToLife();
    writeCountdown();
    setText(*livesText, std::to_string(character.lives));
    // Compared again because the tick above may just have given the last missing life.
    if (character.lives >= user.getLives()) {
        stopTimer();
        showFullView(true);
    } else {
        showFullView(false);
    }
}

// Calling this while the timer runs adds neither a second timer nor an extra tick, which would
// shorten the wait.
void HeartBox::startTimer() {
    if (!timerRunning()) {
        tick();
        // The timer holds the box weakly, so a running countdown doesn't keep it alive.
        std::weak_ptr<HeartBox> weak = std::static_pointer_cast<HeartBox>(shared_from_this());
        pf::TimerDef t;
        t.delay = kTickMs;
        t.iterations = 0;
        t.owner = weak;
        t.onTimer = [weak](int) {
            if (auto b = weak.lock()) b->tick();
        };
        timerId = pf::rt().timers().start(std::move(t));
    }
    showFullView(false);
}

void HeartBox::stopTimer() {
    if (pf::Runtime::current()) pf::rt().timers().cancel(timerId);
    timerId = {};
}

bool HeartBox::timerRunning() const {
    return pf::Runtime::current() && pf::rt().timers().isActive(timerId);
}

void HeartBox::applyViewRule() {
    showFullView(character.lives >= user.getLives());
}

void HeartBox::showFullView(bool full) {
    lifeBG->isVisible = full;
    fullText->isVisible = full;
    lifebrokenBG->isVisible = !full;
    minuteField->isVisible = !full;
    sep->isVisible = !full;
    secondField->isVisible = !full;
}

bool HeartBox::isFullView() const {
    // The heart's visibility is itself the record of the view; there is no separate flag to keep
    // in step.
    return lifeBG && lifeBG->isVisible;
}

void HeartBox::show(bool flag) {
    // Lives can change without a tick, so the number is refreshed before the box moves.
    setText(*livesText, std::to_string(character.lives));
    auto& tr = pf::rt().transitions();
    // One full width to the right of the rest position: x0 820 and width 360 give 1180.
    const float offX = x0 + width();
    if (flag) {
        tr.cancelAll(this);
        isVisible = true;
        x = offX;
        y = y0;
        utils::moveTransition(shared_from_this(), {}, x0, y0, 12, 0, AppState.currentScene.as<GameScene>());
        return;
    }
    if (!isVisible) return;
    // Drops an unfinished entry slide, so that two tweens don't move x at once.
    tr.cancelAll(this);
    pf::TweenDef d;
    d.time = kHideMs;
    d.x = offX;
    d.y = y0;
    std::weak_ptr<pf::DisplayObject> weak = shared_from_this();
    d.onComplete = [weak] {
        if (auto b = weak.lock()) b->isVisible = false;
    };
    tr.to(shared_from_this(), d);
}
