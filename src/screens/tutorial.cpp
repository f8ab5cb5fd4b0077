/*
 * Runs the tutorial overlay: a title is shown and faded, then small scripted boards are played one
 * after another until the last is solved or the skip button is used. BoardModel holds the rules
 * and the state of the board, while the cells and candies on screen are views that are updated
 * after the model accepts a move. A touch goes through onCellTouch to a swap or a placement from
 * the queue, both of which finish in closeMove; that removes the groups and schedules advance,
 * which picks the next action, the next lesson or the end. Much of this runs in delayed callbacks,
 * so the flags actionRunning, m_advancePending and skipped keep the steps from overlapping.
 */
#include "screens/tutorial.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "play/consumeEffect.h"
#include "play/particleEffect.h"
#include "play/scene1.h"
#include "ui/utils.h"

namespace {

constexpr double kGridOffset = 24;  // consts.gridOffset: room kept above and below the board
constexpr float kTitleScale = 1.4f;
constexpr float kTitleLift = 100;
constexpr float kSkipScale = 0.9f;
constexpr float kMargin = 24;
constexpr float kQueueCountSize = 40;
constexpr float kPulseScale = 0.8f;
constexpr float kShakeSwing = 12;
constexpr double kRemoveTime = 300;

// The order matters: makeLayers creates the groups in this sequence and puts the background into
// the first, and layer() falls back to the last, "fg", for an unknown name.
const char* const kLayerNames[] = {"bg", "gridBG", "backgroundObjs", "interactive", "queue", "queueBG", "fg"};

float centreX() { return pf::kContentWidth / 2; }
float centreY() { return pf::kContentHeight / 2; }

// Characters coming in one after another from in-preset `preset`, each with a beep.
pf::CharAnimation charsIn(int preset) {
    pf::CharAnimation a;
    a.order = pf::charOrderFromName(consts.modes[0]);
    a.charDelay = 40;
    a.state = utils::charStateOf(consts.InAnimations, preset);
    a.onChar = [](int) { music.playEventSound("beep"); };
    return a;
}

// Every character leaving at once towards out-preset `preset`.
pf::CharAnimation charsOut(int preset) {
    pf::CharAnimation a;
    a.order = pf::charOrderFromName(consts.modes[3]);
    a.charDelay = 0;
    a.state = utils::charStateOf(consts.OutAnimations, preset);
    a.removeWhenDone = true;
    return a;
}

// Takes the position first for readable lesson tables; the struct itself is filled in the order
// id, type, col, row, taint.
TutorialCell cell(int col, int row, int type, int id, std::optional<int> taint = std::nullopt) {
    return {id, type, col, row, taint};
}

}  // namespace

const std::vector<TutorialLesson>& tutorialLessons() {
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static const std::vector<TutorialLesson> lessons = [] {
        constexpr int P = Consts::CellType::Point, R = Consts::CellType::Route;
        // Kinds handed out as refills, read from the end of the list: the first one taken is the
        // final 1, the next is 2.
        const std::vector<int> cmp{1, 2, 1, 1, 1, 1, 2, 1};
        TutorialLesson swap;
        swap.cmp = cmp;
        // Kind 1 lies at (2,1), (1,2) and (2,3) as column, row, around a tainted 2 in the middle.
        // Swapping (1,2) with (2,2) puts three 1s into column 2.
        swap.lines = {{cell(2, 1, P, 1), cell(1, 2, P, 1), cell(2, 3, P, 1), cell(2, 2, P, 2, 0)},
                      {cell(1, 1, R, 1), cell(3, 2, R, 1), cell(1, 3, R, 1)},
                      {cell(3, 1, R, 2), cell(3, 3, R, 2)}};
        swap.actions = {{"tutText1", {1, 2}, {2, 2}}};
        TutorialLesson place;
        place.cmp = cmp;
        // The 2s at (2,2) and (3,3) both touch the empty cell (2,3). Tapping that cell places the
        // queued 2 there and joins the three.
        place.lines = {{cell(2, 2, P, 2, 0), cell(3, 3, P, 2)},
                       {cell(1, 1, R, 1), cell(2, 1, R, 1), cell(3, 2, R, 1), cell(1, 3, R, 1), cell(1, 2, R, 1),
                        cell(2, 3, R, 1)}};
        place.queue = {cell(3, 1, P, 2)};
        place.actions = {{"tutText2", {2, 3}, {2, 3}}};
        return std::vector<TutorialLesson>{swap, place};
    }();
    return lessons;
}

pf::Group& Tutorial::layer(const std::string& name) const {
    // The layers are searched by name; the fallback below needs a non-empty list, so makeLayers
    // has to run before the first call.
    for (const auto& g : layers)
        if (g->name == name) return *g;
    return *layers.back();
}

pf::Vec2 Tutorial::cellCentre(CellPos p) const {
    // Columns and rows count from 1, so half a cell is taken off to reach the middle: with offX =
    // 100, column 2 is centred 150 right of baseX.
    return {baseX + offX * (float(p.col) - 0.5f), baseY + offY * (float(p.row) - 0.5f)};
}

void Tutorial::create(const pf::SceneParams&) {
    // The current time seeds it, unless the run has a fixed seed: the level beneath shares the
    // generator, and a scripted first launch must play the same refills every time.
    pf::rt().reseedRandom();
    utils::stopTransitionsAndTimers(this);
    levelEnded = false;
    // Decides between the pointer and the hand picture, and which variant of each hint text is
    // looked up.
    mouseHints = pf::rt().device().profile == "desktop";
    // The lessons wear the candies of the level about to be played; without one, two of the
    // game's own.
    if (lineDrawer::settings().resList.size() < 2)
        lineDrawer::init({consts.gridBGColor, consts.gridStrokeColor, {{"res", 6}, {"res", 7}}});
    makeLayers();

    // Sized for a 3 by 3 board. The base position and the queue column found here are kept for the
    // lessons; buildLesson computes only the cell steps and the candy size again.
    const BoardGeometry g = computeBoardGeometry(AppState.screenW, AppState.screenH - kGridOffset, AppState.sceneX,
                                                 AppState.maxContentX, 3, 3);
    maxCellWidth = float(g.maxCellWidth);
    qx = float(g.qx);
    hudX = float(g.hudX);
    hudBaseY = centreY() - maxCellWidth;
    // One and a half cells left of the centre, so three columns are centred. The top edge is just
    // one cell above the middle, which puts the centre of row 2 half a cell below it.
    baseX = centreX() - 1.5f * maxCellWidth;
    baseY = hudBaseY;

    skipped = false;
    title = pf::newGroup(&layer("fg"));
    title->name = "title";
    auto picture = assetLoader.NewImage("popup", 1, kTitleScale);
    title->insert(picture);
    title->x = centreX();
    title->y = centreY() - kTitleLift;
    auto text = utils::createFontText(i10l.getString("tutorialTitle"), 0, 0, 512, "FONT2", title.get(), this);
    // Weak, so that the waiting callbacks do not keep the picture alive after its group has been
    // removed.
    std::weak_ptr<pf::Image> weakPicture = picture;
    // Last stage of the title, after the letters have come in, been held and left: the picture
    // fades and the lessons start. If the picture is already gone the lessons start at once, so
    // the chain never stalls here.
    auto titleGone = [this, weakPicture] {
        auto pic = weakPicture.lock();
        if (!pic) {
            startLessons();
            return;
        }
        pf::TweenDef fade;
        fade.time = kFadeMs;
        fade.alpha = 0;
        fade.onComplete = [this] { startLessons(); };
        animate(pic, fade);
    };
    // Without a text there is no letter animation whose completion could carry on, so a plain
    // timer leads to the fade.
    if (!text) {
        after(kTitleHoldMs, titleGone);
        return;
    }
    pf::CharAnimation in = charsIn(1);
    std::weak_ptr<pf::BitmapText> weakText = text;
    in.onComplete = [this, weakText, titleGone] {
        after(kTitleHoldMs, [weakText, titleGone] {
            auto t = weakText.lock();
            // The text may have been removed during the hold; its exit animation is then left out
            // and the title goes straight to the fade.
            if (!t || !t->isAlive()) {
                titleGone();
                return;
            }
            pf::CharAnimation out = charsOut(6);
            out.onComplete = titleGone;
            t->animateOut(out);
        });
    };
    text->animateIn(in);
}

void Tutorial::makeLayers() {
    layers.clear();
    for (const char* name : kLayerNames) {
        auto g = pf::newGroup(&view());
        g->name = name;
        layers.push_back(g);
    }
    auto bg = utils::createBG(layers.front().get());
    bg->x = centreX();
    bg->y = centreY();
    // Nothing of the game scene beneath may be touched through the lesson's board.
    bg->setTouchListener([](const pf::TouchEvent&) { return true; });
}

void Tutorial::enter(const pf::SceneParams&) {
    view().isVisible = true;
    AppState.pause = true;
    // Paired with the End call in exit; keep the two together.
    particleEffect::Begin();
}

void Tutorial::exit() {
    GameScene::exit();
    particleEffect::End();
}

void Tutorial::destroy() {
    GameScene::destroy();
    // Dropped after the base class has torn down the scene; onCellTouch refuses new touches while
    // there is no model.
    model.reset();
}

void Tutorial::startLessons() {
    if (title) title->removeSelf();
    title.reset();
    // Created after the title has gone, so the title itself cannot be skipped.
    skipButton = ui::newDefaultButton("skip", [this] { closeTutorial(); }, kSkipScale);
    layer("fg").insert(skipButton);
    skipButton->x = float(AppState.sceneX) + skipButton->width() / 2 + kMargin;
    skipButton->y = float(AppState.maxContentY) - skipButton->height();
    // Comes before buildLesson, which replaces the panel's initial "0" with the real queue count.
    makeQueuePanel();
    currTutLevel = 1;
    buildLesson();
}

void Tutorial::makeQueuePanel() {
    pf::Group& fg = layer("fg");
    // hudBaseY lies one cell above the middle of the screen, so the panel begins at the middle.
    // The first queued candy sits in the cell just above that edge, and later ones wait further
    // down, in the panel's stretch.
    auto bottom = lineDrawer::drawQueuePanel(fg, qx, hudBaseY + maxCellWidth, float(AppState.maxContentY));
    pf::TextDef td;
    td.text = "0";
    td.x = qx;
    td.y = bottom->y + bottom->height() * bottom->yScale / 2;
    td.font = consts.gameFontName;
    td.fontSize = kQueueCountSize;
    td.align = pf::TextAlign::Center;
    const Rgba& c = consts.textBoxTextColor;
    td.color = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    td.embossed = true;
    td.parent = &fg;
    queueNumText = pf::newText(td);
}

void Tutorial::clearLesson() {
    // Also runs before the first lesson, when the model is null and the lists are empty, so each
    // step has to cope with nothing being there.
    if (model) model->clearGroups();
    for (const PointViewPtr& p : points)
        if (p) p->removeSelf();
    for (const TaintViewPtr& t : taints)
        if (t) t->removeSelf();
    auto dropCell = [](const CellViewPtr& c) {
        if (!c) return;
        // The background and outline are removed separately, because addCell is given another
        // layer for them than for the cell itself.
        if (c->bg) c->bg->removeSelf();
        if (c->outline) c->outline->removeSelf();
        c->removeSelf();
    };
    for (const auto& column : grid)
        for (const CellViewPtr& c : column) dropCell(c);
    for (const CellViewPtr& c : queue) dropCell(c);
    points.clear();
    taints.clear();
    queue.clear();
    grid.clear();
    if (levelText) levelText->destroy();
    levelText.reset();
    // placeFromQueue slides these two layers upwards; without the reset the next lesson's queue
    // would start out shifted.
    for (const char* name : {"queue", "queueBG"}) layer(name).y = 0;
}

void Tutorial::buildLesson() {
    clearLesson();
    const std::vector<TutorialLesson>& lessons = tutorialLessons();
    // The old board is already cleared at this point, so a number out of range leaves an empty
    // one.
    if (currTutLevel < 1 || currTutLevel > int(lessons.size())) return;
    const TutorialLesson& lesson = lessons[size_t(currTutLevel - 1)];

    const BoardGeometry g = computeBoardGeometry(AppState.screenW, AppState.screenH - kGridOffset, AppState.sceneX,
                                                 AppState.maxContentX, lesson.cols, lesson.rows);
    offX = float(g.offX);
    offY = float(g.offY);
    pointSize = float(g.pointSize);
    prepareGrid(lesson.cols, lesson.rows);

    // The rules see every lesson cell as playable; a Route cell is one that starts empty.
    LevelRecord board;
    board.size = {lesson.cols, lesson.rows};
    board.colorNum = int(lineDrawer::settings().resList.size());
    // Unlisted cells are holes.
    board.grid.assign(size_t(lesson.cols), std::vector<LevelCell>(size_t(lesson.rows)));
    for (int c = 1; c <= lesson.cols; ++c)
        for (int r = 1; r <= lesson.rows; ++r) {
            LevelCell& hole = board.grid[size_t(c - 1)][size_t(r - 1)];
            hole.col = c;
            hole.row = r;
            hole.type = Consts::CellType::Block;
            hole.id = 0;
        }
    std::vector<int> cmp = lesson.cmp;
    auto handler = [this](CellView& c, const pf::TouchEvent& e) { return onCellTouch(c, e); };
    // Adds one lesson cell twice, to the view and to the model's board. The view keeps the listed
    // type, while the model gets a Point with kind 0 for an empty cell: (1,1) of type Route with
    // id 1 is stored as a Point of kind 0.
    auto addBoardCell = [&](const TutorialCell& tc, int kind) {
        CellRecord rec;
        rec.col = tc.col;
        rec.row = tc.row;
        rec.type = tc.type;
        rec.id = kind;
        rec.taintId = tc.taintId;
        const pf::Vec2 c = cellCentre({tc.col, tc.row});
        rec.x = c.x;
        rec.y = c.y;
        lineDrawer::addCell(rec, layer("interactive"), layer("gridBG"), *this, handler);
        LevelCell lc = rec;
        lc.type = Consts::CellType::Point;
        lc.id = tc.type == Consts::CellType::Point ? kind : 0;
        // Cells outside the lesson's size still get a view but are kept out of the board, where
        // the index would run past the vectors.
        if (tc.col >= 1 && tc.col <= lesson.cols && tc.row >= 1 && tc.row <= lesson.rows)
            board.grid[size_t(tc.col - 1)][size_t(tc.row - 1)] = lc;
    };
    for (const auto& line : lesson.lines)
        for (const TutorialCell& tc : line) addBoardCell(tc, tc.id);

    std::vector<int> queueKinds;
    for (size_t i = 0; i < lesson.queue.size(); ++i) {
        const TutorialCell& entry = lesson.queue[i];
        CellRecord slot;
        slot.id = entry.id;
        slot.type = Consts::CellType::Point;
        slot.inQ = true;
        // Queue slots are not on the board: they carry column and row 0 and are told apart by inQ
        // and the index, which counts from 1.
        slot.col = slot.row = 0;
        slot.index = int(i + 1);
        slot.x = qx;
        slot.y = hudBaseY + maxCellWidth * (float(i) + 0.5f);
        lineDrawer::addCell(slot, layer("queue"), layer("queueBG"), *this, handler);
        queueKinds.push_back(entry.id);
        // A queue entry also names a board cell, but that cell is filled from the refill list. In
        // the second lesson the queue shows a 2 while (3,1) takes the final 1 of the list. An
        // empty list gives kind 1.
        const int kind = cmp.empty() ? 1 : cmp.back();
        if (!cmp.empty()) cmp.pop_back();
        TutorialCell boardCell = entry;
        boardCell.type = Consts::CellType::Point;
        addBoardCell(boardCell, kind);
    }
    // Refills are taken from the end of the list; the rules take them from the front.
    std::reverse(cmp.begin(), cmp.end());
    // Built after the queue loop, so refills already used on the board are not dealt again: in the
    // second lesson the next one is 2.
    model = std::make_unique<BoardModel>(board, queueKinds, cmp);

    lineDrawer::drawPoints(*this, layer("interactive"), layer("queue"), layer("backgroundObjs"), 100, false);
    if (queueNumText) queueNumText->setText(std::to_string(model->queueNum()));

    actions = lesson.actions;
    currActionIndex = 1;
    showAction();
}

void Tutorial::showAction() {
    if (currActionIndex < 1 || currActionIndex > int(actions.size())) return;
    const TutorialAction& action = actions[size_t(currActionIndex - 1)];
    if (levelText) levelText->destroy();
    levelText.reset();
    // hideHand drops the hand after each move, so it is made anew here, transparent, and runHand
    // fades it in.
    if (!hand) {
        hand = assetLoader.NewImage(mouseHints ? "mousePointer" : "hand");
        hand->anchorX = 0;
        hand->anchorY = 0;
        hand->alpha = 0;
        hand->name = "hand";
        layer("fg").insert(hand);
    }
    // On a desktop "tutText1" becomes "tutText1Desktop", so both keys are needed for each action.
    const std::string key = mouseHints ? action.text + "Desktop" : action.text;
    levelText = utils::createFontText(i10l.getString(key), centreX(), 0, float(AppState.screenW) - 48, "FONT2",
                                      &layer("gridBG"), this);
    if (levelText) {
        levelText->y = float(AppState.sceneY) + kMargin + levelText->height() / 2;
        levelText->animateIn(charsIn(1));
    }
    runHand();
}

// One round of an endless demonstration: jump to the start, move to the target, rest, and call
// itself again. The first round fades the hand in and then re-enters. hideHand ends the loop.
void Tutorial::runHand() {
    if (!hand || currActionIndex < 1 || currActionIndex > int(actions.size())) return;
    const TutorialAction& action = actions[size_t(currActionIndex - 1)];
    const float half = hand->width() / 2;
    const pf::Vec2 from = cellCentre(action.from) - pf::Vec2{half, 0};
    const pf::Vec2 to = cellCentre(action.to) - pf::Vec2{half, 0};
    const bool pulse = action.from == action.to;
    hand->x = from.x;
    hand->y = from.y;
    // Whatever is left of the previous round is cancelled first, so that two loops never drive the
    // same hand.
    pf::rt().transitions().cancel(handTween);
    pf::rt().timers().cancel(handTimer);
    if (hand->alpha == 0) {
        pf::TweenDef in;
        in.time = kFadeMs;
        in.alpha = 1;
        in.onComplete = [this] { runHand(); };
        handTween = animate(hand, in);
        return;
    }
    pf::TweenDef move;
    move.time = kHandMoveMs;
    move.x = to.x;
    move.y = to.y;
    // For a tap the start and the target coincide, so the scale shows the press instead: one round
    // shrinks from 1 to 0.8, the next grows back to 1. For a swap it stays at 1.
    const float scale = pulse && hand->xScale == 1 ? kPulseScale : 1;
    move.xScale = move.yScale = scale;
    move.onComplete = [this] { handTimer = after(kHandRestMs, [this] { runHand(); }); };
    handTween = animate(hand, move);
}

void Tutorial::hideHand() {
    if (!hand) return;
    // The tween and the timer are stopped before the hand is released, as both lead back into
    // runHand.
    pf::rt().transitions().cancel(handTween);
    pf::rt().timers().cancel(handTimer);
    handTween = {};
    handTimer = {};
    hand->alpha = 0;
    hand->removeSelf();
    hand.reset();
}

bool Tutorial::onCellTouch(CellView& cell, const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    const bool captured = rt.focus(e.id) == &cell;
    switch (e.phase) {
        case pf::TouchPhase::Began:
            keyCursor.hide();
            cursor.shown = cursor.picked = false;
            // Refuses a new touch while an earlier action is still being worked out, so
            // actionRunning has to be cleared on each path that ends without a move.
            if (levelEnded || actionRunning || !model) return false;
            actionRunning = true;
            actionTriggered = false;
            m_shookThisTouch = false;
            rt.setFocus(&cell, e.id);
            return true;
        case pf::TouchPhase::Moved: {
            if (!captured || actionTriggered) return captured;
            const pf::Vec2 c = cell.localToContent({0, 0});
            // A drag acts without waiting for the release once the finger is more than a cell
            // width from the cell's centre: with offX = 100, at 101. After a refused swap
            // actionTriggered stays false and the drag may still find a valid neighbour.
            if (cell.point && utils::pointDistance(double(e.x), double(e.y), double(c.x), double(c.y)) > double(offX)) {
                bool shook = false;
                if (trySwap(cell, e.x, e.y, shook)) actionTriggered = true;
            }
            return true;
        }
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            if (!captured) return false;
            rt.setFocus(nullptr, e.id);
            // The swap was already made during the drag; releasing the finger must not start a
            // second action.
            if (actionTriggered) return true;
            actionTriggered = true;
            const pf::Vec2 c = cell.localToContent({0, 0});
            const double d = utils::pointDistance(double(c.x), double(c.y), double(e.x), double(e.y));
            bool acted = false;
            // Measured from the cell's centre, not from where the touch began. Anything nearer
            // than the threshold is a tap; beyond it, the release tries a swap even if the finger
            // never went a full cell away.
            if (d < consts.swipeThresh) {
                acted = tapCell(cell);
            } else if (cell.point) {
                bool shook = false;
                acted = trySwap(cell, e.x, e.y, shook);
            }
            // Nothing was started, so the next touch is let in. After a real move the flag stays
            // set until closeMove clears it.
            if (!acted) actionRunning = false;
            return true;
        }
    }
    return false;
}

bool Tutorial::tapCell(CellView& cell) {
    // A shake ends its own action.
    if (cell.point) shakePoint(cell.point);
    else if (!cell.data.inQ) return placeFromQueue(cell);
    return false;
}

bool Tutorial::trySwap(CellView& a, float x, float y, bool& shook) {
    CellView* b = nullptr;
    switch (judgeDrag(*model, a, x, y, baseX, baseY, b)) {
        case SwapVerdict::Swap:
            swapPoints(a, *b);
            return true;
        case SwapVerdict::Ignore:
            return false;
        case SwapVerdict::Shake:
            // A drag keeps going after a shake; it shakes the candy once at most.
            if (!m_shookThisTouch) shook = shakePoint(a.point);
            return false;
    }
    return false;
}

bool Tutorial::shakePoint(const PointViewPtr& point) {
    // Cleared before the null check, so input is released even if there is no candy to shake.
    actionRunning = false;
    if (!point) return false;
    m_shookThisTouch = true;
    // The target is the candy's own resting place, so it swings about that point and ends where it
    // was.
    utils::moveTransition(point, {}, point->x0, point->y0, kShakeSwing, 0, this, {}, "invalid", kShakeTime);
    return true;
}

void Tutorial::swapPoints(CellView& a, CellView& b) {
    // The model decides first; if it refuses, neither the views nor the ids are touched and the
    // two stay in agreement.
    if (!model->swapPoints(posOf(a), posOf(b))) return;
    exchangePoints(a, b, kSwapTime);
    std::swap(a.data.id, b.data.id);
    music.playEventSound("draw");
    closeMove();
}

bool Tutorial::placeFromQueue(CellView& c) {
    const std::optional<Placement> placed = model->placeFromQueue(posOf(c));
    if (!placed) return false;
    // The slot's view may be missing when the index lies beyond the views built for this lesson; a
    // null slot is then passed on.
    const CellViewPtr slot =
        placed->queueIndex <= int(queue.size()) ? queue[size_t(placed->queueIndex - 1)] : nullptr;
    c.data.id = placed->kind;
    lineDrawer::PointDef def;
    // The model already holds the candy, but the one drawn in the cell waits for the flight time,
    // so it appears as the flying one arrives.
    def.delay = kFlyTime;
    def.silent = true;
    PointViewPtr landed = lineDrawer::drawPoint(c, *this, layer("interactive"), def);

    // Follows the landing: one refill drops in from 128 units above the visible top. With no cell
    // to fill the move is closed directly; otherwise the end of the drop closes it. One of the two
    // must happen, or touches stay locked.
    auto landedThen = [this] {
        const Refill r = model->refillFromBuffer(pf::random());
        CellView* target = r.cell ? gridCell(r.cell->col, r.cell->row) : nullptr;
        if (!target) {
            closeMove();
            return;
        }
        target->data.id = r.kind;
        lineDrawer::PointDef drop;
        drop.silent = true;
        drop.start = pf::Vec2{centreX(), float(AppState.sceneY) - 128};
        drop.duration = 500;
        drop.onComplete = [this] { closeMove(); };
        lineDrawer::drawPoint(*target, *this, layer("interactive"), drop);
    };
    // The queue layer's offset is read here, before the slide below begins to change it.
    flyFromQueue(slot, c, landed->origScale, layer("interactive"), layer("queue").y, kFlyTime,
                 [this, landedThen](const PointViewPtr& flown) {
                     dropPoint(flown);
                     landedThen();
                 });
    // Lifts the queue so that the next candy to use takes the first place: with index 2 and cells
    // 100 wide the layers go to -100.
    const float queueY = -maxCellWidth * float(model->useQueueIndex() - 1);
    for (const char* name : {"queue", "queueBG"}) {
        pf::TweenDef slide;
        slide.time = kFlyTime;
        slide.y = queueY;
        // Looks the group up again because animate needs the shared pointer, while layer() returns
        // a reference.
        for (const auto& g : layers)
            if (g->name == name) animate(g, slide);
    }
    if (queueNumText) queueNumText->setText(std::to_string(model->queueNum()));
    music.playEventSound("draw");
    return true;
}

void Tutorial::closeMove() {
    hideHand();
    model->groupAll();
    // The grouping is done at once, the removal after a delay that leaves the finished move
    // visible for a moment.
    after(kStepRemovalDelay, [this] {
        const std::vector<MatchGroup> groups = model->removeGroups();
        double delay = BoardModel::kFirstRemovalDelay;
        for (const MatchGroup& g : groups) {
            // Removals are spaced out: the first group goes after kFirstRemovalDelay and each
            // further one kRemovalGap later. The cells are copied into the callback, as `groups`
            // is gone by then.
            after(delay, [this, cells = g.cells] { removePoints(cells); });
            delay += kRemovalGap;
        }
        // Touches are let in again before the timed removals have run, so another move can close
        // in the meantime; m_advancePending then prevents a second advance from being scheduled.
        actionRunning = false;
        const int n = int(groups.size());
        // Nothing removed: the lesson waits for another try (or skip).
        if (n == 0 || m_advancePending) return;
        m_advancePending = true;
        // Waits past the last removal: with two groups they go at first and first + gap, and the
        // lesson moves on at first + 2 * gap + kStepRemovalDelay.
        after(BoardModel::kFirstRemovalDelay + kRemovalGap * n + kStepRemovalDelay, [this] {
            m_advancePending = false;
            advance();
        });
    });
}

void Tutorial::removePoints(const std::vector<CellPos>& cells) {
    const Removal removal = model->removePoints(cells);
    std::vector<pf::DisplayPtr> removed;
    int cleared = 0;
    for (const CellPos& pos : removal.cells) {
        CellView* c = gridCell(pos.col, pos.row);
        if (!c) continue;
        // The candy is detached from its cell before it fades, so the cell counts as empty at once
        // while the view plays out its animation.
        PointViewPtr p = std::move(c->point);
        c->point.reset();
        if (p) {
            removed.push_back(p);
            fadeOutPoint(p, kRemoveTime);
        }
        if (std::find(removal.clearedStains.begin(), removal.clearedStains.end(), pos) !=
            removal.clearedStains.end()) {
            clearTaint(*c);
            ++cleared;
        }
    }
    consumeEffect::New(removed, std::nullopt, this);
    music.playMatchEventSound(1);
    for (int i = 0; i < cleared; ++i) music.playEventSound("taint");
}

void Tutorial::advance() {
    // This runs from a timer, which may still fire after the skip button has closed the tutorial.
    if (skipped) return;
    if (++currActionIndex <= int(actions.size())) {
        showAction();
        return;
    }
    // Reached when the lesson has no further action. With one action per lesson, the first success
    // leads to lesson 2 and the second raises the number to 3, past the list, which closes the
    // tutorial.
    if (++currTutLevel <= int(tutorialLessons().size())) {
        buildLesson();
        return;
    }
    closeTutorial();
}

void Tutorial::closeTutorial() {
    // The flag is set on a normal finish as well as by the skip button, so the overlay is hidden
    // once whichever comes first.
    if (skipped) return;
    skipped = true;
    // Blocks new touches on the board while the overlay is still animating away.
    levelEnded = true;
    hideHand();
    pf::rt().scenes().hideOverlay(pf::SceneEffect::ZoomInOutFade, kCloseMs);
    AppState.puzzleTutorialViewed = true;
}

std::optional<pf::Json> Tutorial::dumpState() const {
    pf::Json j;
    j["lesson"] = currTutLevel;
    j["step"] = currActionIndex;
    j["skipped"] = skipped;
    j["titleShowing"] = bool(title);
    j["actionRunning"] = actionRunning;
    j["mouseHints"] = mouseHints;
    j["text"] = levelText ? pf::Json(levelText->text()) : pf::Json(nullptr);
    j["handShown"] = hand && hand->alpha > 0;
    if (currActionIndex >= 1 && currActionIndex <= int(actions.size()) && !skipped) {
        const TutorialAction& a = actions[size_t(currActionIndex - 1)];
        const pf::Vec2 f = cellCentre(a.from), t = cellCentre(a.to);
        // Gives the cell centres the current hint points at; "tap" is true when both are the same
        // cell, as in the second lesson.
        j["action"] = {{"from", {{"x", f.x}, {"y", f.y}}}, {"to", {{"x", t.x}, {"y", t.y}}}, {"tap", a.from == a.to}};
    }
    if (skipButton) {
        const pf::Bounds b = skipButton->contentBounds();
        j["skip"] = {{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}};
    }
    if (model) {
        pf::Json board = pf::Json::array();
        // Written column by column, so the entry for column c and row r is board[c - 1][r - 1];
        // "taintId" is left out for a cell without a taint.
        for (int c = 1; c <= cols; ++c) {
            pf::Json column = pf::Json::array();
            for (int r = 1; r <= rows; ++r) {
                pf::Json cellJ;
                cellJ["kind"] = model->kindAt({c, r});
                if (auto t = model->taintAt({c, r})) cellJ["taintId"] = *t;
                column.push_back(cellJ);
            }
            board.push_back(column);
        }
        j["board"] = board;
        j["queueNum"] = model->queueNum();
    }
    return j;
}

void registerTutorial(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.TutorialPage, [] { return std::make_unique<Tutorial>(); });
}
