#pragma once
// The global boost: a community meter on the main menu that the data server fills. The meter
// rises to the announced level; when it is full the game celebrates and every player gets the
// boost's rewards (bonus XP for the next level details page, add-candy and remove-candy
// boosters). A tap on the meter explains it. Only the announced value moves the meter.
#include <memory>

#include "platform/Display.h"
#include "platform/Storage.h"
#include "ui/GameScene.h"

// The meter: a background, three fill bars and a frame turned -90 degrees so that they grow
// upwards from the base, and two caption lines. A bar's length is its x scale, 0 to 1.
class GlobalBoostMeter : public pf::Group {
public:
    std::shared_ptr<pf::Image> bg, green, yellow, red, frame;
    std::shared_ptr<pf::Text> title, title2;
    // The celebration's headline while it shows (in the scene's view), or null.
    std::weak_ptr<pf::Text> headline;
    int rewardLines = 0;  // reward lines put up by the last celebration
    bool celebrating = false;
    // The scene that tracks the meter's animations; the meter lives in its view.
    GameScene* scene = nullptr;
};
using GlobalBoostMeterPtr = std::shared_ptr<GlobalBoostMeter>;

namespace globalBoost {

// How long a bar takes to fill from empty to full, ms.
inline constexpr double kFullRiseMs = 2000;
inline constexpr double kFadeMs = 250;
inline constexpr double kEmptyAfterMs = 5000;

// Builds the meter in `parent` at the stored level, bar images at `barSize`, and slides it in
// to (x, y) (y is its bottom edge). Animations and timers are tracked by `scene`.
GlobalBoostMeterPtr New(pf::Group& parent, GameScene* scene, float barSize = 0.5f, float x = 0, float y = 0);
// Shows the pending boost, if there is one to show: raises the bars, and completes the boost
// when they are full. No scene: the meter's own.
void update(const GlobalBoostMeterPtr& meter, GameScene* scene = nullptr);
// The explanation box (a tap on the meter).
void explain(const GlobalBoostMeterPtr& meter);

// The meter's lengths and visibility, for the automation dump.
pf::Json dumpState(const GlobalBoostMeter& meter);

}  // namespace globalBoost
