#pragma once
// The board's display objects: a touchable cell for every playable cell and queue slot, the
// candy standing on a cell (a point) and the stain beneath it. Everything is registered in the
// containers of the scene that draws the board (the game scene, the tutorial).
//
//   lineDrawer::init({fill, stroke, level.resList});
//   auto cell = lineDrawer::addCell(record, interactive, gridBG, scene, handler);
//   lineDrawer::drawPoints(scene, interactive, queueLayer, stains, 0, silent);
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "levels/LevelBuilder.h"
#include "platform/Display.h"
#include "play/boardModel.h"
#include "ui/GameScene.h"

struct PointView;
struct TaintView;

// A cell record placed on the screen: the level file's cell plus its centre and, for a queue
// slot, the flag that it has no board position.
struct CellRecord : LevelCell {
    float x = 0, y = 0;
    bool inQ = false;
};

// A cell: an outlined rectangle that receives touches although its fill is transparent.
struct CellView : pf::Shape {
    CellView(float w, float h) : pf::Shape(pf::Shape::Kind::Rect, w, h) {}
    CellRecord data;
    std::shared_ptr<pf::Shape> bg;       // board cells: the cell colour, alpha 0.75
    std::shared_ptr<pf::Shape> outline;  // board cells: the thick border
    std::shared_ptr<PointView> point;    // the candy now on this cell
    std::shared_ptr<TaintView> taint;    // the stain, once drawn
};
using CellViewPtr = std::shared_ptr<CellView>;

// A candy: a group holding its image (and its label when labels are shown).
struct PointView : pf::Group {
    int id = 0;    // candy kind
    int type = 0;  // cell type
    std::weak_ptr<CellView> cell;
    float x0 = 0, y0 = 0;  // resting position, the cell's centre
    float origScale = 1;
    std::shared_ptr<pf::Text> text;
};
using PointViewPtr = std::shared_ptr<PointView>;

// A stain: the plain stain picture, and for a coloured one the grey candy over it (multiply).
struct TaintView : pf::Group {
    int taintId = 0;
    std::weak_ptr<CellView> cell;
    std::shared_ptr<pf::Image> base, kind;
};
using TaintViewPtr = std::shared_ptr<TaintView>;

// What a scene that shows a board provides to the drawer.
class BoardScene : public GameScene {
public:
    float offX = 0, offY = 0;  // cell width and height
    float pointSize = 1;       // scale factor of board candies
    int cols = 0, rows = 0;
    // grid[col - 1][row - 1]; null for holes. Sized by the scene before the first addCell.
    std::vector<std::vector<CellViewPtr>> grid;
    std::vector<CellViewPtr> queue;
    std::vector<PointViewPtr> points;
    std::vector<TaintViewPtr> taints;

    // The cell view at (col, row) counted from 1; null outside the board and for holes.
    CellView* gridCell(int col, int row) const;
    CellViewPtr gridCellPtr(int col, int row) const;
    void prepareGrid(int columns, int rowCount);
    static CellPos posOf(const CellView& cell) { return {cell.data.col, cell.data.row}; }
    // The rules' verdict on dragging a's candy to content point (x, y) of a board whose top
    // left corner is (left, top); `under` is the cell there (null off the board or on a hole).
    SwapVerdict judgeDrag(const BoardModel& model, const CellView& a, float x, float y, float left, float top,
                          CellView*& under) const;

    // How a move looks on the board, the same in play and in the tutorial; the rules have
    // already taken the move when these run.

    // A candy leaves the board and the scene's list for good.
    void dropPoint(const PointViewPtr& p);
    // The candies of a and b change cells, taking their cell links with them, and glide over
    // `ms` to their new cells' centres, where they then rest.
    void exchangePoints(CellView& a, CellView& b, double ms);
    // The queue slot's candy leaves it (the slot takes no more touches) and flies over `ms`
    // from where it shows, the queue column shifted by `queueY`, into `layer` onto the centre
    // of `to` at `scale`. `arrived` gets it there; when the slot had none, it gets null after
    // the same time.
    void flyFromQueue(const CellViewPtr& slot, const CellView& to, float scale, pf::Group& layer, float queueY,
                      double ms, std::function<void(const PointViewPtr&)> arrived);
    // A removed candy shrinks to half its size while it fades out over `ms`, then goes; `then`
    // runs when it has gone.
    void fadeOutPoint(const PointViewPtr& p, double ms, std::function<void()> then = {});
    // The cell's stain fades out (back at scale 1) and goes, "taintoff" flashing in its place;
    // the cell record keeps no stain.
    void clearTaint(CellView& cell);
};

using CellTouchHandler = std::function<bool(CellView& cell, const pf::TouchEvent& e)>;

namespace lineDrawer {

struct Options {
    Rgb fillColor;    // the line colour
    Rgb strokeColor;  // the cell colour
    std::vector<LevelImage> resList;  // entry k - 1: the picture of kind k
};

struct PointDef {
    double delay = 0;                  // ms before the candy starts to appear
    bool silent = false;               // no "pop" when it appears
    std::optional<pf::Vec2> start;     // where it starts; default the cell's centre
    double duration = 150;             // ms of the fade-in and the move to the centre
    std::function<void()> onComplete;  // when it has arrived
};

void init(const Options& options);
// The current settings (for the stain and candy pictures of other drawers, and tests).
const Options& settings();
float thinLineWidth();
float thickLineWidth();

CellViewPtr addCell(const CellRecord& record, pf::Group& touchLayer, pf::Group& backgroundLayer, BoardScene& scene,
                    CellTouchHandler handler);
// Draws the candy of cell.data.id on the cell at the scene's pointSize.
PointViewPtr drawPoint(CellView& cell, BoardScene& scene, pf::Group& layer, const PointDef& def = {});
// The same at size factor 1, at once and silent.
PointViewPtr drawQueuePoint(CellView& cell, BoardScene& scene, pf::Group& layer);
// The candy picture of a kind as a new image at its registered size (null for an unknown kind).
std::shared_ptr<pf::Image> candyImage(int kind);
// The stain of the cell (its record's taintId), centred on it in `layer`.
TaintViewPtr drawTaint(CellView& cell, BoardScene& scene, pf::Group& layer);
// Every stain and point of the board, the board candies popping in 100 ms apart from
// `firstDelay` (default 100 ms), then every queue candy.
void drawPoints(BoardScene& scene, pf::Group& pointLayer, pf::Group& queueLayer, pf::Group& taintLayer,
                std::optional<double> firstDelay = std::nullopt, bool silent = false);
// The panel over the queue column at x: its cover from `coverTop` down with the cover's head
// above it, neither letting a touch through to the candies that slide under them, and the
// bottom strip resting on `bottomEdge`, which is returned (the queue count sits on it).
std::shared_ptr<pf::Image> drawQueuePanel(pf::Group& layer, float x, float coverTop, float bottomEdge);

// The label of a kind: its number, or with the letter mode "A".."Z" then "a", "b" ...
std::string labelText(int kind, int seqMode);
// The label's font size for a candy drawn at size factor s: nearest(60 / s).
int labelFontSize(float sizeFactor);

}  // namespace lineDrawer
