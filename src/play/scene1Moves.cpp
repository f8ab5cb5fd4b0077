/*
 * Turns touches on board cells into game moves and carries each move through to the end of the
 * level. A touch takes the actionRunning lock and becomes a tap or a swap. The model decides a
 * move first and the views are animated to match. Swaps and queue placements meet in finishStep,
 * which removes matched groups and then calls endAction to release the lock, while a shake calls
 * endAction itself when its animation completes. Removed groups add score after a delay, and a
 * winning score leads through clearLevel to finishLevel.
 */
#include <algorithm>
#include <cstdio>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "play/consumeEffect.h"
#include "play/hud.h"
#include "play/scene1.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr double kRefillDelay = 100;
constexpr double kRefillTime = 500;
constexpr double kRefillSoundDelay = 300;
constexpr double kRefillDropHeight = 128;
constexpr double kPlacedFadeDelay = 300;
constexpr double kFlownRemoveDelay = 300;
constexpr double kRemoveTime = 300;
constexpr double kOfferDelay = 100;
constexpr double kClosingTime = 300;
constexpr float kKissScale = 1.75f;
constexpr float kKissStartScale = 0.25f;
constexpr int kKissMaxAngle = 20;
constexpr float kShakeSwing = 12;
constexpr double kShakeTime = 150;

}  // namespace

bool Scene1::onCellTouch(CellView& cell, const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    // Focus is kept per touch id, so a second finger cannot drive or end the gesture that another
    // one began.
    const bool captured = rt.focus(e.id) == &cell;
    switch (e.phase) {
        case pf::TouchPhase::Began:
            hideKeyCursor();
            if (!canStartAction()) return false;
            // The lock outlives the touch: lifting the finger does not clear it while a swap,
            // shake or placement is still playing. actionTriggered records only whether this
            // gesture has already been used.
            actionRunning = true;
            actionTriggered = false;
            rt.setFocus(&cell, e.id);
            return true;
        case pf::TouchPhase::Moved: {
            if (!captured || actionTriggered) return captured;
            // While dragging, distance is measured from the cell's origin, not from where the
            // finger went down. An ignored drag leaves actionTriggered false, so the same finger
            // can go on and be judged again.
            const pf::Vec2 c = cell.localToContent({0, 0});
            if (cell.point && utils::pointDistance(double(e.x), double(e.y), double(c.x), double(c.y)) > double(offX) && trySwap(cell, e.x, e.y))
                actionTriggered = true;
            return true;
        }
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            if (!captured) return false;
            rt.setFocus(nullptr, e.id);
            // The swap or shake begun during the drag ends the action itself, so releasing the
            // lock here would let a new move start in the middle of it.
            if (actionTriggered) return true;
            actionTriggered = true;
            // On release the distance runs from the start of the touch, so a short press near a
            // cell's edge still counts as a tap.
            const double d = utils::pointDistance(double(e.xStart), double(e.yStart), double(e.x), double(e.y));
            bool acted = false;
            if (d < consts.swipeThresh) {
                acted = tapCell(cell);
            } else if (cell.point) {
                acted = trySwap(cell, e.x, e.y);
            }
            // Nothing was started, so no later callback would release the lock and the board would
            // stay blocked.
            if (!acted) endAction();
            return true;
        }
    }
    return false;
}

bool Scene1::canStartAction() const {
    // A level without a step count gives a null steps() and is never refused for lack of steps.
    return !levelEnded() && !actionRunning && !(steps() && *steps() <= 0);
}

bool Scene1::tapCell(CellView& cell) {
    // Queue cells can only be shaken; an empty one returns false and the caller ends the action.
    if (cell.data.inQ) return cell.point && shakePoint(cell.point);
    if (cell.point) return removeBallAction ? removeCandyAction(cell) : shakePoint(cell.point);
    return placeFromQueue(cell);
}

bool Scene1::trySwap(CellView& a, float x, float y) {
    CellView* b = nullptr;
    // b is filled in by judgeDrag and is dereferenced only for the Swap verdict.
    switch (judgeDrag(*model, a, x, y, baseX, baseY, b)) {
        case SwapVerdict::Swap:
            swapPoints(a, *b);
            return true;
        case SwapVerdict::Ignore:
            return false;
        case SwapVerdict::Shake:
            return shakePoint(a.point);
    }
    return false;
}

void Scene1::swapPoints(CellView& a, CellView& b) {
    if (!model->swapPoints(posOf(a), posOf(b))) return;
    exchangePoints(a, b, kSwapTime);
    music.playEventSound("draw");
    finishStep(StepType::Swap);
}

bool Scene1::placeFromQueue(CellView& c) {
    const std::optional<Placement> placed = model->placeFromQueue(posOf(c));
    if (!placed) return false;
    // queueIndex counts from 1, so index 1 takes queue[0]. An index beyond the existing views
    // gives null.
    const CellViewPtr q = placed->queueIndex <= int(queue.size()) ? queue[size_t(placed->queueIndex - 1)] : nullptr;

    c.data.id = placed->kind;
    lineDrawer::PointDef def;
    def.delay = kPlacedFadeDelay;
    def.silent = true;
    PointViewPtr landed = lineDrawer::drawPoint(c, *this, layer("interactive"), def);

    // The queue layer's y is read here, before the slide below is started. The refill waits for
    // the flight to finish, and it is the refill that leads on to finishStep.
    flyFromQueue(q, c, landed->origScale, layer("interactive"), layer("queue").y, kFlyTime,
                 [this](const PointViewPtr& flown) {
                     if (flown) {
                         // The landed candy has faded in over it by then.
                         after(kFlownRemoveDelay,
                               [this, weak = std::weak_ptr<PointView>(flown)] { dropPoint(weak.lock()); });
                     }
                     refillFromBuffer();
                 });

    // Index 1 leaves the layers at y 0; index 3 puts them at minus two cell widths.
    const float queueY = -maxCellWidth * float(model->useQueueIndex() - 1);
    for (const char* name : {"queue", "queueBG"}) {
        pf::TweenDef slide;
        slide.time = kFlyTime;
        slide.y = queueY;
        animate(layersById[name], slide);
    }
    if (queueNumText) queueNumText->setText(std::to_string(model->queueNum()));
    music.playEventSound("draw");
    return true;
}

// Each way out reaches finishStep, at once when there is nothing to draw or else when the drop
// completes. Without that call the action would never end.
void Scene1::refillFromBuffer() {
    const Refill r = model->refillFromBuffer(pf::random());
    if (!r.cell) {
        if (r.bufferEmpty) std::fprintf(stderr, "Error, empty cmp buffer\n");
        finishStep(StepType::Queue);
        return;
    }
    CellView* cell = gridCell(r.cell->col, r.cell->row);
    if (!cell) {
        finishStep(StepType::Queue);
        return;
    }
    cell->data.id = r.kind;
    lineDrawer::PointDef def;
    def.delay = kRefillDelay;
    def.silent = true;
    def.start = pf::Vec2{pf::kContentWidth / 2, float(AppState.sceneY - kRefillDropHeight)};
    def.duration = kRefillTime;
    def.onComplete = [this] { finishStep(StepType::Queue); };
    lineDrawer::drawPoint(*cell, *this, layer("interactive"), def);
    after(kRefillSoundDelay, [] { music.playEventSound("backDraw"); });
}

void Scene1::finishStep(StepType type) {
    model->finishStep(type);
    if (steps() && AppState.hud) AppState.hud->SetLevelSteps(-1);
    after(kStepRemovalDelay, [this] {
        const int n = removeGroups();
        if (n > 0) {
            // The wait grows with the number of groups, since their removals are staggered: two
            // groups wait three times kStepRemovalDelay before the streak closes and input
            // returns.
            after(kStepRemovalDelay * (n + 1), [this, n] {
                model->closeStreak(n);
                endAction();
            });
        } else {
            model->closeStreak(0);
            endAction();
        }
    });
}

void Scene1::endAction() {
    // Clearing the lock below does not reopen the board in this case, because canStartAction also
    // refuses at zero steps.
    if (!levelCleared() && steps() && *steps() == 0) after(kOfferDelay, [this] { offerMoreMoves(); });
    actionRunning = false;
    if (timeOfferWaiting) {
        // The flag is cleared even if the level has ended, which drops the waiting offer.
        timeOfferWaiting = false;
        if (!levelEnded()) after(kOfferDelay, [this] { offerMoreTime(); });
    }
}

int Scene1::removeGroups() {
    const std::vector<MatchGroup> groups = model->removeGroups();
    double delay = BoardModel::kFirstRemovalDelay;
    for (const MatchGroup& g : groups) {
        // The cells are copied into the callback because the groups vector is gone by the time it
        // runs.
        after(delay, [this, cells = g.cells] { removePoints(cells); });
        delay += kRemovalGap;
    }
    const int n = int(groups.size());
    if (n > 0) music.playMatchEventSound(scoreMult());
    return n;
}

void Scene1::removePoints(const std::vector<CellPos>& cells, std::function<void()> onDone) {
    const Removal removal = model->removePoints(cells);
    std::vector<pf::DisplayPtr> removed;
    bool stainCleared = false;
    for (size_t i = 0; i < removal.cells.size(); ++i) {
        const CellPos& pos = removal.cells[i];
        CellView* cell = gridCell(pos.col, pos.row);
        if (!cell) continue;
        // The cell gives up its candy at once, while the fade and the consume effect go on using
        // the removed view.
        PointViewPtr p = std::move(cell->point);
        cell->point.reset();
        if (p) {
            removed.push_back(p);
            fadeOutPoint(p, kRemoveTime, i + 1 == removal.cells.size() ? onDone : nullptr);
        } else if (i + 1 == removal.cells.size() && onDone) {
            // The last cell has no candy to fade, so a timer of the same length stands in for the
            // fade's completion.
            after(kRemoveTime, onDone);
        }
        music.playEventSound("removeSeq", Music::treasureStartChannel);
        if (std::find(removal.clearedStains.begin(), removal.clearedStains.end(), pos) != removal.clearedStains.end()) {
            clearTaint(*cell);
            stainCleared = true;
        }
    }
    consumeEffect::New(removed, removal.value, this);
    if (stainCleared) music.playEventSound("taint");
    scoreGroup(removal.value);
}

void Scene1::scoreGroup(int value) {
    after(kScoreDelay, [this, value] {
        const bool won = model->addScore(value);
        if (sBar) colorBar::update(sBar, value, false, this);
        if (won) clearLevel();
    });
}

void Scene1::clearLevel() {
    // A decided level sells nothing more.
    closeLimitOffer();
    music.playEventSound("mess");
    GamePause(true);
    double delay = BoardModel::kFirstRemovalDelay;
    for (const MatchGroup& g : model->takeClearanceGroups()) {
        after(delay, [this, cells = g.cells] { removePoints(cells); });
        delay += kRemovalGap;
    }
    // By now delay is one gap past the last group: three groups give kFirstRemovalDelay plus three
    // gaps, none gives kFirstRemovalDelay alone.
    after(delay, [this] { finishLevel(); });
}

void Scene1::finishLevel() {
    // The closing sequence must run once only; a repeated call would add a second kiss and
    // schedule EndLevel again.
    if (m_finishing) return;
    m_finishing = true;
    closeLimitOffer();
    model->finishLevel();
    GamePause(true);
    if (AppState.hud) AppState.hud->DeactivateTimer();

    auto kiss = assetLoader.NewImage("kiss");
    layer("fg").insert(kiss);
    kiss->x = pf::kContentWidth / 2;
    kiss->y = pf::kContentHeight / 2;
    kiss->rotation = float(pf::random().range(-kKissMaxAngle, kKissMaxAngle));
    kiss->xScale = kiss->yScale = kKissStartScale;
    pf::TweenDef grow;
    grow.time = kClosingTime;
    grow.xScale = grow.yScale = kKissScale;
    animate(kiss, grow);
    music.playEventSound("kiss");

    if (buttons) {
        pf::TweenDef back;
        back.time = kClosingTime;
        back.x = buttonsX0;
        back.y = buttonsY0;
        animate(buttons, back);
    }
    after(kEndLevelDelay, [] { EndLevel(); });
    if (AppState.hud) AppState.hud->OnExitScene();
    if (sBar) {
        pf::TweenDef back;
        back.time = kClosingTime;
        back.x = sBar->x0;
        back.y = sBar->y0;
        animate(sBar, back);
    }
}

// True promises that endAction will follow when the shake completes; false, for a null point,
// leaves ending the action to the caller.
bool Scene1::shakePoint(const PointViewPtr& point) {
    if (!point) return false;
    utils::moveTransition(point, {}, point->x0, point->y0, kShakeSwing, 0, this, [this](pf::DisplayObject*) { endAction(); },
                          "invalid", kShakeTime);
    return true;
}
