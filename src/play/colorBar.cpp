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
Geometry geometryFor(const std::string& variant) {
    if (variant.empty()) return {512, 64, 12, 4};
    return {256, 64, 10, 8};
}

constexpr double kSweepMs = 2000;  // a full sweep of a fill
constexpr double kFadeMs = 250;
constexpr double kCountMs = 150;
constexpr double kPulseMs = 100;
constexpr double kSettleMs = 300;

std::string number(double v) {
    return std::to_string(int64_t(std::floor(v + 0.5)));
}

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

const TextAnimPreset* inPreset(int n) {
    if (n < 1 || n > int(consts.InAnimations.size())) return nullptr;
    return &consts.InAnimations[size_t(n - 1)];
}

std::string mode(int n, const char* fallback) {
    if (n < 1 || n > int(consts.modes.size())) return fallback;
    return consts.modes[size_t(n - 1)];
}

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

// The text group settles back to scale 1 and the text ends on the bar's current numbers.
void finishText(const std::shared_ptr<ColorBar>& bar, GameScene* scene, bool immediate) {
    setText(*bar, bar->finalText());
    if (!bar->textGrp) return;
    auto& tr = pf::rt().transitions();
    tr.cancel(bar->textTween);
    utils::untrackTransition(scene, bar->textTween);
    if (immediate) {
        bar->textGrp->xScale = bar->textGrp->yScale = 1;
        return;
    }
    pf::TweenDef d;
    d.time = kSettleMs;
    d.xScale = d.yScale = 1;
    auto id = std::make_shared<pf::TweenId>();
    d.onComplete = [scene, id] { utils::untrackTransition(scene, *id); };
    *id = tr.to(bar->textGrp, d);
    bar->textTween = *id;
    utils::trackTransition(scene, nullptr, *id);
}

void pulse(const std::shared_ptr<ColorBar>& bar, GameScene* scene) {
    if (!bar->textGrp) return;
    auto& tr = pf::rt().transitions();
    tr.cancel(bar->textTween);
    utils::untrackTransition(scene, bar->textTween);
    pf::TweenDef d;
    d.time = kPulseMs;
    d.xScale = d.yScale = 1.25f;
    std::weak_ptr<pf::Group> grp = bar->textGrp;
    auto id = std::make_shared<pf::TweenId>();
    d.onComplete = [grp, scene, id] {
        utils::untrackTransition(scene, *id);
        if (auto g = grp.lock()) g->xScale = g->yScale = 1;
    };
    *id = tr.to(bar->textGrp, d);
    bar->textTween = *id;
    utils::trackTransition(scene, nullptr, *id);
}

// Hides or shows a fill once it has reached its scale; within MATH_SMALL of its cap it keeps
// the state it had, so a bar resting on a threshold does not flicker between two colours.
void applyColourRule(const std::shared_ptr<ColorBar>& bar, ColorBar::Fill& fill, GameScene* scene, bool immediate) {
    if (!fill.image) return;
    const double r = bar->ratio();
    auto& tr = pf::rt().transitions();
    if (r > fill.cap + consts.MATH_SMALL) {
        if (immediate) {
            tr.cancel(fill.fade);
            utils::untrackTransition(scene, fill.fade);
            fill.image->alpha = 0;
        } else if (!tr.isActive(fill.fade) && fill.image->alpha > 0) {
            pf::TweenDef d;
            d.time = kFadeMs;
            d.alpha = 0;
            auto id = std::make_shared<pf::TweenId>();
            d.onComplete = [scene, id] { utils::untrackTransition(scene, *id); };
            *id = tr.to(fill.image, d);
            fill.fade = *id;
            utils::trackTransition(scene, nullptr, *id);
        }
    } else if (r < fill.cap - consts.MATH_SMALL) {
        tr.cancel(fill.fade);
        utils::untrackTransition(scene, fill.fade);
        fill.image->alpha = 1;
    }
}

// Moves fill `i` to the bar's ratio (up to the fill's cap) at the sweep's speed; the green fill's
// arrival runs the completions waiting for it.
void moveFill(pf::Runtime& rt, const ColorBarPtr& bar, int i, bool immediate, GameScene* scene) {
    ColorBar::Fill& fill = *bar->fill(i);
    if (!fill.image) return;
    // A newer update takes over the fill from where it stands; two animations of one
    // scale would leave it wherever the older one ended.
    rt.transitions().cancel(fill.move);
    utils::untrackTransition(scene, fill.move);
    const double target = std::min(fill.cap, bar->ratio());
    const double present = fill.image->xScale;
    pf::TweenDef d;
    d.time = immediate ? 1 : std::max(1.0, std::abs(target - present) * kSweepMs);
    d.easing = pf::Easing::Linear;
    d.xScale = float(target);
    const bool isGreen = i == 2;
    std::weak_ptr<ColorBar> weak = bar;
    auto id = std::make_shared<pf::TweenId>();
    d.onComplete = [weak, i, scene, immediate, isGreen, id] {
        utils::untrackTransition(scene, *id);
        auto b = weak.lock();
        if (!b) return;
        applyColourRule(b, *b->fill(i), scene, immediate);
        if (isGreen) {
            auto done = std::move(b->m_pendingDone);
            b->m_pendingDone.clear();
            for (auto& fn : done)
                if (fn) fn();
        }
    };
    *id = rt.transitions().to(fill.image, d);
    fill.move = *id;
    utils::trackTransition(scene, nullptr, *id);
}

// The number counts from `from` to the bar's value in at most four pulsing steps; the last one
// settles the text on the bar's numbers, whatever later updates have made of them.
void startCount(pf::Runtime& rt, const ColorBarPtr& bar, GameScene* scene, double from, double delta) {
    int n = int(std::min(4.0, std::floor(delta)));
    if (n == 0) n = 1;  // a fractional gain still counts once
    const double step = delta / n;
    const double reached = bar->value;
    struct Count {
        double shown;
        pf::TimerId id;
    };
    auto count = std::make_shared<Count>(Count{from, {}});
    std::weak_ptr<ColorBar> weak = bar;
    pf::TimerDef t;
    t.delay = kCountMs;
    t.iterations = n > 0 ? n + 1 : 0;
    t.owner = bar;
    t.onTimer = [weak, scene, count, step, reached](int) {
        auto b = weak.lock();
        if (!b) return;
        count->shown += step;
        pulse(b, scene);
        music.playEventSound("count", Music::treasureStartChannel);
        if (count->shown >= reached - 1e-9) {
            pf::rt().timers().cancel(count->id);
            utils::untrackTimer(scene, count->id);
            if (b->textGrp) b->textGrp->xScale = b->textGrp->yScale = 1.25f;
            finishText(b, scene, false);
            return;
        }
        const std::string shown = number(count->shown);
        setText(*b, b->showTotal ? shown + "/" + number(b->total) : shown);
    };
    count->id = rt.timers().start(std::move(t));
    utils::trackTimer(scene, nullptr, count->id);
}

}  // namespace

double ColorBar::ratio() const {
    if (value > 0 && total > 0) return value / total;
    return consts.ZERO;
}

std::string ColorBar::finalText() const {
    return showTotal ? number(value) + "/" + number(total) : number(value);
}

ColorBar::Fill* ColorBar::fill(int index) {
    return index >= 0 && index < 3 ? &m_fills[size_t(index)] : nullptr;
}

namespace colorBar {

void instantAppear(pf::BitmapText& text) {
    text.animateIn(appearFrom(inPreset(7), mode(4, "ALL")));
}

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
    update(bar, 0, true, scene);
    return bar;
}

void update(const ColorBarPtr& bar, double delta, bool immediate, GameScene* scene, std::function<void()> onDone,
            const std::string& soundName) {
    if (!bar || !bar->isAlive()) return;
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return;
    const double old = bar->value;
    bar->value = old + delta;
    if (bar->value > bar->total) bar->total = bar->value;

    if (onDone) bar->m_pendingDone.push_back(std::move(onDone));
    for (int i = 0; i < 3; ++i) moveFill(*rt, bar, i, immediate, scene);

    if (immediate || delta == 0) finishText(bar, scene, true);
    else startCount(*rt, bar, scene, old, delta);

    if (!soundName.empty() && !immediate) music.playEventSound(soundName);
}

void SetTotal(const ColorBarPtr& bar, double total) {
    if (bar) bar->total = total;
}

void InitSteps(const ColorBarPtr& bar, double n) {
    if (!bar) return;
    bar->total = n;
    bar->value = n;
    update(bar, 0, true, AppState.currentScene.as<GameScene>());
}

}  // namespace colorBar
