#pragma once
// The three-colour progress bar with a counting number: the game scene's score bar and the
// header's moves bar.
//
//   auto bar = colorBar::New(layer, this, 0, target, hasScoreCond, 1, 1, 0, -4, 0, 0, std::nullopt, "2", true);
//   colorBar::update(bar, points, false, this);          // 300 ms after each removal
//   colorBar::InitSteps(movesBar, 20);                   // 20/20, full and green
//   colorBar::update(movesBar, -1, false, AppState.currentScene.as<GameScene>());
//
// Every timer and animation an update starts is the scene's (GameScene::animate, every), so
// leaving the scene stops them; without a scene an update shows at once. `value` and `total`
// change at once, so a later update (or a count that finishes last) always ends on the right
// number.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "platform/Timers.h"
#include "platform/Transitions.h"
#include "ui/GameScene.h"

class ColorBar : public pf::Group {
public:
    double value = 0;
    double total = 0;  // never below value
    bool showTotal = false;
    float xSizeExt = 0, ySizeExt = 0;  // background and frame size
    float xSizeInt = 0, ySizeInt = 0;  // fill size
    float rotationDeg = 0;             // applied to every image
    std::shared_ptr<pf::Image> scoreBarBG, green, yellow, red, frame;
    pf::GroupPtr textGrp;                   // what pulses
    std::shared_ptr<pf::BitmapText> scoreText;
    std::shared_ptr<pf::Image> txtIcon;     // the coin, when asked for
    int fontSize = 36;
    float x0 = 0, y0 = 0;                   // rest position

    // The fill fraction for the current value and total (consts.ZERO when either is 0).
    double ratio() const;
    // The text the bar ends on: value, or value "/" total.
    std::string finalText() const;

    // Animation state shared by overlapping updates: each fill's running scale move and fade,
    // the text group's running pulse, and the completions waiting for the green fill.
    struct Fill {
        std::shared_ptr<pf::Image> image;
        double cap = 1;  // the fraction at which this colour gives way to the one beneath
        pf::TweenId move, fade;
    };
    Fill* fill(int index);  // 0 red, 1 yellow, 2 green
    std::array<Fill, 3> m_fills;
    pf::TweenId textTween;
    std::vector<std::function<void()>> m_pendingDone;
};
using ColorBarPtr = std::shared_ptr<ColorBar>;

namespace colorBar {

// parent: group the bar goes into; scene: receives the text in its fontTexts (none: no list);
// total below startValue becomes startValue; rest position (x + xOffset, y + yOffset);
// rotation in degrees (none: 0); variant: image-name suffix ("" = the large 512 x 64 bar);
// coin: a "coin" image follows the text.
ColorBarPtr New(pf::Group* parent, GameScene* scene, double startValue, double total, bool showTotal,
                float widthFactor, float heightFactor, float x, float y, float xOffset, float yOffset,
                std::optional<float> rotation = std::nullopt, const std::string& variant = "", bool coin = false);

// Adds delta (any sign) and animates fills and text; immediate (or no scene) skips the
// animations. onDone runs when the green fill has reached its new scale (at once when
// skipped); soundName plays once at the start of an animated update.
void update(const ColorBarPtr& bar, double delta, bool immediate, GameScene* scene,
            std::function<void()> onDone = {}, const std::string& soundName = "");
// The total only; shown at the next update.
void SetTotal(const ColorBarPtr& bar, double total);
// value = total = n, shown at once.
void InitSteps(const ColorBarPtr& bar, double n);

// The two appear forms of the play widgets' bitmap texts: all characters at once, or popping
// in from 1.25 to 1 left to right. Both replay on every text change.
void instantAppear(pf::BitmapText& text);
void popInAppear(pf::BitmapText& text);

}  // namespace colorBar
