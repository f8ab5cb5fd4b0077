/*
 * Builds the boost meter, raises its bars to an announced level and runs the celebration when that
 * level is full. New draws the meter at the level stored in user; update takes the pending boost
 * from user, stores its value and animates the three bars. The green bar's arrival leads to
 * complete, which resets the stored progress, starts the fireworks, headline and reward lines,
 * hands out the rewards and schedules the emptying of the meter. Callbacks that outlive a call
 * hold weak pointers and do nothing once their object is gone, while the scene is held as a plain
 * pointer and has to outlive them.
 */
#include "economy/globalBoost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "play/particleEffect.h"
#include "state/user.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace globalBoost {

namespace {

constexpr float kCentreX = pf::kContentWidth / 2;
constexpr float kCentreY = pf::kContentHeight / 2;
constexpr float kSlideFrom = 120;
constexpr float kOvershoot = 12;
// Multiplied by barSize in New, so at the default 0.5 the fills start 3 units above the base.
constexpr float kFillInset = 6;  // the fills start this far along the background's axis
constexpr float kCaptionGap = 8;
constexpr double kFireworksGapMs = 500;
constexpr int kFireworks = 4;
constexpr float kFireworksDx = 240, kFireworksDy = 360;
constexpr float kHeadlineShift = 200;
constexpr double kPulseMs = 500;
// Pulses start at 0, 500, ... 4000 ms, so the last one ends at 4500 ms, before the fade at
// kHeadlineMs touches the same text.
constexpr int kPulses = 9;  // at once, then 8 more
constexpr double kHeadlineMs = 5000;
constexpr double kHeadlineFadeMs = 500;
constexpr double kRewardGapMs = 1000;
constexpr double kRewardGrowMs = 800;
constexpr double kRewardFadeMs = 500;
constexpr float kRewardScale = 1.5f;
constexpr float kExplainWidth = 480;
constexpr float kExplainShade = 0.7f;

pf::Color rgba(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

std::shared_ptr<pf::Text> embossed(const std::string& text, const std::string& font, float size, pf::Group* parent) {
    pf::TextDef d;
    d.text = text;
    d.font = font;
    d.fontSize = size;
    d.color = rgba(consts.textBoxTextColor);
    d.embossed = true;
    d.parent = parent;
    return pf::newText(d);
}

// Whole numbers print without decimals and others in short form: 50 gives "50", 1.5 gives "1.5".
std::string amount(double v) {
    char buf[32];
    if (std::floor(v) == v) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Undoes both ways a bar gets hidden: raise either clears isVisible at once or fades alpha to 0,
// so both have to be restored along with the length.
void showAgain(const std::shared_ptr<pf::Image>& bar, double length) {
    bar->xScale = float(length);
    bar->alpha = 1;
    bar->isVisible = true;
}

// Red and yellow go back to their empty length at once; green, which shows the full level, fades
// out first and is reset only when it can no longer be seen. celebrating stays true until that
// fade ends.
void emptyMeter(const GlobalBoostMeterPtr& meter, GameScene* scene) {
    showAgain(meter->red, consts.ZERO);
    showAgain(meter->yellow, consts.ZERO);
    pf::TweenDef fade;
    fade.time = kFadeMs;
    fade.alpha = 0;
    std::weak_ptr<GlobalBoostMeter> weak = meter;
    fade.onComplete = [weak] {
        if (auto m = weak.lock()) showAgain(m->green, consts.ZERO);
        if (auto m = weak.lock()) m->celebrating = false;
    };
    scene->animate(meter->green, fade);
}

void fireworks(pf::Group& view, GameScene* scene, const GlobalBoostMeterPtr& meter) {
    music.playEventSound("fireworks");
    std::weak_ptr<pf::Group> weakView = std::static_pointer_cast<pf::Group>(view.shared_from_this());
    auto one = [weakView] {
        auto v = weakView.lock();
        if (!v) return;
        pf::Random& rng = pf::random();
        // An invisible one-unit rectangle that only marks a random place around the centre for the
        // particle effect.
        auto spot = pf::newRect(kCentreX + float(rng.range(-int(kFireworksDx), int(kFireworksDx))),
                                kCentreY + float(rng.range(-int(kFireworksDy), int(kFireworksDy))), 1, 1, v.get());
        spot->isVisible = false;
        particleEffect::addGlobalBoostFireworks(spot);
    };
    one();
    // The first burst has already run, so the timer repeats kFireworks - 1 = 3 times, at 500, 1000
    // and 1500 ms.
    scene->every(kFireworksGapMs, [one](int) { one(); }, kFireworks - 1, meter);
}

void headline(pf::Group& view, GameScene* scene, const GlobalBoostMeterPtr& meter) {
    auto text = embossed(i10l.getString("boost2"), consts.fontName, float(1.5 * consts.headerFontSize), &view);
    text->x = kCentreX;
    text->y = kCentreY - kHeadlineShift;
    meter->headline = text;
    std::weak_ptr<pf::Text> weak = text;
    auto pulse = [scene, weak] {
        auto t = weak.lock();
        if (!t) return;
        pf::TweenDef d;
        d.time = kPulseMs;
        // The direction follows from the current scale, so no counter is kept: 1 grows to 2, 2
        // shrinks to 0.8, 0.8 grows to 2 again. Both targets must stay on opposite sides of 1 or
        // the pulsing stops alternating.
        d.xScale = d.yScale = t->xScale <= 1 ? 2.f : 0.8f;
        scene->animate(t, d);
    };
    pulse();
    scene->every(kPulseMs, [pulse](int) { pulse(); }, kPulses - 1, text);
    scene->after(kHeadlineMs, [scene, weak] {
        auto t = weak.lock();
        if (!t) return;
        pf::TweenDef d;
        d.time = kHeadlineFadeMs;
        d.alpha = 0;
        d.onComplete = [weak] {
            if (auto s = weak.lock()) s->removeSelf();
        };
        scene->animate(t, d);
    }, text);
}

void rewardLines(pf::Group& view, GameScene* scene, const GlobalBoostMeterPtr& meter, const Boost& b) {
    std::vector<std::string> lines;
    // These tests ask whether a reward is present, not whether it is above zero, so a reward of 0
    // still gets its line.
    if (b.xp) lines.push_back(amount(*b.xp) + " " + i10l.getString("coin"));
    if (b.addBall) lines.push_back(amount(*b.addBall) + " " + i10l.getString("balls"));
    if (b.removeBall) lines.push_back(amount(*b.removeBall) + " " + i10l.getString("removeballs"));
    std::weak_ptr<pf::Group> weakView = std::static_pointer_cast<pf::Group>(view.shared_from_this());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line i appears (i + 1) seconds after the start. Each one grows for 800 ms and then fades
        // for 500, so the first shows from 1000 to 2300 ms and overlaps the second, which starts
        // at 2000. The text is copied into the callback because the list is gone when the timer
        // fires.
        scene->after(kRewardGapMs * double(i + 1), [scene, weakView, weakMeter = std::weak_ptr(meter), line = lines[i]] {
            auto v = weakView.lock();
            if (!v) return;
            if (auto m = weakMeter.lock()) m->rewardLines += 1;
            auto text = embossed(line, consts.headingFontName, float(consts.headerFontSize), v.get());
            text->name = "boostReward";
            text->x = kCentreX;
            text->y = kCentreY + kHeadlineShift;
            std::weak_ptr<pf::Text> weak = text;
            pf::TweenDef grow;
            grow.time = kRewardGrowMs;
            grow.xScale = grow.yScale = kRewardScale;
            grow.onComplete = [scene, weak] {
                auto t = weak.lock();
                if (!t) return;
                pf::TweenDef fade;
                fade.time = kRewardFadeMs;
                fade.alpha = 0;
                fade.onComplete = [weak] {
                    if (auto s = weak.lock()) s->removeSelf();
                };
                scene->animate(t, fade);
            };
            scene->animate(text, grow);
        }, meter);
    }
}

// Does nothing below a full level, so update can call it after any rise. The rewards are granted
// here at once, without waiting for the lines that announce them, and bonusXP is overwritten, not
// added to.
void complete(const GlobalBoostMeterPtr& meter, GameScene* scene, const Boost& b) {
    if (b.val + consts.MATH_SMALL < 1) return;
    // Progress is reset before the show starts, so a meter built during the celebration already
    // begins empty. Storing id + 1 retires this boost: after boost 4 completes the stored id is 5,
    // and update ignores a later announcement that still carries 4.
    user.SetBoostVal(consts.ZERO);
    user.SetBoostId(b.id + 1);
    meter->celebrating = true;
    meter->rewardLines = 0;
    pf::Group& view = scene->view();
    fireworks(view, scene, meter);
    headline(view, scene, meter);
    rewardLines(view, scene, meter, b);
    if (b.xp) AppState.bonusXP = *b.xp;
    if (b.addBall) user.updateAddBalls(*b.addBall);
    if (b.removeBall) user.updateRemoveBalls(*b.removeBall);
    std::weak_ptr<GlobalBoostMeter> weak = meter;
    scene->after(kEmptyAfterMs, [weak, scene] {
        if (auto m = weak.lock()) emptyMeter(m, scene);
    }, meter);
}

// Grows one bar to min(cap, level); a bar whose maximum the level exceeds fades out when it
// gets there. Gives whether it grows.
bool raise(GameScene* scene, const std::shared_ptr<pf::Image>& bar, double level, double cap,
           std::function<void()> then) {
    const double small = consts.MATH_SMALL;
    const double target = std::min(cap, level);
    const bool exceeded = level > cap + small;
    const double current = double(bar->xScale);
    if (current >= target - small) {
        // The bar already stands at its cap and the level lies beyond it, so it goes at once and
        // leaves the longer bars showing. `then` is not called on this path; the false result
        // tells the caller to do that work itself.
        if (exceeded) bar->isVisible = false;
        return false;
    }
    pf::TweenDef d;
    // The time is proportional to the distance, so a rise from 0.25 to 0.75 takes 1000 ms. A bar
    // with a lower cap therefore arrives earlier than one that has further to go.
    d.time = (target - current) * kFullRiseMs;
    d.xScale = float(target);
    std::weak_ptr<pf::Image> weak = bar;
    d.onComplete = [scene, weak, exceeded, then = std::move(then)] {
        auto b = weak.lock();
        if (b && exceeded) {
            pf::TweenDef fade;
            fade.time = kFadeMs;
            fade.alpha = 0;
            scene->animate(b, fade);
        }
        if (then) then();
    };
    scene->animate(bar, d);
    return true;
}

}  // namespace

GlobalBoostMeterPtr New(pf::Group& parent, GameScene* scene, float barSize, float x, float y) {
    auto meter = std::make_shared<GlobalBoostMeter>();
    meter->name = "globalBoost";
    meter->scene = scene;
    parent.insert(meter);
    const double v = user.LastBoostVal();
    const double small = consts.MATH_SMALL;

    // Built with the base at the origin, growing upwards; centred on its bounds below.
    auto along = [&](const char* id) {
        auto img = assetLoader.NewImage(id, 1, barSize);
        meter->insert(img);
        // Turned this way, an image's own x axis points up the screen, which is why lengths are
        // set through xScale and read through width().
        img->rotation = -90;
        return img;
    };
    meter->bg = along("scoreBarBG");
    meter->bg->alpha = 0.6f;
    const float length = meter->bg->width();
    meter->bg->y = -length / 2;
    auto fill = [&](const char* id, double len) {
        auto img = along(id);
        // With the anchor at its start, a fill grows from the base upwards instead of from its
        // middle in both directions.
        img->anchorX = 0;
        img->y = -kFillInset * barSize;
        img->xScale = float(len);
        return img;
    };
    meter->green = fill("scoreBarGreen", v);
    meter->yellow = fill("scoreBarYellow", std::min(consts.BarYelloMax, v));
    meter->red = fill("scoreBarRed", std::min(consts.BarRedMax, v));
    // The three fills share one base, so a shorter colour is hidden once the level has passed its
    // maximum. This matches the state raise leaves behind after an animated rise.
    meter->red->isVisible = v <= consts.BarRedMax + small;
    meter->yellow->isVisible = v <= consts.BarYelloMax + small;
    meter->frame = along("scoreBar");
    meter->frame->y = -length / 2;

    const float captionSize = float(consts.messageTitleFontSize - 4);
    meter->title = embossed(i10l.getString("global"), consts.fontName, captionSize, meter.get());
    meter->title->y = kCaptionGap + meter->title->height() / 2;
    meter->title2 = embossed(i10l.getString("boost"), consts.fontName, captionSize, meter.get());
    meter->title2->y = meter->title->y + meter->title->height() / 2 + meter->title2->height() / 2;

    const float top = -length, bottom = meter->title2->y + meter->title2->height() / 2;
    const float mid = (top + bottom) / 2;
    // Moves the children so that the group's origin is the middle of bar and captions together.
    // With a length of 300 and the captions ending at 60, mid is -120 and half is 180: the
    // contents then span -180 to 180, and placing the group at y - half puts the bottom edge at y.
    for (const auto& child : meter->children()) child->y -= mid;
    const float half = (bottom - top) / 2;

    meter->x = x - kSlideFrom;
    meter->y = y - half;
    utils::moveTransition(meter, {}, x, y - half, kOvershoot, 0, scene);

    std::weak_ptr<GlobalBoostMeter> weak = meter;
    // The listener belongs to the meter, so capturing a shared pointer would make the meter keep
    // itself alive.
    meter->setTouchListener([weak](const pf::TouchEvent& e) {
        auto m = weak.lock();
        if (!m) return false;
        pf::Runtime& rt = pf::rt();
        if (e.phase == pf::TouchPhase::Began) {
            rt.setFocus(m.get(), e.id);
            return true;
        }
        if (e.phase == pf::TouchPhase::Moved) return true;
        // Only a touch that began on the meter holds its focus. The focus is released for a
        // cancelled touch as well, but only a normal end opens the explanation.
        if (rt.focus(e.id) != m.get()) return false;
        rt.setFocus(nullptr, e.id);
        if (e.phase == pf::TouchPhase::Ended) explain(m);
        return true;
    });
    ui::makeFocusable(meter);
    return meter;
}

void update(const GlobalBoostMeterPtr& meter, GameScene* scene) {
    if (!meter || !meter->isAlive()) return;
    if (!scene) scene = meter->scene;
    if (!scene) return;
    const std::optional<Boost> pending = user.GetCurrBoost();
    if (!pending) return;
    const Boost b = *pending;
    // An older boost, or no rise beyond the tolerance.
    if (b.id < user.LastBoostId() || b.val <= user.LastBoostVal() + consts.MATH_SMALL) return;
    user.SetCurrBoost(std::nullopt);
    // Stored before the bars move, so a meter built by New in the meantime starts at the new
    // level.
    user.SetBoostVal(b.val);

    std::weak_ptr<GlobalBoostMeter> weak = meter;
    raise(scene, meter->red, b.val, consts.BarRedMax, {});
    raise(scene, meter->yellow, b.val, consts.BarYelloMax, {});
    // Only green carries the completion step, because its cap is 1 and it alone can show a full
    // meter.
    const bool grows = raise(scene, meter->green, b.val, 1, [weak, scene, b] {
        if (auto m = weak.lock()) complete(m, scene, b);
    });
    // Green may already stand at the target, and then no animation will end to trigger the
    // completion.
    if (!grows) complete(meter, scene, b);
    music.playEventSound("barRise");
}

void explain(const GlobalBoostMeterPtr& meter) {
    music.playEventSound("buttonSelect");
    pf::Group* parent = meter->parent();
    auto shade = utils::createBG(parent);
    shade->alpha = kExplainShade;
    // The box's callback must not keep the shade alive; if the shade has already gone with its
    // parent, the button has nothing to remove.
    std::weak_ptr<pf::Image> weak = shade;
    BoxDef box;
    box.title = i10l.getString("globalBoostDescTitle");
    box.text = i10l.getString("globalBoostDescText");
    box.showButton = true;
    box.okText = i10l.getString("gotit");
    box.width = kExplainWidth;
    box.x = kCentreX;
    box.y = kCentreY;
    box.onok = [weak](const pf::TouchEvent&) {
        if (auto s = weak.lock()) s->removeSelf();
    };
    utils::messageBox(box);
}

pf::Json dumpState(const GlobalBoostMeter& m) {
    auto bar = [](const std::shared_ptr<pf::Image>& b) {
        // A bar counts as visible only when both tests hold, since a faded bar keeps isVisible
        // true with alpha 0.
        return pf::Json{{"length", b->xScale}, {"visible", b->isVisible && b->alpha > 0}};
    };
    return {{"red", bar(m.red)},
            {"yellow", bar(m.yellow)},
            {"green", bar(m.green)},
            {"x", m.x},
            {"y", m.y},
            {"celebrating", m.celebrating},
            {"rewardLines", m.rewardLines},
            {"headline", !m.headline.expired()}};
}

}  // namespace globalBoost
