/*
 * Spawns short-lived sparks around removed candies and, for a removal with points, a wobbling
 * number that rises and fades. Each spark goes into its candy's parent group and removes itself
 * after its second tween. The tweens run through the scene passed in, so without one nothing is
 * created.
 */
#include "play/consumeEffect.h"

#include "core/assetLoader.h"
#include "platform/BitmapText.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "ui/utils.h"

namespace consumeEffect {

namespace {

constexpr float kSparkSize = 48;
constexpr double kSparkLeg = 200;
constexpr double kFloatTime = 950;
constexpr float kFloatRise = 100;

void spark(const pf::DisplayObject& point, GameScene& scene) {
    pf::Group* parent = point.parent();
    if (!parent) return;
    auto s = assetLoader.NewImageRect("spark1", 1, kSparkSize, kSparkSize);
    // Behind every candy of the layer.
    parent->insertAt(1, s);
    // The scatter range comes from the drawn width and serves both axes: width 100 at xScale 0.8
    // gives offsets from -40 to 40.
    const int half = int(point.width() * point.xScale / 2);
    s->x = point.x + float(pf::random().range(-half, half));
    s->y = point.y + float(pf::random().range(-half, half));
    s->xScale = s->yScale = 0.6f;
    s->alpha = 0.5f;
    // The callbacks hold the spark weakly, so a spark destroyed before its first leg ends simply
    // gets no fade.
    std::weak_ptr<pf::Image> weak = s;
    pf::TweenDef grow;
    grow.time = kSparkLeg;
    grow.alpha = 1;
    grow.rotation = 90;
    grow.xScale = grow.yScale = 1;
    grow.onComplete = [weak, sc = &scene] {
        auto self = weak.lock();
        if (!self) return;
        pf::TweenDef fade;
        fade.time = kSparkLeg;
        fade.alpha = 0;
        fade.xScale = fade.yScale = 0.5f;
        fade.rotation = 180;
        fade.onComplete = [weak] {
            if (auto img = weak.lock()) img->removeSelf();
        };
        sc->animate(self, fade);
    };
    scene.animate(s, grow);
}

}  // namespace

std::shared_ptr<pf::BitmapText> New(const std::vector<pf::DisplayPtr>& points, std::optional<int> value,
                                    GameScene* scene) {
    if (!scene) return nullptr;
    for (const auto& p : points) {
        if (!p) continue;
        const int n = pf::random().range(kMinSparks, kMaxSparks);
        for (int i = 0; i < n; ++i) spark(*p, *scene);
    }
    // The sparks exist by now; only the number depends on the first candy and its parent.
    if (!value || points.empty() || !points.front() || !points.front()->parent()) return nullptr;
    const auto& first = points.front();
    auto text = utils::createFontText(std::to_string(*value), first->x, first->y, 100, "FONT2", first->parent());
    pf::WobbleDef w;
    w.frequency = 90.0 * pf::random().range(1, 4);
    w.rotation = 15;
    w.xScale = w.yScale = 0.25f;
    w.x = 8;
    w.y = 16;
    w.duration = 1000;
    // The wobble outlasts the 950 ms float by 50 ms, so its end removes a text that has already
    // faded out.
    w.removeWhenDone = true;
    text->wobble(w);
    pf::TweenDef up;
    up.time = kFloatTime;
    up.y = text->y - kFloatRise;
    up.alpha = 0;
    scene->animate(text, up);
    return text;
}

}  // namespace consumeEffect
