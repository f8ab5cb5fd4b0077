/*
 * Drives the shop overlay through touches and through answers of a fake store, checking what the
 * player sees, what is bought and what the opener is told. A tap on a row starts a purchase and
 * sets busy; the store's answer clears it, pays the goods and calls one of the two callbacks given
 * at opening. The tests open the shop with openShop, which waits for the zoom, and most call
 * initStore first, since without it a purchase cannot start. Coins and boosters live in the global
 * character and user, which the tests read to see what was paid.
 */
#include "economy/gameStoreView.h"

#include "economy/storeEnv.h"
#include "play/hud.h"

namespace {

using Value = std::optional<int>;

class GameStoreViewTest : public storeenv::StoreTest {
protected:
    // One entry per call. An empty Value inside the list means that the callback ran without a
    // value, which is different from an empty list.
    std::vector<Value> successes, failures;

    // Opens the shop over the current scene with callbacks that record what they receive, and
    // lets the zoom finish.
    GameStoreView* openShop() {
        StoreViewParams p;
        // The callbacks write into the fixture and not into the shop, so they may still be called
        // after the shop has gone.
        p.onSuccessCB = [this](Value v) { successes.push_back(v); };
        p.onFailCB = [this](Value v) { failures.push_back(v); };
        EXPECT_TRUE(gameStoreView::open(std::move(p)));
        // A little longer than the effect, so that the rows are at rest when a test measures or
        // taps them.
        rt->advance(GameStoreView::kEffectMs + 20);
        return shop();
    }
    // Null once the overlay has gone or when it is something other than the shop.
    GameStoreView* shop() const { return dynamic_cast<GameStoreView*>(rt->scenes().overlay()); }
    static std::string shownText(const GameStoreView::Row& r, const char* name) {
        for (const auto& c : r.group->children())
            if (c->name == name)
                if (auto* t = dynamic_cast<pf::Text*>(c.get())) return t->text();
        return "<none>";
    }
    pf::Vec2 centreOf(const GameStoreView::Row& r) const {
        const pf::Bounds b = r.bar->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // A touch that starts on a row's centre and is released dx, dy away after a few moves.
    void drag(const GameStoreView::Row& r, float dx, float dy) {
        const pf::Vec2 c = centreOf(r);
        rt->injectTouch(pf::TouchPhase::Began, c.x, c.y);
        for (int i = 1; i <= 4; ++i) {
            // Each step covers a quarter of the way: a drag of 32 sideways passes 8, 16 and 24
            // before it reaches 32.
            rt->advance(16);
            rt->injectTouch(pf::TouchPhase::Moved, c.x + dx * float(i) / 4, c.y + dy * float(i) / 4);
        }
        rt->injectTouch(pf::TouchPhase::Ended, c.x + dx, c.y + dy);
    }
};

TEST_F(GameStoreViewTest, RowsShowTheDefaultPricesUntilTheServiceReportsItsOwn) {
    struct Expected {
        const char* key;
        const char* title;
        const char* defaultPrice;
    };
    const Expected rows[] = {
        {"coin1", "1000 Coins", "0.99$"},
        {"coin2", "3000 Coins", "1.99$"},
        {"coin3", "10000 Coins", "4.99$"},
        {"puzmoreballs", "3 Add Candy Boosters", "0.99$"},
        {"puzremoveball", "3 Remove Candy Boosters", "1.99$"},
    };
    initStore();  // the product list has been asked for, not answered
    auto* s = openShop();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->rows.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(s->rows[i].key, rows[i].key);
        EXPECT_EQ(shownText(s->rows[i], "title"), rows[i].title);
        EXPECT_EQ(shownText(s->rows[i], "price"), rows[i].defaultPrice);
        if (i > 0) {
            EXPECT_GT(centreOf(s->rows[i]).y, centreOf(s->rows[i - 1]).y) << "top to bottom";
        }
    }

    pf::ProductList list;
    for (const Expected& r : rows) {
        pf::Product p;
        // The service knows products by their store id, not by the short key of the row, so the
        // answer has to be built through storeId.
        p.productIdentifier = gameStore.storeId(r.key);
        p.localizedPrice = std::string("EUR ") + r.key;
        list.products.push_back(p);
    }
    ASSERT_TRUE(store->answerProducts(list));
    EXPECT_EQ(shownText(s->rows[0], "price"), "0.99$") << "an open shop is not rebuilt";
    s->close();
    rt->advance(GameStoreView::kEffectMs + 20);
    ASSERT_FALSE(shop());
    // The reported prices show only in a shop opened after the answer, so the pointer to the
    // closed one is replaced here.
    s = openShop();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(shownText(s->rows[i], "price"), std::string("EUR ") + rows[i].key);
}

TEST_F(GameStoreViewTest, OnlyAReleaseThatMovedLessThan32UnitsSidewaysBuys) {
    struct Case {
        float dx, dy;
        bool buys;
    };
    // Both sides of the limit in both directions: 31 still buys, 32 does not. The distance up or
    // down does not count, so 20 or 25 units of it still buy.
    const Case cases[] = {{0, 0, true}, {31, 0, true}, {-31, 20, true}, {32, 0, false},
                          {-32, 0, false}, {200, 0, false}, {0, 25, true}};
    initStore();
    auto* s = openShop();
    ASSERT_TRUE(s);
    for (const Case& c : cases) {
        // Emptied for each case, so that the size checked below is this release's purchases alone.
        store->purchased.clear();
        drag(s->rows[1], c.dx, c.dy);
        EXPECT_EQ(bought().size(), c.buys ? 1u : 0u) << "dx " << c.dx << " dy " << c.dy;
        EXPECT_EQ(s->busy, c.buys);
        // The answer ends the wait, without which the next case would find the shop busy. A
        // release that bought nothing has nothing to answer.
        if (c.buys) answer("coin2", "cancelled");
        EXPECT_FALSE(s->busy);
    }
}

TEST_F(GameStoreViewTest, TwoQuickTapsStartOnlyTheFirstPurchase) {
    initStore();
    auto* s = openShop();
    ASSERT_TRUE(s);
    tapCentre(*s->rows[0].bar);
    tapCentre(*s->rows[4].bar);
    tapCentre(*s->rows[4].bar);
    // Taps made while a purchase is waiting are dropped, not queued: row 4 is bought only by the
    // new tap after the answer.
    EXPECT_EQ(bought(), std::vector<std::string>{gameStore.storeId("coin1")});
    EXPECT_EQ((*s->dumpState())["rows"][4]["enabled"], false) << "the dump shows the rows waiting";

    answer("coin1");
    EXPECT_FALSE(s->busy);
    tapCentre(*s->rows[4].bar);
    EXPECT_EQ(bought(), (std::vector<std::string>{gameStore.storeId("coin1"), gameStore.storeId("puzremoveball")}));
}

TEST_F(GameStoreViewTest, TheOutcomeReachesTheOpenerWithTheProductsValue) {
    struct Case {
        int row;
        const char* key;
        const char* state;
        // Here an empty Value means that this callback must not run at all. A cancelled purchase
        // still hands over its product's value, 10000 for "coin3", though no coins are paid.
        Value success, failure;
        int64_t coins;
        int addBalls;
    };
    // The room's success handler receives the 3000 coins of "coin2".
    const Case cases[] = {
        {1, "coin2", "purchased", 3000, std::nullopt, 3000, 0},
        {3, "puzmoreballs", "purchased", 3, std::nullopt, 0, 3},
        {2, "coin3", "cancelled", std::nullopt, 10000, 0, 0},
    };
    initStore();
    for (const Case& c : cases) {
        successes.clear();
        failures.clear();
        // Totals carry over from case to case, so the payment is measured as a difference from the
        // amount held before.
        const int64_t xp = character.totalxp;
        const int balls = user.addBalls;
        auto* s = openShop();
        ASSERT_TRUE(s);
        tapCentre(*s->rows[size_t(c.row)].bar);
        answer(c.key, c.state);
        EXPECT_EQ(successes, c.success ? std::vector<Value>{c.success} : std::vector<Value>{}) << c.key;
        EXPECT_EQ(failures, c.failure ? std::vector<Value>{c.failure} : std::vector<Value>{}) << c.key;
        EXPECT_EQ(character.totalxp - xp, c.coins) << c.key;
        EXPECT_EQ(user.addBalls - balls, c.addBalls) << c.key;
        EXPECT_EQ(shop(), s) << "the shop stays open after the answer";
        EXPECT_FALSE(s->busy);
        s->close();
        rt->advance(GameStoreView::kEffectMs + 20);
    }
}

TEST_F(GameStoreViewTest, APurchaseThatCannotStartAlertsAndLeavesTheShopUsable) {
    // No store was initialised and this is no simulator: every tap fails at once.
    auto* s = openShop();
    ASSERT_TRUE(s);
    for (int i = 0; i < 2; ++i) {
        tapCentre(*s->rows[0].bar);
        EXPECT_FALSE(s->busy);
    }
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].title, i10l.getString("unlockFail"));
    // No product was reached, so the opener hears of each failure without a value. The second
    // entry shows that the first failure did not leave the shop locked.
    EXPECT_EQ(failures, (std::vector<Value>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(bought().empty());
    EXPECT_TRUE(user.transactions.empty());
}

TEST_F(GameStoreViewTest, TheCloseButtonTakesTheShopAwayAndTheOpenerSeesIt) {
    auto* page = dynamic_cast<storeenv::Page*>(rt->scenes().currentScene());
    auto* s = openShop();
    ASSERT_TRUE(s && page);
    EXPECT_TRUE(page->overlayShowing);
    const pf::Bounds b = s->closeButton->contentBounds();
    EXPECT_NEAR(b.xMin, AppState.sceneX + 5, 1);
    EXPECT_NEAR(b.yMin, AppState.sceneY + 5, 1);
    tapCentre(*s->closeButton);
    // The two steps bracket the end of the effect: 20 ms before it the shop must still be there,
    // 20 ms after it the shop must be gone.
    rt->advance(GameStoreView::kEffectMs - 20);
    EXPECT_TRUE(shop()) << "the zoom out takes 500 ms";
    rt->advance(40);
    EXPECT_FALSE(shop());
    EXPECT_FALSE(page->overlayShowing);
}

// From the scene change on, s points to a shop that no longer exists, so only the recorded
// callbacks and the global totals may be checked.
TEST_F(GameStoreViewTest, AnAnswerAfterTheShopHasGoneStillReachesTheOpener) {
    initStore();
    auto* s = openShop();
    ASSERT_TRUE(s);
    tapCentre(*s->rows[1].bar);
    go("scene1");  // the shop goes with the scene it covered
    rt->advance(20);
    ASSERT_FALSE(shop());
    answer("coin2");
    EXPECT_EQ(successes, std::vector<Value>{3000});
    EXPECT_EQ(character.totalxp, 3000);
}

TEST_F(GameStoreViewTest, TheHeaderSlidesOutOverPlayAndBackInWhenTheShopCloses) {
    go("scene1");
    AppState.hud = Hud::Init();
    AppState.hud->Show(true);
    rt->advance(600);
    // Kept to show that the header returns to exactly the height it had, not merely that it is
    // visible again.
    const float shownY = AppState.hud->header.display->y;
    auto* s = openShop();
    ASSERT_TRUE(s);
    EXPECT_FALSE(AppState.hud->header.display->isVisible);
    s->close();
    rt->advance(GameStoreView::kEffectMs + 600);
    EXPECT_TRUE(AppState.hud->header.display->isVisible);
    EXPECT_FLOAT_EQ(AppState.hud->header.display->y, shownY);

    // The opposite case: outside play the header was hidden before the shop opened, and closing
    // the shop must leave it so.
    go("plain");
    AppState.hud->Show(false);
    rt->advance(300);
    s = openShop();
    s->close();
    rt->advance(GameStoreView::kEffectMs + 600);
    EXPECT_FALSE(AppState.hud->header.display->isVisible) << "only over play does it come back";
}

}  // namespace
