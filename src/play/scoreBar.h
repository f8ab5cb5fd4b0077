#pragma once
// The rank bar at the bottom of the level details and level end pages: coin total, progress
// inside the current rank, coins to the next rank and the rank number. Showing a gain is what
// credits it to the progress record.
//
//   auto bar = scoreBar::New(view, this, 1, pf::kContentWidth / 2, AppState.maxContentY - 50);
//   scoreBar::updateScore(bar, gain, this);   // later: this->OnUpdateScoreComplete() once
//
// Its timers and animations are the page's (GameScene::after, every, animate). Leaving the page
// mid-gain commits the rest of the gain at once (coins and every rank it reaches); nothing more
// is shown.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "ui/GameScene.h"

class ScoreBar : public pf::Group {
public:
    float barSize = 0.5f;
    std::shared_ptr<pf::Image> backdrop, scoreBarBG, red, yellow, frame;
    std::shared_ptr<pf::BitmapText> xp, xp2, rankText;
    std::shared_ptr<pf::Image> xpIcon, xp2Icon;
    int64_t currRankBaseXP = 0, targetRankXP = 0, XPDiff = 0, currRankXP = 0, remainXP = 0;
    int64_t movedToNewRankXP = 0;
    float x0 = 0, y0 = 0;

    // How much of the gain in progress the progress record does not hold yet.
    struct Pending;
    std::shared_ptr<Pending> pending;

    float bgWidth() const;
    // Re-places the two coin texts and their icons (after a text change).
    void placeTexts();
};
using ScoreBarPtr = std::shared_ptr<ScoreBar>;

namespace scoreBar {

// Builds the bar from character.rank and character.totalxp and slides it in from 100 units
// below (x, y). barSize: the images' scale (none: 0.5).
ScoreBarPtr New(pf::Group* parent, GameScene* scene, std::optional<float> barSize, float x, float y);
// Shows and credits a coin gain; a gain of 0 or less only reports completion. Without a scene
// the gain is credited at once and the bar is left as it is.
void updateScore(const ScoreBarPtr& bar, int64_t gain, GameScene* scene);

}  // namespace scoreBar
