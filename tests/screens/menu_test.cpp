/*
 * Exercises the main menu: its drifting hearts, the one-time start-up work, the gift and boost
 * meter, and the buttons that lead to other pages. State shared between visits, such as the heart
 * colour index, the start-up flag and the hooks, is set before open() because the menu uses it
 * while it is being built. The boost test follows a bonus from the meter through AppState.bonusXP
 * to the level details page, where it becomes XP. Tests that change the boost setting and hooks
 * put them back at the end.
 */
#include "screens/menu.h"

#include "economy/globalBoost.h"
#include "screens/screensEnv.h"

namespace {

class MenuTest : public screensenv::ScreensTest {
protected:
    Menu* open() {
        go(consts.MenuScreenName);
        return page<Menu>();
    }
    // Compares the three colour channels with a small tolerance and leaves alpha out, so hearts
    // that are fading can be checked too.
    static void expectPalette(const pf::DisplayObject& o, int entry) {
        const Rgb& c = consts.color(entry);
        EXPECT_NEAR(o.fillColor().r, c[0], 1e-6) << "entry " << entry;
        EXPECT_NEAR(o.fillColor().g, c[1], 1e-6) << "entry " << entry;
        EXPECT_NEAR(o.fillColor().b, c[2], 1e-6) << "entry " << entry;
    }
};

TEST_F(MenuTest, HeartWavesAlternateAndRunThroughTheFirst18Colours) {
    // The index is static and lives on between menus, so it is set before the page is built to
    // give the first pair known colours.
    Menu::setHeartColourIndex(1);
    auto* m = open();
    ASSERT_EQ(m->hearts->numChildren(), 2);
    // Children are counted from 1, and a wave adds two hearts, each taking the next colour.
    expectPalette(*m->hearts->child(1), 1);
    expectPalette(*m->hearts->child(2), 2);
    // Wave 1 is vertical: the hearts start above and below the visible area.
    EXPECT_LT(m->hearts->child(1)->y, AppState.sceneY);
    EXPECT_GT(m->hearts->child(2)->y, AppState.maxContentY);

    rt->advance(8000);
    EXPECT_EQ(m->wave, 2);
    // The first pair is still there while the second starts, so the new hearts are children 3 and
    // 4.
    ASSERT_EQ(m->hearts->numChildren(), 4);
    const auto& a = m->hearts->child(3);
    const auto& b = m->hearts->child(4);
    EXPECT_LT(a->x, AppState.sceneX) << "wave 2 is horizontal";
    EXPECT_GT(b->x, AppState.maxContentX);
    expectPalette(*a, 3);
    expectPalette(*b, 4);

    rt->advance(2100);
    EXPECT_EQ(m->hearts->numChildren(), 2) << "the first wave has faded out and gone";
    // Two waves have used colours 1 to 4, so the next heart takes 5.
    EXPECT_EQ(Menu::heartColourIndex(), 5);

    go("plain");
    Menu::setHeartColourIndex(18);
    m = open();
    expectPalette(*m->hearts->child(1), 18);
    // After 18 the index goes back to 1, even in the middle of a pair.
    expectPalette(*m->hearts->child(2), 1);
}

TEST_F(MenuTest, TheFirstMenuOfARunCompletesStartUpOnce) {
    int fetches = 0;
    // Calling done() right away lets start-up finish inside open(), so the flag can be checked
    // without advancing the clock.
    startupSteps().loadRemoteData = [&](std::function<void()> done) {
        ++fetches;
        done();
    };
    AppState.appStart = true;
    open();
    EXPECT_FALSE(AppState.appStart);
    EXPECT_EQ(fetches, 1);
    go("plain");
    open();
    EXPECT_EQ(fetches, 1);
    rt->advance(20);
    EXPECT_EQ(music.currentKind(), Music::Menu);
}

TEST_F(MenuTest, TheGiftAndTheBoostMeterWaitForTheFirstLevel) {
    int meters = 0;
    // The hook counts how often a meter is asked for and returns a bare group, which keeps the
    // real meter out of this test.
    menuHooks().newGlobalBoost = [&](pf::Group& view, GameScene*, float, float, float) {
        ++meters;
        return pf::DisplayPtr(pf::newGroup(&view));
    };
    consts.showGlobalBoost = true;
    AppState.isFirstTime = true;
    auto* m = open();
    EXPECT_FALSE(m->gift->isVisible);
    EXPECT_EQ(meters, 0);
    go("plain");
    AppState.isFirstTime = false;
    m = open();
    EXPECT_TRUE(m->gift->isVisible);
    EXPECT_EQ(meters, 1);
    consts.showGlobalBoost = false;
    // The hook holds a reference to the local counter, so it has to be removed before the function
    // returns.
    menuHooks() = {};
}

TEST_F(MenuTest, AFullBoostOnTheMenuPaysItsXPOnTheNextLevelDetailsPage) {
    // Here the hooks build and update the real meter, because the test depends on how it fills and
    // pays out.
    menuHooks().newGlobalBoost = [](pf::Group& view, GameScene* scene, float size, float x, float y) -> pf::DisplayPtr {
        return globalBoost::New(view, scene, size, x, y);
    };
    menuHooks().updateGlobalBoost = [](const pf::DisplayPtr& meter) {
        globalBoost::update(std::dynamic_pointer_cast<GlobalBoostMeter>(meter));
    };
    consts.showGlobalBoost = true;
    AppState.isFirstTime = false;
    // The meter starts at 0.9, so 0.1 is missing until it is full. Filling it puts the boost's 500
    // XP into AppState.bonusXP and not yet into the total.
    user.SetBoostVal(0.9);
    Boost b;
    b.id = 1;
    b.val = 1;
    b.xp = 500;
    user.SetCurrBoost(b);
    open();
    rt->advance(500 + 200 + 20);  // the update 500 ms after the menu is built; 0.1 rises in 200 ms
    EXPECT_EQ(AppState.bonusXP, 500);
    EXPECT_EQ(character.totalxp, 0) << "the XP waits for the level details page";
    rt->advance(5500);
    go(consts.LevelDetailsPage);
    rt->advance(10000);  // the rank bar counts the gain up
    EXPECT_EQ(character.totalxp, 500);
    EXPECT_EQ(AppState.bonusXP, 0);
    consts.showGlobalBoost = false;
    menuHooks() = {};
}

TEST_F(MenuTest, ButtonsOfPagesNotBuiltYetDoNoHarm) {
    auto* m = open();
    // Several buttons are pressed in one go, with no time between them. The menu must stay the
    // current scene and no error may be counted.
    m->openStore();
    m->openPage(consts.SettingsScreenName);
    m->openPage(consts.FeedbackScreenName);
    m->openPage(consts.MoreGamesScreenName);
    rt->advance(1200);
    EXPECT_EQ(scene(), consts.MenuScreenName);
    EXPECT_EQ(rt->errorCount(), 0);
    EXPECT_FALSE(utils::loadingText(&m->view())) << "the loading text goes again after a second";
    // The gift is tried apart from the others, since a loading text left behind by it would go
    // unnoticed among theirs.
    m->openRoom();
    rt->advance(100);
    EXPECT_EQ(scene(), consts.MenuScreenName);
    EXPECT_FALSE(utils::loadingText(&m->view())) << "the gift must not leave a loading text up";
    m->play();
    rt->advance(30);
    EXPECT_EQ(scene(), consts.sizeSelectScreenName) << "the way into play stays open after the gift";
}

TEST_F(MenuTest, LeaderboardsWithoutSignInOfferARetry) {
    auto* m = open();
    user.isLoggedIn = false;
    m->showLeaderboards();
    ASSERT_EQ(alerts->shown.size(), 1u);
    // Two buttons give the player a choice, where a plain notice would need just one.
    EXPECT_EQ(alerts->shown[0].buttons.size(), 2u);
}

TEST_F(MenuTest, TheTitleLeadsToThePackPage) {
    auto* m = open();
    tapCentre(*m->titleGroup->child(2));
    rt->advance(30);
    EXPECT_EQ(scene(), consts.sizeSelectScreenName);
}

}  // namespace
