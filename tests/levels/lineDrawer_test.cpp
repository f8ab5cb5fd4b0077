/*
 * Draws cells, stains and candies through lineDrawer on a headless runtime and checks the views
 * that come back. SetUp builds a temporary folder, runtime, audio and a bare board scene, then
 * calls lineDrawer::init; the tests size the grid with prepareGrid before adding board cells.
 * Cells go in first, and the draw calls then take either a cell or the scene. Results are read
 * from the returned views and from the scene's lists of taints, points and queue slots.
 */
#include "levels/lineDrawer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"

namespace {

class Board : public BoardScene {};

class LineDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / ("gd_linedrawer_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "res");
        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = (dir / "res").string();
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        // AppState, the asset table and the music object are globals that outlive a test, so they
        // are set again here; otherwise a setting such as showNumbers would carry over into the
        // next test.
        AppState = AppStateRecord();
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        music.reset();
        rt->scenes().registerScene("board", [] { return std::make_unique<Board>(); });
        rt->scenes().gotoScene("board");
        // The pointer is used straight away, so gotoScene must already have made the Board current
        // when it returns.
        scene = dynamic_cast<Board*>(rt->scenes().currentScene());
        scene->offX = scene->offY = 60;
        scene->pointSize = 0.5f;
        layer = pf::newGroup(&scene->view());
        lineDrawer::init({consts.gridBGColor, consts.gridStrokeColor, {{"res", 1}, {"res", 2}, {"res", 3}}});
    }
    // Scenes go while the runtime still exists, and audio goes before the runtime because it was
    // built with a reference to it. The error_code form of remove_all keeps a failed clean-up from
    // throwing.
    void TearDown() override {
        rt->scenes().removeAll();
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Adds one cell at a position worked out from its column and row: column 2, row 1 gives x =
    // 100 + 60 * 2 = 220 and y = 160. Queue slots in these tests use 0, 0 with inQ set and so sit
    // at 100, 100.
    CellViewPtr cell(int col, int row, int id, std::optional<int> taint = std::nullopt, bool inQ = false,
                     CellTouchHandler handler = {}) {
        CellRecord r;
        r.col = col;
        r.row = row;
        r.id = id;
        r.taintId = taint;
        r.inQ = inQ;
        r.x = 100 + 60 * float(col);
        r.y = 100 + 60 * float(row);
        return lineDrawer::addCell(r, *layer, *layer, *scene, std::move(handler));
    }

    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    // Not owned: the runtime's scene manager holds the Board, so this pointer is stale after
    // removeAll.
    Board* scene = nullptr;
    pf::GroupPtr layer;
};

TEST_F(LineDrawerTest, PlainAndColouredStains) {
    scene->prepareGrid(2, 1);
    auto plain = cell(1, 1, 1, 0);
    auto coloured = cell(2, 1, 2, 3);
    auto t0 = lineDrawer::drawTaint(*plain, *scene, *layer);
    auto t3 = lineDrawer::drawTaint(*coloured, *scene, *layer);
    // Taint 0 is a stain without a colour: one child and no kind image. Taint 3 adds a second
    // child, whose frame number is the taint id itself.
    EXPECT_EQ(t0->numChildren(), 1);
    EXPECT_EQ(t0->kind, nullptr);
    ASSERT_NE(t3->kind, nullptr);
    EXPECT_EQ(t3->numChildren(), 2);
    EXPECT_EQ(t3->kind->sheet(), assetLoader.GetImageSheet("resGray"));
    EXPECT_EQ(t3->kind->frame(), 3);
    EXPECT_EQ(t3->kind->blendMode, pf::BlendMode::Multiply);
    EXPECT_NEAR(t3->xScale, 0.45f, 1e-6);
    EXPECT_NEAR(t3->alpha, 0.9f, 1e-6);
    EXPECT_EQ(scene->taints.size(), 2u);
    EXPECT_EQ(coloured->taint, t3);
}

TEST_F(LineDrawerTest, Labels) {
    struct Case {
        int mode, kind;
        const char* text;
    };
    // Kinds count from 1, so 2 gives "B" and 26 gives "Z". Kind 27 is the first past the capitals
    // and carries on with small letters.
    const Case cases[] = {{Consts::SeqMode::EnABC, 2, "B"}, {Consts::SeqMode::Numbers, 2, "2"},
                          {Consts::SeqMode::EnABC, 26, "Z"}, {Consts::SeqMode::EnABC, 27, "a"}};
    for (const Case& c : cases) EXPECT_EQ(lineDrawer::labelText(c.kind, c.mode), c.text);

    AppState.showNumbers = true;
    AppState.seqMode = Consts::SeqMode::EnABC;
    scene->prepareGrid(1, 1);
    auto board = cell(1, 1, 2);
    auto slot = cell(0, 0, 2, std::nullopt, true);
    auto p = lineDrawer::drawPoint(*board, *scene, *layer);
    auto q = lineDrawer::drawQueuePoint(*slot, *scene, *layer);
    ASSERT_NE(p->text, nullptr);
    EXPECT_EQ(p->text->text(), "B");
    // The queue candy has half the font size but twice the scale, so size times scale is the same
    // for both: 120 * 0.4 = 48 and 60 * 0.8 = 48.
    EXPECT_FLOAT_EQ(p->text->fontSize(), 120);
    EXPECT_FLOAT_EQ(q->text->fontSize(), 60);
    EXPECT_NEAR(p->origScale, 0.4f, 1e-6);
    EXPECT_NEAR(q->origScale, 0.8f, 1e-6);
}

TEST_F(LineDrawerTest, QueueSlotIsInvisibleButTouchable) {
    int touched = 0;
    auto slot = cell(0, 0, 1, std::nullopt, true, [&](CellView&, const pf::TouchEvent&) {
        ++touched;
        return true;
    });
    EXPECT_FALSE(slot->isVisible);
    EXPECT_EQ(slot->bg, nullptr);
    ASSERT_EQ(scene->queue.size(), 1u);
    // The slot has neither a visible shape nor a background, so a touch at its centre shows that
    // hit testing does not depend on either.
    rt->injectTouch(pf::TouchPhase::Began, slot->x, slot->y);
    EXPECT_EQ(touched, 1);
}

TEST_F(LineDrawerTest, BoardCellsHaveBackgroundAndOutline) {
    scene->prepareGrid(1, 1);
    auto c = cell(1, 1, 1);
    EXPECT_EQ(scene->gridCell(1, 1), c.get());
    ASSERT_NE(c->bg, nullptr);
    ASSERT_NE(c->outline, nullptr);
    EXPECT_FLOAT_EQ(c->strokeWidth, 4);
    EXPECT_FLOAT_EQ(c->outline->strokeWidth, 8);
    EXPECT_NEAR(c->bg->fillColor().a, 0.75f, 1e-6);
    // The cell's own fill is fully transparent; the tint comes from the separate bg at alpha 0.75.
    EXPECT_FLOAT_EQ(c->fillColor().a, 0);
}

TEST_F(LineDrawerTest, DrawPointsPopsIn100msApart) {
    scene->prepareGrid(5, 4);
    // Twenty board cells, of which the five in row 1 have a taint (0 still counts as one). With
    // the queue slot added below, that makes 5 taints and 21 points.
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 4; ++r) cell(c, r, 1 + (c + r) % 3, r == 1 ? std::optional<int>(0) : std::nullopt);
    cell(0, 0, 1, std::nullopt, true);
    lineDrawer::drawPoints(*scene, *layer, *layer, *layer, 0, true);
    EXPECT_EQ(scene->taints.size(), 5u);
    EXPECT_EQ(scene->points.size(), 21u);
    // Cell 5, 4 is the twentieth, so its pop-in starts at 19 * 100 = 1900 ms. The checks at 1890
    // and 1930 ms sit just before that start and 30 ms into the fade.
    const PointViewPtr last = scene->gridCell(5, 4)->point;
    const PointViewPtr second = scene->gridCell(1, 2)->point;
    rt->advance(50);
    EXPECT_GT(scene->gridCell(1, 1)->point->alpha, 0);
    EXPECT_FLOAT_EQ(second->alpha, 0);
    rt->advance(1840);  // 1890 ms
    EXPECT_FLOAT_EQ(last->alpha, 0);
    rt->advance(40);  // 1930 ms
    EXPECT_GT(last->alpha, 0);
    EXPECT_LT(last->alpha, 1);
    // The queue candy shows at once.
    EXPECT_FLOAT_EQ(scene->queue[0]->point->alpha, 1);
}

}  // namespace
