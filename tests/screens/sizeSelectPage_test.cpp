/*
 * Checks the pack list: which packs are open for a given number of completed levels, and when the
 * rows take touches. Both tests fill in character's completed levels before they open the page,
 * then read its rows.
 */
#include "screens/sizeSelectPage.h"

#include "screens/screensEnv.h"

namespace {

class PackSelectTest : public screensenv::ScreensTest {
protected:
    SizeSelectPage* open() {
        go(consts.sizeSelectScreenName);
        return page<SizeSelectPage>();
    }
};

TEST_F(PackSelectTest, PacksOpenOneAfterAnother) {
    const struct {
        int pack1, pack2;  // levels completed in packs 1 and 2
        int lastOpen;
    } cases[] = {{0, 0, 1}, {29, 0, 1}, {30, 12, 2}, {30, 30, 3}};
    // Thirty completed levels open the next pack: 29 in pack 1 leave only pack 1 open, 30 open
    // pack 2, and 30 in both open pack 3.
    for (const auto& c : cases) {
        go("plain");
        character = ProgressRecord{};
        complete(1, c.pack1);
        complete(2, c.pack2);
        auto* p = open();
        ASSERT_EQ(p->packs.size(), 8u);
        for (const PackRow& r : p->packs) {
            EXPECT_EQ(r.open, r.id <= c.lastOpen) << "pack " << r.id << " with " << c.pack1 << "/" << c.pack2;
            EXPECT_FLOAT_EQ(r.group->alpha, r.open ? 1.f : 0.6f);
        }
        EXPECT_EQ(p->packs[0].completed, c.pack1);
        EXPECT_EQ(p->packs[0].ticked, c.pack1 == 30);
    }
}

TEST_F(PackSelectTest, TouchesDuringTheFlyInAreIgnoredThenAnOpenPackLeads) {
    complete(1, 30);
    auto* p = open();
    EXPECT_EQ(character.GetGame(), 1) << "the current game record starts afresh";
    // At 660 ms the page is still busy, and 600 ms later it is not. The taps aim at y0, where a
    // row comes to rest, and not at its moving y.
    rt->advance(7 * 80 + 100);
    EXPECT_TRUE(p->busy);
    tap(p->packs[1].group->x, p->packs[1].y0);
    p->onBack();
    EXPECT_EQ(scene(), consts.sizeSelectScreenName);
    rt->advance(600);
    ASSERT_FALSE(p->busy);
    EXPECT_FLOAT_EQ(p->packs[7].group->y, p->packs[7].y0);
    tap(p->packs[2].group->x, p->packs[2].y0);
    EXPECT_EQ(scene(), consts.sizeSelectScreenName) << "a dimmed pack takes no touch";
    tap(p->packs[1].group->x, p->packs[1].y0);
    EXPECT_EQ(scene(), consts.LevelSelectScreenName);
    EXPECT_EQ(character.GetPack(), 2);
}

}  // namespace
