/*
 * Checks the strip of other games: which page shows, which dot is lit, where the strip rests, and
 * when a touch turns the page or opens a store link. Touches and keys go in through the runtime,
 * and the results are read from the page, the fake links, the recorded analytics and the sounding
 * audio channels. The page number changes at once, while the strip and the dots need time to
 * settle, so the tests let the clock run before comparing those.
 */
#include "screens/moreGamesPage.h"

#include "screens/sidePagesEnv.h"

namespace {

class MoreGamesPageTest : public sidepagesenv::SidePagesTest {
protected:
    // The 600 ms let the page settle before a test measures positions or touches it.
    MoreGamesPage* openStrip() {
        auto* p = open<MoreGamesPage>(consts.MoreGamesScreenName);
        rt->advance(600);
        return p;
    }
    // The page number counts from 1 and the list from 0, so page 1 is pages[0]. Measure while the
    // strip is at rest, as the bounds are those on the screen.
    pf::Vec2 middle(const MoreGamesPage* p) const {
        const pf::Bounds b = p->pages[size_t(p->page - 1)].touchArea->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // Counts the channels sounding now, not the turns made so far; it falls back to 0 when the
    // sounds have ended.
    int draws() const {
        return channelsWhere([](int, const std::filesystem::path& f) { return f.filename() == "draw.mp3"; });
    }
    static std::vector<float> lit(const MoreGamesPage* p) {
        std::vector<float> out;
        for (const auto& g : p->pages) out.push_back(g.litDot->alpha);
        return out;
    }
    // n counts from 1: litOnly(2, 4) gives 0, 1, 0, 0.
    static std::vector<float> litOnly(size_t n, size_t count) {
        std::vector<float> out(count, 0.f);
        out[n - 1] = 1;
        return out;
    }
};

TEST_F(MoreGamesPageTest, OpensOnTheFirstGameWithItsDotLit) {
    auto* p = openStrip();
    ASSERT_EQ(p->pages.size(), consts.moreGamesList.size());
    EXPECT_EQ(p->page, 1);
    EXPECT_FLOAT_EQ(p->strip->x, AppState.sceneX + 20);
    EXPECT_EQ(lit(p), litOnly(1, p->pages.size()));
    EXPECT_EQ(eventCount(consts.analyticsEvents.moreGamesOpen), 1);
    for (size_t i = 0; i < p->pages.size(); ++i) {
        // Pages stand one screen width apart, so showing the next one moves the strip left by
        // exactly screenW.
        EXPECT_FLOAT_EQ(p->pages[i].group->x, float(AppState.screenW) * float(i));
        ASSERT_TRUE(p->pages[i].picture) << p->pages[i].game.key;
        EXPECT_TRUE(std::filesystem::exists(rt->resourcePath(p->pages[i].picture->sheet()->file)))
            << "the picture of " << p->pages[i].game.key;
    }
    const pf::Bounds shown = p->pages[0].group->contentBounds();
    EXPECT_GE(shown.yMin, AppState.sceneY);
    EXPECT_LE(shown.yMax, AppState.maxContentY) << "the page fits the screen";
}

TEST_F(MoreGamesPageTest, ASwipeOf31IsATapAndOneOf32TurnsThePage) {
    // The limit is tested on both sides to the left. To the right only the tap is listed, since
    // page 1 has no page before it to turn to.
    const struct {
        float dx;
        int page;
        bool opensStore;
    } cases[] = {{-31, 1, true}, {31, 1, true}, {0, 1, true}, {-32, 2, false}, {-200, 2, false}};
    for (const auto& c : cases) {
        auto* p = openStrip();
        // The fakes outlive the page, so what the previous case recorded must go first.
        links->opened.clear();
        analytics->events.clear();
        const pf::Vec2 at = middle(p);
        swipe(at.x, at.y, c.dx);
        EXPECT_EQ(p->page, c.page) << "dx " << c.dx;
        // The link opens just after the touch has been handled, within the 5 ms that follow.
        EXPECT_TRUE(links->opened.empty()) << "nothing leaves inside the touch";
        rt->advance(5);
        if (c.opensStore) {
            const OtherGame& g = consts.moreGamesList.front();
            EXPECT_EQ(links->opened, std::vector<std::string>{utils::getStoreURL({g.ios, g.android})}) << c.dx;
            ASSERT_EQ(eventCount(consts.analyticsEvents.moreGamesClick), 1);
            // The event carries the game's android id, whichever store the link leads to.
            EXPECT_EQ(analytics->events.back().params.at("id"), g.android);
            EXPECT_EQ(draws(), 0);
        } else {
            EXPECT_TRUE(links->opened.empty()) << c.dx;
            EXPECT_EQ(draws(), 1);
            rt->advance(600);
            // With sceneX 0 and a screen 1024 wide, the strip rests at 20 - 1024 = -1004.
            EXPECT_FLOAT_EQ(p->strip->x, float(AppState.sceneX + 20 - AppState.screenW));
            EXPECT_EQ(lit(p), litOnly(2, p->pages.size()));
        }
        // Leaves the strip so that the next case opens it on page 1 again.
        go("plain");
    }
}

TEST_F(MoreGamesPageTest, SwipesPastEitherEndChangeNothing) {
    auto* p = openStrip();
    const size_t n = p->pages.size();
    // Measured once and used for all pages, as each comes to rest at the same place on the screen.
    const pf::Vec2 at = middle(p);
    swipe(at.x, at.y, 100);
    rt->advance(600);
    EXPECT_EQ(p->page, 1);
    EXPECT_FLOAT_EQ(p->strip->x, AppState.sceneX + 20);
    EXPECT_EQ(lit(p), litOnly(1, n));
    EXPECT_EQ(draws(), 0);

    // n - 1 swipes lead from page 1 to page n.
    for (size_t i = 1; i < n; ++i) {
        swipe(at.x, at.y, -100);
        rt->advance(600);
    }
    ASSERT_EQ(p->page, int(n));
    // Lets the sounds of those turns end, so that a draw heard later could only come from the
    // swipe past the end.
    rt->advance(3000);
    ASSERT_EQ(draws(), 0);
    const float lastX = p->strip->x;
    swipe(at.x, at.y, -100);
    rt->advance(600);
    EXPECT_EQ(p->page, int(n));
    EXPECT_FLOAT_EQ(p->strip->x, lastX);
    EXPECT_EQ(lit(p), litOnly(n, n));
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(links->opened.empty());
    swipe(at.x, at.y, 100);
    EXPECT_EQ(p->page, int(n) - 1) << "the way back is open";
}

TEST_F(MoreGamesPageTest, LeftAndRightTurnThePagesAsSwipesDoAndStopAtTheEnds) {
    auto* p = openStrip();
    const size_t n = p->pages.size();
    auto key = [this](const char* name) {
        rt->injectKey(name, pf::KeyPhase::Down);
        rt->injectKey(name, pf::KeyPhase::Up);
        rt->advance(600);
    };
    key("left");
    EXPECT_EQ(p->page, 1);
    EXPECT_EQ(draws(), 0) << "nothing before the first";
    key("right");
    EXPECT_EQ(p->page, 2);
    EXPECT_FLOAT_EQ(p->strip->x, float(AppState.sceneX + 20 - AppState.screenW));
    EXPECT_EQ(lit(p), litOnly(2, n));
    // One press more than needed: with 4 pages the presses from page 2 lead to 3, 4 and again 4.
    for (size_t i = 2; i <= n; ++i) key("right");
    EXPECT_EQ(p->page, int(n));
    key("left");
    EXPECT_EQ(p->page, int(n) - 1);
    EXPECT_TRUE(links->opened.empty());
}

TEST_F(MoreGamesPageTest, BackLeavesOnceAndATapWhileLeavingOpensNothing) {
    using sidepagesenv::CountingPage;
    rt->scenes().registerScene(consts.MenuScreenName, [] { return std::make_unique<CountingPage>(); });
    CountingPage::builds.clear();
    auto* p = openStrip();
    const pf::Vec2 at = middle(p);
    // This tap's link is still pending when the back button is pressed, and it must open all the
    // same.
    tap(at.x, at.y);
    tapCentre(*p->backButton);
    tapCentre(*p->backButton);
    EXPECT_TRUE(utils::loadingText(&p->view()));
    // Comes after leaving has begun but before the clock moves, so the strip is still there to
    // receive it.
    tap(at.x, at.y);
    EXPECT_EQ(p->dumpState()->at("leaving"), true);
    rt->advance(50);
    EXPECT_EQ(scene(), consts.MenuScreenName);
    EXPECT_EQ(CountingPage::builds[consts.MenuScreenName], 1);
    EXPECT_EQ(links->opened.size(), 1u) << "the tap before leaving opens its page, the one after does not";
}

}  // namespace
