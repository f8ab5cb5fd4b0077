/*
 * Draws a progress bar from three stacked fills and a number that share one value and total. New
 * builds the images and text and ends with an immediate update; later changes go through update,
 * which stores the new value at once and lets the display catch up. Each fill moves towards the
 * same ratio but stops at its own cap, and once there the colour rule hides or shows it, so
 * passing a cap uncovers the colour beneath. Meanwhile the number counts up on a scene timer.
 * Completion callbacks wait in the bar until the green fill arrives.
 */
#include "play/colorBar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "ui/utils.h"

namespace {

// Images of one variant and their sizes at factor 1.
struct Geometry {
    float baseW, baseH, insetW, insetH;
};
// The insets are totals for both sides, taken off the outer size to get the fill size: the plain
// bar is 512 wide outside and 500 inside. Any non-empty variant gets the half-width images.
Geometry geometryFor(const std::string& variant) {
    if (variant.empty()) return {512, 64, 12, 4};
    return {256, 64, 10, 8};
}

// Time goes by distance, so a ratio change of 0.25 takes 500 ms.
constexpr double kSweepMs = 2000;  // a full sweep of a fill
constexpr double kFadeMs = 250;
constexpr double kCountMs = 150;
constexpr double kPulseMs = 100;
constexpr double kSettleMs = 300;

// Rounds halves upwards, so 22.5 shows as 23.
std::string number(double v) {
    return std::to_string(int64_t(std::floor(v + 0.5)));
}

// Members the preset leaves unset keep the defaults of CharAnimation, while time and easing are
// copied from any preset. A null preset gives an animation with default state.
pf::CharAnimation appearFrom(const TextAnimPreset* preset, const std::string& mode) {
    pf::CharAnimation a;
    a.order = pf::charOrderFromName(mode);
    a.startDelay = 0;
    a.charDelay = 40;
    a.loop = false;
    a.restartOnChange = true;
    a.hideBefore = true;
    if (preset) {
        if (preset->xScale) a.state.xScale = float(*preset->xScale);
        if (preset->yScale) a.state.yScale = float(*preset->yScale);
        if (preset->x) a.state.x = float(*preset->x);
        if (preset->y) a.state.y = float(*preset->y);
        if (preset->alpha) a.state.alpha = float(*preset->alpha);
        if (preset->rotation) a.state.rotation = float(*preset->rotation);
        a.state.time = preset->time;
        a.state.easing = preset->easing == TextEasing::InQuad ? pf::Easing::InQuad : pf::Easing::OutQuad;
    }
    return a;
}

// Presets are numbered from 1; a number outside the list gives null, which appearFrom accepts.
const TextAnimPreset* inPreset(int n) {
    if (n < 1 || n > int(consts.InAnimations.size())) return nullptr;
    return &consts.InAnimations[size_t(n - 1)];
}

std::string mode(int n, const char* fallback) {
    if (n < 1 || n > int(consts.modes.size())) return fallback;
    return consts.modes[size_t(n - 1)];
}

// Puts the icon 4 units past the right edge of the centred text: a text 60 wide at x 0 with an
// icon 40 wide gives 30 + 20 + 4 = 54. It has to run again whenever the text's width may have
// changed.
void placeIcon(ColorBar& bar) {
    if (!bar.txtIcon || !bar.scoreText) return;
    bar.txtIcon->x = bar.scoreText->x + bar.scoreText->width() / 2 + bar.txtIcon->width() / 2 + 4;
    bar.txtIcon->y = bar.scoreText->y;
}

void setText(ColorBar& bar, const std::string& text) {
    if (!bar.scoreText) return;
    if (bar.scoreText->text() != text) bar.scoreText->setText(text);
    placeIcon(bar);
}

// Stops one of the bar's running animations, whichever scene started it (a cancelled or
// finished one is left alone).
void stopTween(GameScene* scene, pf::TweenId& id) {
    if (scene) scene->cancel(id);
    else if (pf::Runtime* rt = pf::Runtime::current()) rt->transitions().cancel(id);
    // Clearing the id keeps a later stop from acting on an animation that is no longer the bar's.
    id = {};
}

// The text group settles back to scale 1 and the text ends on the bar's current numbers.
void finishText(const std::shared_ptr<ColorBar>& bar, GameScene* scene, bool immediate) {
    setText(*bar, bar->finalText());
    if (!bar->textGrp) return;
    // A pulse still running would go on writing the group's scale against the settling below.
    stopTween(scene, bar->textTween);
    if (immediate || !scene) {
        bar->textGrp->xScale = bar->textGrp->yScale = 1;
        return;
    }
    pf::TweenDef d;
    d.time = kSettleMs;
    d.xScale = d.yScale = 1;
    bar->textTween = scene->animate(bar->textGrp, d);
}

// Swells the text to 1.25 and snaps it back to 1. The 100 ms fit within the 150 ms between two
// counts, so one pulse can end before the next begins.
void pulse(const std::shared_ptr<ColorBar>& bar, GameScene& scene) {
    if (!bar->textGrp) return;
    stopTween(&scene, bar->textTween);
    pf::TweenDef d;
    d.time = kPulseMs;
    d.xScale = d.yScale = 1.25f;
    // The weak pointer keeps the callback from holding the text group alive after the bar has
    // gone.
    std::weak_ptr<pf::Group> grp = bar->textGrp;
    d.onComplete = [grp] {
        if (auto g = grp.lock()) g->xScale = g->yScale = 1;
    };
    bar->textTween = scene.animate(bar->textGrp, d);
}

// Hides or shows a fill once it has reached its scale; within MATH_SMALL of its cap it keeps
// the state it had, so a bar resting on a threshold does not flicker between two colours.
void applyColourRule(const std::shared_ptr<ColorBar>& bar, ColorBar::Fill& fill, GameScene* scene, bool immediate) {
    if (!fill.image) return;
    const double r = bar->ratio();
    if (r > fill.cap + consts.MATH_SMALL) {
        if (immediate || !scene) {
            stopTween(scene, fill.fade);
            // A fade already under way is left to run, since restarting it with every arrival
            // would keep putting off its end.
            fill.image->alpha = 0;
        } else if (!pf::rt().transitions().isActive(fill.fade) && fill.image->alpha > 0) {
            pf::TweenDef d;
            d.time = kFadeMs;
            d.alpha = 0;
            fill.fade = scene->animate(fill.image, d);
        }
    } else if (r < fill.cap - consts.MATH_SMALL) {
        // The ratio has fallen back under the cap, so a fade in progress must stop before the fill
        // is made opaque again.
        stopTween(scene, fill.fade);
        fill.image->alpha = 1;
    }
}

// Fill `i` has reached its scale: its colour rule, and for the green fill the completions
// waiting for it.
void fillArrived(const ColorBarPtr& bar, int i, GameScene* scene, bool immediate) {
    ColorBar::Fill* fill = bar->fill(i);
    if (!fill) return;
    applyColourRule(bar, *fill, scene, immediate);
    if (i != 2) return;
    // The list is emptied before the callbacks run, because one of them may call update and add a
    // new completion, which then waits for its own arrival.
    auto done = std::move(bar->m_pendingDone);
    bar->m_pendingDone.clear();
    for (auto& fn : done)
        if (fn) fn();
}

// Moves fill `i` to the bar's ratio (up to the fill's cap) at the sweep's speed; at once when
// immediate or when no scene would stop the animation.
void moveFill(const ColorBarPtr& bar, int i, bool immediate, GameScene* scene) {
    ColorBar::Fill* slot = bar->fill(i);
    if (!slot || !slot->image) return;
    ColorBar::Fill& fill = *slot;
    // A newer update takes over the fill from where it stands; two animations of one
    // scale would leave it wherever the older one ended.
    stopTween(scene, fill.move);
    // With a cap of 0.5 and a ratio of 0.8 the fill stops at 0.5, and the colour rule then hides
    // it.
    const double target = std::min(fill.cap, bar->ratio());
    if (immediate || !scene) {
        fill.image->xScale = float(target);
        // Completions waiting on the green fill run here, before update returns.
        fillArrived(bar, i, scene, true);
        return;
    }
    pf::TweenDef d;
    // Going from 0.25 to 0.75 takes 1000 ms. A fill already in place still gets a 1 ms animation,
    // so its arrival is handled the same way.
    d.time = std::max(1.0, std::abs(target - double(fill.image->xScale)) * kSweepMs);
    d.easing = pf::Easing::Linear;
    d.xScale = float(target);
    std::weak_ptr<ColorBar> weak = bar;
    d.onComplete = [weak, i, scene] {
        if (auto b = weak.lock()) fillArrived(b, i, scene, false);
    };
    fill.move = scene->animate(fill.image, d);
}

// The number counts from `from` to the bar's value in at most four pulsing steps; the last one
// settles the text on the bar's numbers, whatever later updates have made of them.
void startCount(const ColorBarPtr& bar, GameScene& scene, double from, double delta) {
    // A gain of 10 from 20 gives four steps of 2.5, showing 23, 25, 28 and then the final 30; a
    // gain of 2 gives two steps of 1. With a loss, n is negative and the step positive, so the
    // first tick is already past the goal and goes straight to the final text.
    int n = int(std::min(4.0, std::floor(delta)));
    if (n == 0) n = 1;  // a fractional gain still counts once
    const double step = delta / n;
    const double reached = bar->value;
    struct Count {
        double shown;
        pf::TimerId id;
    };
    // Shared because the tick needs the timer's id to cancel itself, and that id is known only
    // after scene.every returns.
    auto count = std::make_shared<Count>(Count{from, {}});
    std::weak_ptr<ColorBar> weak = bar;
    // The scene stops its timers before it goes, so it is there whenever this fires.
    auto tick = [weak, sc = &scene, count, step, reached](int) {
        auto b = weak.lock();
        if (!b) return;
        count->shown += step;
        pulse(b, *sc);
        music.playEventSound("count", Music::treasureStartChannel);
        // The tolerance catches sums of fractional steps that end a hair short of the goal.
        if (count->shown >= reached - 1e-9) {
            sc->cancel(count->id);
            // Starts the settling from full swell, as the pulse begun above is stopped by
            // finishText before it gets there.
            if (b->textGrp) b->textGrp->xScale = b->textGrp->yScale = 1.25f;
            finishText(b, sc, false);
            return;
        }
        const std::string shown = number(count->shown);
        setText(*b, b->showTotal ? shown + "/" + number(b->total) : shown);
    };
    // One tick more than the steps is allowed as a reserve; normally the tick that reaches the
    // goal cancels the timer.
    count->id = scene.every(kCountMs, std::move(tick), n > 0 ? n + 1 : 0, bar);
}

}  // namespace

// 30 of 120 gives 0.25. An empty bar or one without a total gets the constant instead, which also
// avoids dividing by zero.
double ColorBar::ratio() const {
    if (value > 0 && total > 0) return value / total;
    return consts.ZERO;
}

std::string ColorBar::finalText() const {
    return showTotal ? number(value) + "/" + number(total) : number(value);
}

// Index 0 is red, 1 yellow and 2 green; fillArrived relies on green being 2. Other indices give
// null.
ColorBar::Fill* ColorBar::fill(int index) {
    return index >= 0 && index < 3 ? &m_fills[size_t(index)] : nullptr;
}

namespace colorBar {

void instantAppear(pf::BitmapText& text) {
    text.animateIn(appearFrom(inPreset(7), mode(4, "ALL")));
}

// Without a configured preset the characters start from scale 1.25 and take 500 ms.
void popInAppear(pf::BitmapText& text) {
    pf::CharAnimation a = appearFrom(inPreset(1), mode(1, "LEFT_RIGHT"));
    if (!inPreset(1)) {
        a.state.xScale = a.state.yScale = 1.25f;
        a.state.time = 500;
    }
    text.animateIn(a);
}

ColorBarPtr New(pf::Group* parent, GameScene* scene, double startValue, double total, bool showTotal,
                float widthFactor, float heightFactor, float x, float y, float xOffset, float yOffset,
                std::optional<float> rotation, const std::string& variant, bool coin) {
    auto bar = std::make_shared<ColorBar>();
    bar->anchorX = bar->anchorY = 0.5f;
    bar->rotationDeg = rotation.value_or(0);
    // Keeps the starting ratio at 1 or less, which is why the green fill needs no limit below.
    if (total < startValue) total = startValue;
    const double startRatio = startValue > 0 && total > 0 ? startValue / total : consts.ZERO;
    bar->showTotal = showTotal;
    bar->total = total;
    bar->value = startValue;
    if (parent) parent->insert(bar);
    else pf::rt().stage().insert(bar);

    const Geometry g = geometryFor(variant);
    bar->xSizeExt = g.baseW * widthFactor;
    bar->ySizeExt = g.baseH * heightFactor;
    bar->xSizeInt = (g.baseW - g.insetW) * widthFactor;
    bar->ySizeInt = (g.baseH - g.insetH) * heightFactor;
    bar->fontSize = int(std::floor((consts.messageTitleFontSize - 4) * widthFactor));

    auto image = [&](const std::string& id, float w, float h) {
        auto img = assetLoader.NewImageRect(id, 1, w, h);
        img->rotation = bar->rotationDeg;
        bar->insert(img);
        return img;
    };
    auto placeFill = [&](const std::shared_ptr<pf::Image>& img, double scale) {
        // Anchored at its left edge, a fill grows to the right as xScale rises, so the scale can
        // be the ratio itself.
        img->anchorX = 0;
        img->xScale = float(scale);
        const float inset = 8 * widthFactor;
        if (bar->rotationDeg == -90) {
            img->x = -bar->xSizeExt / 2;
            img->y = -inset;
        } else {
            img->x = -bar->xSizeExt / 2 + inset;
            img->y = 0;
        }
    };
    const std::string base = "scoreBar" + variant;
    bar->scoreBarBG = image(base + "BG", bar->xSizeExt, bar->ySizeExt);
    bar->scoreBarBG->alpha = 0.6f;
    // Green goes in first and red last, so that red covers the others until its cap is passed.
    bar->green = image(base + "Green", bar->xSizeInt, bar->ySizeInt);
    placeFill(bar->green, startRatio);
    bar->yellow = image(base + "Yellow", bar->xSizeInt, bar->ySizeInt);
    placeFill(bar->yellow, std::min(consts.BarYelloMax, startRatio));
    bar->red = image(base + "Red", bar->xSizeInt, bar->ySizeInt);
    placeFill(bar->red, std::min(consts.BarRedMax, startRatio));
    bar->frame = image(base, bar->xSizeExt, bar->ySizeExt);
    bar->m_fills[0].image = bar->red;
    bar->m_fills[0].cap = consts.BarRedMax;
    bar->m_fills[1].image = bar->yellow;
    bar->m_fills[1].cap = consts.BarYelloMax;
    bar->m_fills[2].image = bar->green;
    bar->m_fills[2].cap = 1;

    // Text and coin share this group, so a pulse scales both together.
    bar->textGrp = pf::newGroup(bar.get());
    bar->scoreText = utils::createFontText(bar->finalText(), 0, 0, 512, "FONT4", bar->textGrp.get(), scene);
    instantAppear(*bar->scoreText);
    if (coin) {
        bar->txtIcon = assetLoader.NewImage("coin", 1, 1);
        bar->textGrp->insert(bar->txtIcon);
        placeIcon(*bar);
    }

    bar->x0 = x + xOffset;
    bar->y0 = y + yOffset;
    bar->x = bar->x0;
    bar->y = bar->y0;
    // A change of 0 applies the colour rule, so a bar that starts above a cap opens in the right
    // colour.
    update(bar, 0, true, scene);
    return bar;
}

void update(const ColorBarPtr& bar, double delta, bool immediate, GameScene* scene, std::function<void()> onDone,
            const std::string& soundName) {
    // On this early return onDone is dropped without being called.
    if (!bar || !bar->isAlive() || !pf::Runtime::current()) return;
    const double old = bar->value;
    bar->value = old + delta;
    // The total grows with the value: 90 of 100 plus 20 becomes 110 of 110, a full bar.
    if (bar->value > bar->total) bar->total = bar->value;

    // Must be queued before the fills move, since an immediate move runs the waiting completions
    // inside the loop.
    if (onDone) bar->m_pendingDone.push_back(std::move(onDone));
    for (int i = 0; i < 3; ++i) moveFill(bar, i, immediate, scene);

    if (immediate || delta == 0 || !scene) finishText(bar, scene, true);
    else startCount(bar, *scene, old, delta);

    if (!soundName.empty() && !immediate) music.playEventSound(soundName);
}

// Changes the number alone; fills and text follow at the next update.
void SetTotal(const ColorBarPtr& bar, double total) {
    if (bar) bar->total = total;
}

// Fills the bar to n of n at once. Being an immediate update, it also stops moving fills and runs
// completions still waiting from earlier ones.
void InitSteps(const ColorBarPtr& bar, double n) {
    if (!bar) return;
    bar->total = n;
    bar->value = n;
    update(bar, 0, true, AppState.currentScene.as<GameScene>());
}

}  // namespace colorBar
