/*
 * Builds the views of a board and animates the candies and stains on them. addCell places a
 * touchable cell and files it in the scene's grid or queue; drawPoints then walks both containers
 * and hands the cells to the drawers of candies and stains, which link each new view with its
 * cell. A cell owns its candy and stain, while these point back weakly, so the links form no
 * ownership cycle. The scene's lists own them as well, which is why a view that goes must also
 * leave its list. The colours and pictures come from one shared set of options, so init has to run
 * before cells and candies are drawn, and the grid must be sized before cells are added.
 */
#include "levels/lineDrawer.h"

#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Runtime.h"

namespace {

// Set by init before any board is drawn (consts is not ready during static start-up).
lineDrawer::Options g_options;

constexpr float kPointScale = 0.8f;
constexpr float kTaintScale = 0.9f;
constexpr float kTaintAlpha = 0.9f;
constexpr float kBgAlpha = 0.75f;
constexpr double kPopInGap = 100;
constexpr double kDefaultFirstDelay = 100;
constexpr float kLabelBase = 60;
constexpr double kStainFadeTime = 300;
// The flash grows in and out in two legs, 2 * 150 ms, so it ends together with the 300 ms fade of
// the stain.
constexpr double kStainFlashLeg = 150;
constexpr float kPanelScale = 0.82f;
constexpr float kQueueCoverStretch = 10;
constexpr float kQueueBottomStretch = 2;

pf::Color rgb(const Rgb& c, float a = 1) {
    return {float(c[0]), float(c[1]), float(c[2]), a};
}

std::shared_ptr<pf::Shape> cellRect(const CellRecord& r, float w, float h, pf::Group& layer) {
    auto s = pf::newRect(r.x, r.y, w, h, &layer);
    return s;
}

// A panel picture turned a quarter so that its length runs downwards from (x, top).
std::shared_ptr<pf::Image> panelStrip(const std::string& id, float x, float top, float stretch, pf::Group& layer) {
    auto img = assetLoader.NewImage(id);
    // After the quarter turn the picture's own x axis points down: anchorX 0 puts its left end at
    // `top`, anchorY 0.5 centres it on x. For the same reason xScale stretches the length on
    // screen and yScale sets the width.
    img->anchorX = 0;
    img->anchorY = 0.5f;
    img->rotation = 90;
    img->xScale = kPanelScale * stretch;
    img->yScale = kPanelScale;
    img->x = x;
    img->y = top;
    layer.insert(img);
    return img;
}

// The strip is turned, so its scaled width is the height it takes on screen.
float stripLength(const pf::Image& img) {
    return img.width() * img.xScale;
}

void swallowTouches(pf::DisplayObject& obj) {
    obj.setTouchListener([](const pf::TouchEvent&) { return true; });
}

}  // namespace

CellView* BoardScene::gridCell(int col, int row) const {
    return gridCellPtr(col, row).get();
}

// The row is checked against its own column. A hole inside the board gives the same null as a
// position outside it, so callers need only one test.
CellViewPtr BoardScene::gridCellPtr(int col, int row) const {
    if (col < 1 || row < 1 || col > int(grid.size())) return nullptr;
    const auto& column = grid[size_t(col - 1)];
    if (row > int(column.size())) return nullptr;
    return column[size_t(row - 1)];
}

void BoardScene::prepareGrid(int columns, int rowCount) {
    cols = columns;
    rows = rowCount;
    // Negative counts become 0 before the cast, which would otherwise turn them into huge sizes.
    // Assigning also lets go of the cells of an earlier board.
    grid.assign(size_t(std::max(0, columns)), std::vector<CellViewPtr>(size_t(std::max(0, rowCount))));
}

SwapVerdict BoardScene::judgeDrag(const BoardModel& model, const CellView& a, float x, float y, float left, float top,
                                  CellView*& under) const {
    // With left 40 and offX 50, x = 139 gives floor(1.98) + 1 = column 2. Floor matters left of
    // the board: x = 30 gives floor(-0.2) + 1 = 0, which is off the board, where plain truncation
    // would give column 1.
    const int c = int(std::floor((x - left) / offX)) + 1;
    const int r = int(std::floor((y - top) / offY)) + 1;
    under = gridCell(c, r);
    std::optional<CellPos> from;
    // A queue slot has no board position, so the rules get an empty origin for it.
    if (!a.data.inQ) from = posOf(a);
    std::optional<CellPos> target;
    if (under) target = CellPos{c, r};
    return model.judgeSwap(from, target, a.point ? a.point->id : 0);
}

// Takes the candy out of the scene's list and the display tree; a cell's own `point` is not
// touched here.
void BoardScene::dropPoint(const PointViewPtr& p) {
    if (!p) return;
    points.erase(std::remove(points.begin(), points.end(), p), points.end());
    p->removeSelf();
}

void BoardScene::exchangePoints(CellView& a, CellView& b, double ms) {
    // The candies trade places first, so each pass below finds on a cell the candy that now
    // belongs there. An empty cell is fine: the one candy simply moves over.
    std::swap(a.point, b.point);
    for (CellView* cell : {&a, &b}) {
        const PointViewPtr& p = cell->point;
        if (!p) continue;
        p->cell = std::static_pointer_cast<CellView>(cell->shared_from_this());
        // The resting position changes at once, before the glide ends, so it is already right for
        // code that reads it on the way.
        p->x0 = cell->data.x;
        p->y0 = cell->data.y;
        pf::TweenDef t;
        t.time = ms;
        t.x = p->x0;
        t.y = p->y0;
        animate(p, t);
    }
}

void BoardScene::flyFromQueue(const CellViewPtr& slot, const CellView& to, float scale, pf::Group& layer, float queueY,
                              double ms, std::function<void(const PointViewPtr&)> arrived) {
    // This copy keeps the candy alive when the slot lets go of it just below.
    PointViewPtr flying = slot ? slot->point : nullptr;
    if (slot) {
        slot->point.reset();
        slot->setTouchListener({});
        slot->isHitTestable = false;
    }
    // The callback still comes after the full time, so a sequence waiting for the arrival goes on
    // even without a candy.
    if (!flying) {
        after(ms, [arrived] { arrived(nullptr); });
        return;
    }
    flying->cell.reset();
    // Read before the candy changes layers: its y counts within the queue column, and adding
    // queueY turns it into the place where it shows. Setting both again after the insert keeps it
    // from jumping.
    const float sx = flying->x, sy = flying->y + queueY;
    layer.insert(flying);
    flying->x = sx;
    flying->y = sy;
    pf::TweenDef t;
    t.time = ms;
    t.x = to.data.x;
    t.y = to.data.y;
    t.xScale = t.yScale = scale;
    // Held weakly, so the tween's callback does not keep the candy alive; if it has gone by then,
    // `arrived` gets null.
    std::weak_ptr<PointView> weak = flying;
    t.onComplete = [weak, arrived] { arrived(weak.lock()); };
    animate(flying, t);
}

void BoardScene::fadeOutPoint(const PointViewPtr& p, double ms, std::function<void()> then) {
    p->cell.reset();
    pf::TweenDef t;
    t.time = ms;
    t.alpha = 0;
    // Half of the scale the candy was made with, not of its present one: made at 0.8, it ends at
    // 0.4 even if something scaled it meanwhile.
    t.xScale = t.yScale = p->origScale * 0.5f;
    std::weak_ptr<PointView> weak = p;
    t.onComplete = [this, weak, then] {
        dropPoint(weak.lock());
        if (then) then();
    };
    animate(p, t);
}

void BoardScene::clearTaint(CellView& cell) {
    TaintViewPtr t = std::move(cell.taint);
    cell.taint.reset();
    // The record is cleared even when no stain view was ever drawn, so the test for a view comes
    // after it.
    cell.data.taintId.reset();
    if (!t) return;
    // The scene forgets the stain at once, though its picture goes on fading; code walking
    // `taints` no longer meets it.
    taints.erase(std::remove(taints.begin(), taints.end(), t), taints.end());
    pf::TweenDef fade;
    fade.time = kStainFadeTime;
    fade.alpha = 0;
    fade.xScale = fade.yScale = 1;
    std::weak_ptr<TaintView> weak = t;
    fade.onComplete = [weak] {
        if (auto self = weak.lock()) self->removeSelf();
    };
    animate(t, fade);

    // The flash goes into the stain's own group, so the stain's x and y can be used unchanged. A
    // stain outside any group has no place for it.
    pf::Group* where = t->parent();
    if (!where) return;
    auto flash = assetLoader.NewImage("taintoff");
    where->insert(flash);
    flash->x = t->x;
    flash->y = t->y;
    flash->xScale = flash->yScale = 0.5f;
    flash->alpha = 0;
    std::weak_ptr<pf::Image> weakFlash = flash;
    pf::TweenDef in;
    in.time = kStainFlashLeg;
    in.xScale = in.yScale = 1;
    in.alpha = 1;
    // The second leg starts only when the first has ended: the flash goes from 0.5 to 1 while it
    // appears, then to 1.5 while it vanishes.
    in.onComplete = [this, weakFlash] {
        auto self = weakFlash.lock();
        if (!self) return;
        pf::TweenDef out;
        out.time = kStainFlashLeg;
        out.xScale = out.yScale = 1.5f;
        out.alpha = 0;
        out.onComplete = [weakFlash] {
            if (auto f = weakFlash.lock()) f->removeSelf();
        };
        animate(self, out);
    };
    animate(flash, in);
}

namespace lineDrawer {

void init(const Options& options) {
    g_options = options;
}

const Options& settings() {
    return g_options;
}

float thinLineWidth() {
    return float(consts.gridLineHeight);
}

float thickLineWidth() {
    return 2.0f * float(consts.gridLineHeight);
}

CellViewPtr addCell(const CellRecord& record, pf::Group& touchLayer, pf::Group& backgroundLayer, BoardScene& scene,
                    CellTouchHandler handler) {
    auto cell = std::make_shared<CellView>(scene.offX, scene.offY);
    cell->data = record;
    cell->x = record.x;
    cell->y = record.y;
    cell->setFillColor(0, 0, 0, 0);
    // Mind the option names: fillColor draws this thin line, while strokeColor fills the cell and
    // draws its thick border below.
    cell->setStrokeColor(rgb(g_options.fillColor));
    cell->strokeWidth = thinLineWidth();
    // A transparent fill still takes touches.
    cell->isHitTestable = true;
    touchLayer.insert(cell);
    // The cell owns its listener, so a strong pointer in there would keep the cell alive for good.
    std::weak_ptr<CellView> weak = cell;
    cell->setTouchListener([weak, handler = std::move(handler)](const pf::TouchEvent& e) {
        auto self = weak.lock();
        return self && handler ? handler(*self, e) : false;
    });

    // Queue slots stop here: they get no background and no grid entry, and their order in the
    // queue is the order of the calls.
    if (record.inQ) {
        cell->isVisible = false;
        scene.queue.push_back(cell);
        return cell;
    }
    cell->bg = cellRect(record, scene.offX, scene.offY, backgroundLayer);
    cell->bg->setFillColor(rgb(g_options.strokeColor, kBgAlpha));
    cell->outline = cellRect(record, scene.offX, scene.offY, backgroundLayer);
    cell->outline->setFillColor(0, 0, 0, 0);
    cell->outline->setStrokeColor(rgb(g_options.strokeColor));
    cell->outline->strokeWidth = thickLineWidth();
    // A record outside the sized grid is still drawn but not filed, so gridCell would not find it.
    if (record.col >= 1 && record.row >= 1 && record.col <= int(scene.grid.size()) &&
        record.row <= int(scene.grid[size_t(record.col - 1)].size()))
        scene.grid[size_t(record.col - 1)][size_t(record.row - 1)] = cell;
    return cell;
}

std::shared_ptr<pf::Image> candyImage(int kind) {
    if (kind < 1 || kind > int(g_options.resList.size())) return nullptr;
    const LevelImage& img = g_options.resList[size_t(kind - 1)];
    return assetLoader.NewImage(img.sheet, img.frame);
}

// In letter mode kind 26 is "Z", 27 is "a" and 52 is "z"; kind 53 starts again at "a", as (53 -
// 27) % 26 is 0. Kinds below 1 show their number in either mode.
std::string labelText(int kind, int seqMode) {
    if (seqMode != Consts::SeqMode::EnABC || kind < 1) return std::to_string(kind);
    if (kind <= 26) return std::string(1, char('A' + kind - 1));
    return std::string(1, char('a' + (kind - 27) % 26));
}

// The label sits inside the scaled candy, so the size runs against the factor: at 0.5 the font is
// 120, and 120 * 0.5 * 0.8 shows as 48, the same as for factor 1. The factor must not be 0.
int labelFontSize(float sizeFactor) {
    // Nearest whole number, halves up.
    return int(std::floor(kLabelBase / sizeFactor + 0.5f));
}

namespace {

PointViewPtr makePoint(CellView& cell, BoardScene& scene, pf::Group& layer, float sizeFactor, const PointDef& def) {
    auto p = std::make_shared<PointView>();
    const float cx = cell.data.x, cy = cell.data.y;
    p->x = def.start ? def.start->x : cx;
    p->y = def.start ? def.start->y : cy;
    p->x0 = cx;
    p->y0 = cy;
    p->id = cell.data.id;
    p->type = cell.data.type;
    scene.points.push_back(p);
    layer.insert(p);
    cell.point = p;
    p->cell = std::static_pointer_cast<CellView>(cell.shared_from_this());

    // An unknown kind leaves the group without a picture, but the candy is still registered and
    // animated.
    if (auto img = candyImage(p->id)) p->insert(img);
    p->xScale = p->yScale = sizeFactor * kPointScale;
    p->origScale = p->xScale;

    if (AppState.showNumbers) {
        pf::TextDef td;
        td.text = labelText(p->id, AppState.seqMode);
        td.font = consts.gameFontName;
        td.fontSize = float(labelFontSize(sizeFactor));
        td.align = pf::TextAlign::Center;
        const auto& c = consts.textBoxTextColor;
        td.color = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
        td.embossed = true;
        td.parent = p.get();
        p->text = pf::newText(td);
    }

    p->alpha = 0;
    pf::TweenDef t;
    t.delay = def.delay;
    t.time = def.duration;
    t.alpha = 1;
    t.x = cx;
    t.y = cy;
    t.onComplete = def.onComplete;
    scene.animate(p, t);
    if (!def.silent) {
        // The sound is not part of the tween, so it is timed separately with the same delay;
        // without a delay it plays within this call.
        auto play = [] { music.playEventSound("pop", Music::treasureStartChannel); };
        if (def.delay > 0) scene.after(def.delay, play);
        else play();
    }
    return p;
}

}  // namespace

PointViewPtr drawPoint(CellView& cell, BoardScene& scene, pf::Group& layer, const PointDef& def) {
    return makePoint(cell, scene, layer, scene.pointSize, def);
}

PointViewPtr drawQueuePoint(CellView& cell, BoardScene& scene, pf::Group& layer) {
    PointDef def;
    def.silent = true;
    // Factor 1 ignores the scene's pointSize, so queue candies keep scale 0.8 however small the
    // board's are.
    return makePoint(cell, scene, layer, 1, def);
}

TaintViewPtr drawTaint(CellView& cell, BoardScene& scene, pf::Group& layer) {
    auto t = std::make_shared<TaintView>();
    t->taintId = cell.data.taintId.value_or(0);
    t->cell = std::static_pointer_cast<CellView>(cell.shared_from_this());
    t->base = assetLoader.NewImage("taint");
    t->insert(t->base);
    // An id of 0, or one past the picture list, leaves the plain stain alone. Otherwise the grey
    // picture is the same frame of the sheet's "Gray" twin, for instance "resGray" for "res".
    if (t->taintId > 0 && t->taintId <= int(g_options.resList.size())) {
        const LevelImage& img = g_options.resList[size_t(t->taintId - 1)];
        t->kind = assetLoader.NewImage(img.sheet + "Gray", img.frame);
        t->kind->blendMode = pf::BlendMode::Multiply;
        t->insert(t->kind);
    }
    t->xScale = t->yScale = scene.pointSize * kTaintScale;
    t->x = cell.data.x;
    t->y = cell.data.y;
    t->alpha = kTaintAlpha;
    layer.insert(t);
    cell.taint = t;
    scene.taints.push_back(t);
    return t;
}

void drawPoints(BoardScene& scene, pf::Group& pointLayer, pf::Group& queueLayer, pf::Group& taintLayer,
                std::optional<double> firstDelay, bool silent) {
    double delay = firstDelay.value_or(kDefaultFirstDelay);
    for (const auto& column : scene.grid) {
        for (const CellViewPtr& cell : column) {
            if (!cell || cell->data.type != Consts::CellType::Point) continue;
            if (cell->data.taintId) drawTaint(*cell, scene, taintLayer);
            if (cell->data.id > 0) {
                PointDef def;
                def.delay = delay;
                def.silent = silent;
                drawPoint(*cell, scene, pointLayer, def);
            }
            // Each Point cell uses up its gap even when it holds no candy, while holes and blocks
            // use none. With the default start, the third Point cell pops in at 100 + 2 * 100 =
            // 300 ms.
            delay += kPopInGap;
        }
    }
    for (const CellViewPtr& slot : scene.queue) drawQueuePoint(*slot, scene, queueLayer);
}

std::shared_ptr<pf::Image> drawQueuePanel(pf::Group& layer, float x, float coverTop, float bottomEdge) {
    auto cover = panelStrip("queueOver", x, coverTop, kQueueCoverStretch, layer);
    swallowTouches(*cover);
    auto head = panelStrip("queueOverHead", x, 0, 1, layer);
    // The length is known only once the picture exists, so the strip is made at 0 and then moved
    // up by it: with coverTop 300 and a length of 40 the head starts at 260 and ends where the
    // cover begins.
    head->y = coverTop - stripLength(*head);
    head->alpha = 0.9f;
    swallowTouches(*head);
    auto bottom = panelStrip("queueBG2", x, 0, kQueueBottomStretch, layer);
    bottom->y = bottomEdge - stripLength(*bottom);
    return bottom;
}

}  // namespace lineDrawer
