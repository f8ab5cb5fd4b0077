/*
 * Opens a pack's level grid in the simulated runtime and checks its buttons and how touches choose
 * a level. The fixture's open() sets the pack, goes to the scene and runs 60 ms before it hands
 * back the page. The tests then read the grid or inject touches at button centres, so progress has
 * to be set up before open().
 */
#include "screens/ItemSelectView.h"

#include "screens/LevelSelectPage.h"
#include "screens/screensEnv.h"

namespace {

class LevelSelectTest : public screensenv::ScreensTest {
protected:
    LevelSelectPage* open(int pack) {
        character.SetPack(pack);
        go(consts.LevelSelectScreenName);
        rt->advance(60);
        return page<LevelSelectPage>();
    }
    static pf::Vec2 centre(const LevelButton& b) {
        const pf::Bounds r = b.bg->contentBounds();
        return {(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2};
    }
};

TEST_F(LevelSelectTest, LevelsOpenInOrderWithTheirStars) {
    complete(1, 4);
    auto* p = open(1);
    ASSERT_TRUE(p->grid);
    ASSERT_EQ(p->grid->levels.size(), 30u);
    for (const LevelButtonPtr& b : p->grid->levels) {
        // Levels 1 to 4 are complete, which opens level 5 as well; that one shows frame 2 instead
        // of 1.
        const bool open = b->id <= 5;
        EXPECT_EQ(b->open, open) << b->id;
        EXPECT_FLOAT_EQ(b->alpha, open ? 1.f : 0.6f) << b->id;
        EXPECT_EQ(bool(b->viSign), open) << b->id;
        if (b->viSign) {
            EXPECT_EQ(b->viSign->frame(), b->id <= 4 ? 1 : 2) << b->id;
        }
    }
}

TEST_F(LevelSelectTest, Pack3ReadsFrom61To90) {
    auto* p = open(3);
    ASSERT_TRUE(p->grid);
    // Numbers run on across packs: (3 - 1) * 30 + i, so the first button reads 61.
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(p->grid->levels[size_t(i - 1)]->text->text(), std::to_string(60 + i));
    EXPECT_TRUE(p->grid->levels[0]->open);
    EXPECT_FALSE(p->grid->levels[1]->open);
}

TEST_F(LevelSelectTest, ASidewaysSlideChoosesNothingAndOnlyTheFirstChoiceCounts) {
    complete(1, 2);
    auto* p = open(1);
    const pf::Vec2 a = centre(*p->grid->levels[0]);
    rt->injectTouch(pf::TouchPhase::Began, a.x, a.y);
    rt->injectTouch(pf::TouchPhase::Moved, a.x + 40, a.y);
    rt->injectTouch(pf::TouchPhase::Ended, a.x + 40, a.y);
    EXPECT_FALSE(p->leaving);

    tap(centre(*p->grid->levels[2]).x, centre(*p->grid->levels[2]).y);
    // Level 3 is already chosen, so this tap on level 1 must not replace it.
    tap(a.x, a.y);
    EXPECT_TRUE(p->leaving);
    EXPECT_EQ(character.GetGame(), 3);
    rt->advance(30);
    EXPECT_EQ(scene(), consts.LevelDetailsPage);
    EXPECT_EQ(character.GetGame(), 3);
}

}  // namespace
