/*
 * Works out where the board, queue and side panel go from the screen size, then fills the scene
 * with them. computeBoardGeometry is plain arithmetic on its arguments; build stores its result in
 * geo and in float members, and the make methods place their objects from those. The board and
 * queue are measured back from the right end of the content, while the score bar and booster
 * buttons slide into the space left over. The steps in build lean on each other, so their order
 * matters.
 */
#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "platform/Runtime.h"
#include "play/scene1.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/utils.h"

namespace {

// Candy pictures are 128 units wide at scale 1.
constexpr double kCandyImageWidth = 128;
// Width kept free beside the board when the screen is not tall enough to limit the grid first.
constexpr double kLeftPanelWidth = 410;
constexpr float kButtonGap = 24;
constexpr float kButtonScale = 0.75f;
constexpr float kIconScale = 0.5f;
constexpr float kBreathScale = 0.9f;
constexpr float kScoreBarLift = 64;
constexpr float kSwing = 12;

// "bg" has to stay first, because makeLayers puts the background into whichever layer it creates
// first.
const char* const kLayerNames[] = {"bg", "gridBG", "buttons", "backgroundObjs", "interactive", "queue", "queueBG", "fg"};

}  // namespace

// Columns and rows count from 1, so cell 1 lies half a cell in from the board's edge. Cells beyond
// the board also get a position, which keySwap uses for a swipe over the edge.
pf::Vec2 BoardGeometry::cellCentre(int col, int row) const {
    return {float(baseX + offX * (col - 0.5)), float(baseY + offY * (row - 0.5))};
}

// Everything follows from the square the grid may fill. For a 1280 by 720 screen that is min(720,
// 1280 - 410) = 720, so a cell is at most 144 wide.
BoardGeometry computeBoardGeometry(double screenW, double screenH, double sceneX, double maxContentX, int cols,
                                   int rows) {
    BoardGeometry g;
    g.gridMaxWidth = std::min(screenH, screenW - kLeftPanelWidth);
    g.gridMaxHeight = g.gridMaxWidth;
    g.maxCellWidth = g.gridMaxWidth / 5;
    // Continuing that example, 8 columns give 90 wide cells, but 4 columns would give 180 and are
    // held to 144. The max with 1 avoids dividing by zero on an empty grid.
    g.offX = std::min(g.gridMaxWidth / std::max(1, cols), g.maxCellWidth);
    g.offY = std::min(g.gridMaxHeight / std::max(1, rows), g.maxCellWidth);
    g.pointSize = g.offX / kCandyImageWidth;
    g.gridWidth = g.offX * cols;
    g.gridHeight = g.offY * rows;
    // The queue is a column one largest cell wide, ending at maxContentX.
    g.qx = maxContentX - g.maxCellWidth / 2;
    g.hudBaseY = double(pf::kContentHeight) / 2.0 - g.gridHeight / 2;
    // Middle of the strip left of the queue and the widest possible grid, so it does not shift
    // with the number of columns: (1280 - 144 - 720) / 2 = 208 from sceneX in the example.
    g.hudX = sceneX + (screenW - g.maxCellWidth - g.gridMaxWidth) / 2;
    // qx is the queue's centre, so taking off another half cell makes the board's right edge meet
    // the queue's left edge.
    g.baseX = g.qx - g.gridWidth - g.maxCellWidth / 2;
    g.baseY = g.hudBaseY;
    return g;
}

void Scene1::build() {
    pf::rt().reseedRandom();
    // makeLayers appends to these lists and recognises the first layer by their size, so they must
    // be empty before it runs.
    transitions.clear();
    timers.clear();
    fontTexts.clear();
    layerNames.clear();
    layers.clear();
    layersById.clear();

    lineDrawer::init({consts.gridBGColor, consts.gridStrokeColor, data.resList});
    // Must exist before makeQueue and makeQueuePanel, which read the queue from it.
    model = std::make_unique<BoardModel>(data, character.diffLevel);
    scoreTopForScoreBar = data.minScoreLimit.value_or(data.minScore);

    makeLayers();
    geo = computeBoardGeometry(AppState.screenW, AppState.screenH, AppState.sceneX, AppState.maxContentX, data.cols(),
                               data.rows());
    // Float copies of geo for the drawing code; cellCentre still reads geo itself, so the two must
    // change together.
    offX = float(geo.offX);
    offY = float(geo.offY);
    pointSize = float(geo.pointSize);
    qx = float(geo.qx);
    hudBaseY = float(geo.hudBaseY);
    hudX = float(geo.hudX);
    baseX = float(geo.baseX);
    baseY = float(geo.baseY);
    maxCellWidth = float(geo.maxCellWidth);

    makeCells();
    makeQueue();
    lineDrawer::drawPoints(*this, layer("interactive"), layer("queue"), layer("backgroundObjs"), 0,
                           AppState.isFirstTime);
    makeQueuePanel();

    // Lines of three the level starts with leave after a second; that is no move.
    model->groupAll();
    after(kFirstRemovalDelay, [this] { removeGroups(); });

    // The buttons are placed from the score bar's height and position, and the keyboard badges
    // from the finished buttons, so these three calls keep this order.
    makeScoreBar();
    makeBoosterButtons();
    makeKeyboardCursor();
}

void Scene1::makeLayers() {
    for (const char* name : kLayerNames) {
        auto g = pf::newGroup(&view());
        g->name = name;
        layerNames.push_back(name);
        layers.push_back(g);
        layersById[name] = g;
        if (layers.size() == 1) {
            const int pick = pf::random().upTo(int(consts.bgColors.size()));
            const Rgb& c = consts.bgColor(pick);
            auto bg = utils::createBG(g.get(), false, pf::Color{float(c[0]), float(c[1]), float(c[2]), 1});
            bg->x = pf::kContentWidth / 2;
            bg->y = pf::kContentHeight / 2;
        }
    }
}

void Scene1::makeCells() {
    prepareGrid(data.cols(), data.rows());
    auto handler = [this](CellView& cell, const pf::TouchEvent& e) { return onCellTouch(cell, e); };
    for (const auto& column : data.grid) {
        for (const LevelCell& lc : column) {
            if (lc.type != Consts::CellType::Point) continue;
            CellRecord rec;
            // Assigns just the LevelCell part of the record; the position is filled in below.
            static_cast<LevelCell&>(rec) = lc;
            const pf::Vec2 c = geo.cellCentre(lc.col, lc.row);
            rec.x = c.x;
            rec.y = c.y;
            lineDrawer::addCell(rec, layer("interactive"), layer("gridBG"), *this, handler);
        }
    }
}

void Scene1::makeQueue() {
    auto handler = [this](CellView& cell, const pf::TouchEvent& e) { return onCellTouch(cell, e); };
    const std::vector<int>& kinds = model->queue();
    for (size_t i = 0; i < kinds.size(); ++i) {
        CellRecord rec;
        rec.id = kinds[i];
        rec.type = Consts::CellType::Point;
        rec.index = int(i + 1);
        // Grid cells count from 1, so 0 stands for no place on the board.
        rec.col = rec.row = 0;
        rec.inQ = true;
        rec.x = qx;
        // The first candy sits half a cell below the board's top edge, each next one a full cell
        // lower.
        rec.y = hudBaseY + maxCellWidth * (float(i) + 0.5f);
        lineDrawer::addCell(rec, layer("queue"), layer("queueBG"), *this, handler);
    }
    queueSize = int(kinds.size());
}

void Scene1::makeQueuePanel() {
    pf::Group& fg = layer("fg");
    auto bottom = lineDrawer::drawQueuePanel(fg, qx, hudBaseY + maxCellWidth, float(AppState.maxContentY));
    const float thickness = bottom->height() * bottom->yScale;
    queueNumText = utils::createFontText(std::to_string(model->queueNum()), qx, bottom->y + thickness / 2, 512,
                                         "FONT2", &fg, this);
    colorBar::popInAppear(*queueNumText);
}

void Scene1::makeScoreBar() {
    const bool hasScoreCond = data.minScoreLimit.has_value();
    sBar = colorBar::New(&layer("fg"), this, 0, scoreTopForScoreBar, hasScoreCond, 1, 1, 0, -4, 0, 0, std::nullopt,
                         "2", true);
    sBar->x0 = float(AppState.sceneX) - sBar->width() / 2;
    sBar->y0 = float(AppState.maxContentY) - kScoreBarLift;
    sBar->x = sBar->x0;
    sBar->y = sBar->y0;
    utils::moveTransition(sBar, {}, hudX, sBar->y0, kSwing, 0, this);
}

void Scene1::makeBoosterButtons() {
    buttons = pf::newGroup(&layer("interactive"));
    buttons->name = "buttons";
    auto press = [this](Booster b) { return [this, b] { onBoosterButton(b); }; };
    auto textButton = [&](int count, const char* icon, Booster b) {
        return ui::newTextImageButton(std::to_string(count), icon, "", "", press(b), kButtonScale, kIconScale,
                                      std::nullopt, std::nullopt, std::nullopt, true);
    };
    auto squareButton = [&](const char* icon, Booster b) {
        return ui::newRectImageButton(icon, press(b), kButtonScale, kIconScale);
    };
    removeBallsNumText = textButton(user.RemoveBallsNum(), "smash", Booster::RemoveCandy);
    addBallsNumText = textButton(user.AddBallsNum(), "moreballs", Booster::AddCandy);
    boosterButtons[Booster::RemoveCandy] = removeBallsNumText;
    boosterButtons[Booster::AddCandy] = addBallsNumText;
    boosterButtons[Booster::MoreTime] = squareButton("timeIcon", Booster::MoreTime);
    boosterButtons[Booster::MoreMoves] = squareButton("stepIcon", Booster::MoreMoves);

    const int level = data.levelIndex;
    // Same order as the array below. More time and more moves also need the level to have that
    // limit, whatever its number. A disabled button ignores its number key too, as pressBoosterKey
    // checks isEnabled.
    const bool enabled[] = {
        level >= consts.allowRemoveBallsFromLevel,
        level >= consts.allowAddBallsFromLevel,
        level >= consts.allowAddTimeFromLevel && data.maxTimeLimit.has_value(),
        level >= consts.allowAddStepsFromLevel && data.stepsLimit.has_value(),
    };
    // Two by two, the group's origin at the middle of its bottom edge.
    const Booster order[] = {Booster::RemoveCandy, Booster::AddCandy, Booster::MoreTime, Booster::MoreMoves};
    const float w = boosterButtons[Booster::MoreTime]->width();
    const float h = boosterButtons[Booster::MoreTime]->height();
    const float cellW = std::max(w, 1.0f), cellH = std::max(h, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const ButtonPtr& b = boosterButtons[order[i]];
        buttons->insert(b);
        const int col = i % 2, row = i / 2;
        b->x = (col == 0 ? -1 : 1) * (cellW + kButtonGap) / 2;
        // Upwards is negative: with cellH 100 the upper row is centred at -174 and the lower at
        // -50, which leaves the gap of 24 between them.
        b->y = -(row == 0 ? 1.5f * cellH + kButtonGap : 0.5f * cellH);
        b->Enable(enabled[i]);
        if (b->overlayImage()) utils::scaleButton(b->overlayImage(), this, kBreathScale);
    }
    const float groupW = 2 * cellW + kButtonGap;
    buttonsX0 = float(AppState.sceneX) - groupW / 2;
    // The group's origin is its bottom edge, so this leaves one gap above the top of the score
    // bar.
    buttonsY0 = sBar->y0 - sBar->height() / 2 - kButtonGap;
    buttons->x = buttonsX0;
    buttons->y = buttonsY0;
    utils::moveTransition(buttons, {}, hudX, buttonsY0, kSwing, 0, this);
}
