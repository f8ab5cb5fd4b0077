#include "play/scoreBar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "play/colorBar.h"
#include "platform/Runtime.h"
#include "state/character.h"
#include "ui/utils.h"

namespace {

constexpr double kFillMs = 1000;
constexpr double kCountMs = 50;
constexpr int kCountFirings = 11;
constexpr double kRankUpPauseMs = 1000;
constexpr float kSlide = 100;    // the bar comes up from this far below its place
constexpr float kFillInset = 6;  // from the background's left edge to the fills

std::string rounded(double v) {
    return std::to_string(int64_t(std::floor(v + 0.5)));
}

std::string rankLine(int rank) {
    return i10l.getString("RankTitle") + " " + std::to_string(rank);
}

void setText(pf::BitmapText& t, const std::string& text) {
    if (t.text() != text) t.setText(text);
}

void reportComplete(GameScene* scene) {
    if (scene && scene->hasUpdateScoreComplete()) scene->OnUpdateScoreComplete();
}

// Commits a gain that the page was left in the middle of: the whole total, and a rank for
// every threshold it reaches (as the rank-ups on the bar would have done).
void commitAll(int64_t finalTotal) {
    if (character.totalxp >= finalTotal && consts.getNextRankXP(character.rank + 1) > character.totalxp) return;
    const int64_t total = std::max(character.totalxp, finalTotal);
    int rank = character.rank;
    while (consts.getNextRankXP(rank + 1) <= total) ++rank;
    character.SetRank(rank);
    character.SetTotalXP(total);
}

}  // namespace

struct ScoreBar::Pending {
    int64_t finalTotal = 0;  // the coin total once the whole gain is in
    bool armed = true;       // false once the bar has committed it all itself
};

float ScoreBar::bgWidth() const {
    return scoreBarBG ? scoreBarBG->width() : 0;
}

void ScoreBar::placeTexts() {
    const float half = bgWidth() / 2;
    auto placeIcon = [](const std::shared_ptr<pf::BitmapText>& t, const std::shared_ptr<pf::Image>& icon) {
        if (!t || !icon) return;
        icon->x = t->x + t->width() / 2 + 4 + icon->width() / 2;
        icon->y = t->y;
    };
    if (xp) {
        xp->x = -half + xp->width() / 2 + 16;
        xp->y = 0;
        placeIcon(xp, xpIcon);
    }
    if (xp2) {
        xp2->x = half + xp2->width() / 2 + 12;
        xp2->y = 0;
        placeIcon(xp2, xp2Icon);
    }
    if (rankText) {
        rankText->x = -half - rankText->width() / 2 - 20;
        rankText->y = 0;
    }
}

namespace scoreBar {

namespace {

void computeRank(ScoreBar& bar, int rank) {
    bar.currRankBaseXP = consts.getNextRankXP(rank);
    bar.targetRankXP = consts.getNextRankXP(rank + 1);
    bar.XPDiff = bar.targetRankXP - bar.currRankBaseXP;
    bar.currRankXP = character.totalxp - bar.currRankBaseXP;
    bar.remainXP = bar.XPDiff - bar.currRankXP;
}

std::shared_ptr<pf::BitmapText> popText(const std::string& text, ScoreBar& bar, GameScene* scene) {
    auto t = utils::createFontText(text, 0, 0, 512, "FONT4", &bar, scene);
    colorBar::popInAppear(*t);
    return t;
}

// The whole gain is in: the page no longer needs to commit anything when it is left.
void closePending(ScoreBar& bar) {
    if (!bar.pending) return;
    bar.pending->armed = false;
    bar.pending.reset();
}

void rankUp(const ScoreBarPtr& bar, GameScene& scene) {
    const int newRank = character.rank + 1;
    character.SetRank(newRank);

    const auto salutations = i10l.getList("levelSalutations");
    std::string title;
    if (!salutations.empty()) {
        const int n = int(salutations.size());
        const int pos = newRank % n == 0 ? n : newRank % n;  // a multiple of n takes the last one
        title = salutations[size_t(pos - 1)];
    }
    const int named = std::min(newRank, consts.topNamedRank);
    utils::notify(title, i10l.getString("rankTitleText") + std::to_string(newRank),
                  i10l.getString("rankName" + std::to_string(named)), pf::kContentHeight / 2 - 128);

    std::weak_ptr<ScoreBar> weak = bar;
    scene.after(kRankUpPauseMs, [weak, sc = &scene, newRank] {
        auto b = weak.lock();
        if (!b) return;
        if (b->red) {
            b->red->removeSelf();
            b->red.reset();
        }
        if (b->yellow) b->yellow->xScale = float(consts.ZERO);
        computeRank(*b, newRank);  // the old next-rank threshold is the new base
        b->remainXP = b->XPDiff;
        if (b->rankText) setText(*b->rankText, rankLine(newRank));
        b->placeTexts();
        updateScore(b, b->movedToNewRankXP, sc);
    }, bar);
}

// Leaving the page in the middle of a gain is when the gain must reach the progress record. The
// stop action holds only the gain: the page may be half deleted when it runs.
void armPending(ScoreBar& bar, GameScene& scene) {
    if (bar.pending) return;
    bar.pending = std::make_shared<ScoreBar::Pending>();
    scene.onStop([pending = bar.pending] {
        if (!pending->armed) return;
        pending->armed = false;
        try {
            commitAll(pending->finalTotal);
        } catch (...) {
            // A failed save leaves the record in memory; a page being left cannot report it.
        }
    });
}

// The yellow fill grows from where the red one (the rank's progress so far) ends, above it.
std::shared_ptr<pf::Image> newYellowFill(ScoreBar& bar) {
    auto yellow = assetLoader.NewImage("scoreBarYellow", 1, bar.barSize);
    yellow->anchorX = 0;
    yellow->x = -bar.bgWidth() / 2 + kFillInset;
    yellow->xScale = bar.red ? bar.red->xScale : float(consts.ZERO);
    bar.insertAt(3, yellow);
    return yellow;
}

// How far one fill goes: a gain that reaches the next rank fills the bar to its end and keeps
// the rest (movedToNewRankXP) for the fill after the rank-up.
struct Fill {
    int64_t gain = 0;
    double target = 0;       // the yellow fill's end scale
    int64_t finalTotal = 0;  // the coin total once this fill is done
    int64_t remainBefore = 0;
};

Fill planFill(ScoreBar& bar, int64_t gain) {
    Fill f;
    f.gain = gain;
    f.target = double(bar.currRankXP + gain) / double(bar.XPDiff);
    f.finalTotal = character.totalxp + gain;
    bar.movedToNewRankXP = 0;
    if (bar.remainXP <= gain) {
        f.target = 1;
        f.finalTotal = bar.targetRankXP;
        bar.movedToNewRankXP = gain - bar.remainXP;
    }
    f.remainBefore = bar.remainXP;
    return f;
}

// The fill's end credits the coins, then ranks up or reports the gain complete.
void startFill(const ScoreBarPtr& bar, GameScene& scene, const Fill& fill) {
    std::weak_ptr<ScoreBar> weak = bar;
    pf::TweenDef d;
    d.time = kFillMs;
    d.easing = pf::Easing::Linear;
    d.xScale = float(fill.target);
    // The scene stops its animations before it goes, so it is there whenever this completes.
    d.onComplete = [weak, sc = &scene, fill] {
        auto b = weak.lock();
        if (!b) return;
        character.SetTotalXP(fill.finalTotal);
        b->currRankXP = character.totalxp - b->currRankBaseXP;
        b->remainXP = std::max<int64_t>(0, fill.remainBefore - fill.gain);
        if (b->xp2) setText(*b->xp2, std::to_string(b->remainXP));
        b->placeTexts();
        if (fill.target >= 1) {
            rankUp(b, *sc);
        } else {
            closePending(*b);
            reportComplete(sc);
        }
    };
    scene.animate(bar->yellow, d);
}

// The two coin texts count in tenths of the gain while the bar fills, stopping at the total.
void startCount(const ScoreBarPtr& bar, GameScene& scene, const Fill& fill) {
    struct Count {
        double total, needed;
        pf::TimerId id;
    };
    auto count = std::make_shared<Count>(Count{double(character.totalxp), double(fill.remainBefore), {}});
    const double step = double(fill.gain) / 10;
    const int64_t finalTotal = fill.finalTotal;
    std::weak_ptr<ScoreBar> weak = bar;
    auto tick = [weak, sc = &scene, count, step, finalTotal](int) {
        auto b = weak.lock();
        if (!b) return;
        count->total += step;
        count->needed -= step;
        if (count->total >= double(finalTotal)) {
            sc->cancel(count->id);
            count->total = double(finalTotal);
        }
        count->needed = std::max(0.0, count->needed);
        if (b->xp) setText(*b->xp, rounded(count->total));
        if (b->xp2) setText(*b->xp2, rounded(count->needed));
        b->placeTexts();
        music.playEventSound("count", Music::treasureStartChannel);
    };
    count->id = scene.every(kCountMs, std::move(tick), kCountFirings, bar);
}

}  // namespace

ScoreBarPtr New(pf::Group* parent, GameScene* scene, std::optional<float> barSize, float x, float y) {
    auto bar = std::make_shared<ScoreBar>();
    bar->name = "scoreBar";
    if (parent) parent->insert(bar);
    else pf::rt().stage().insert(bar);
    bar->barSize = barSize.value_or(0.5f);

    bar->backdrop = assetLoader.NewImageRect("popup4", 1, float(AppState.screenW), 100);
    bar->insert(bar->backdrop);
    bar->scoreBarBG = assetLoader.NewImage("scoreBarBG", 1, bar->barSize);
    bar->scoreBarBG->alpha = 0.6f;
    bar->insert(bar->scoreBarBG);

    const int rank = character.rank;
    computeRank(*bar, rank);
    const float left = -bar->bgWidth() / 2 + kFillInset;
    if (bar->XPDiff != 0 && bar->currRankXP != 0) {
        bar->red = assetLoader.NewImage("scoreBarRed", 1, bar->barSize);
        bar->red->anchorX = 0;
        bar->red->x = left;
        bar->red->xScale = float(double(bar->currRankXP) / double(bar->XPDiff));
        bar->insert(bar->red);
    }

    bar->xp = popText(std::to_string(character.totalxp), *bar, scene);
    bar->xpIcon = assetLoader.NewImage("coin", 1, 1);
    bar->insert(bar->xpIcon);
    bar->frame = assetLoader.NewImage("scoreBar", 1, bar->barSize);
    bar->insert(bar->frame);

    bar->x0 = x;
    bar->y0 = y + kSlide;
    bar->x = bar->x0;
    bar->y = bar->y0;

    bar->xp2 = popText(std::to_string(bar->remainXP), *bar, scene);
    bar->xp2Icon = assetLoader.NewImage("coin", 1, 1);
    bar->insert(bar->xp2Icon);
    bar->rankText = popText(rankLine(rank), *bar, scene);
    bar->placeTexts();

    utils::moveTransition(bar, {}, x, y, 0, -12, scene);
    return bar;
}

void updateScore(const ScoreBarPtr& bar, int64_t gain, GameScene* scene) {
    if (gain <= 0) {
        if (bar) closePending(*bar);
        reportComplete(scene);
        return;
    }
    if (!bar || !bar->isAlive() || !pf::Runtime::current()) return;
    if (!scene) {
        // No page to show it on: the gain is credited at once.
        commitAll(character.totalxp + gain);
        return;
    }

    armPending(*bar, *scene);
    bar->pending->finalTotal = character.totalxp + gain;
    bar->yellow = newYellowFill(*bar);
    const Fill fill = planFill(*bar, gain);
    startFill(bar, *scene, fill);
    startCount(bar, *scene, fill);
    music.playEventSound("barRise");
}

}  // namespace scoreBar
