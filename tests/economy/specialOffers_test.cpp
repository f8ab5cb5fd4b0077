/*
 * Checks the special offer popup from the draw out of consts.showSpecialOfferList to a purchase, a
 * cancel or an alert. Tests set that list, call initStore() when the store should be ready, and
 * mostly use showOne() to bring the popup up. Taps on its buttons then reach the recording fakes,
 * which bought(), events() and alerts read back, while answer() plays the service's reply to a
 * purchase.
 */
#include "economy/specialOffers.h"

#include <set>

#include "economy/storeEnv.h"
#include "platform/Random.h"
#include "ui/ui.h"

namespace {

class SpecialOffersTest : public storeenv::StoreTest {
protected:
    std::vector<int> savedList;
    void SetUp() override {
        StoreTest::SetUp();
        // The list is global and the tests write their own, so it is kept here and put back in
        // TearDown for tests that run later in the same process.
        savedList = consts.showSpecialOfferList;
    }
    void TearDown() override {
        consts.showSpecialOfferList = savedList;
        StoreTest::TearDown();
    }
    // Shows an offer and lets its 300 ms pass; the offer number on screen.
    std::optional<int> showOne() {
        EXPECT_TRUE(specialOffers.show());
        // Advances by exactly the delay; the result is empty when no popup has opened.
        rt->advance(SpecialOffers::kShowDelayMs);
        return specialOffers.openOffer();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        // A std::function is used because a lambda held in an auto variable cannot call itself by
        // name. Texts come out depth first, and without a popup the list is empty.
        std::function<void(const pf::DisplayObject&)> walk = [&](const pf::DisplayObject& o) {
            if (auto* t = dynamic_cast<const pf::Text*>(&o)) out.push_back(t->text());
            if (auto* g = dynamic_cast<const pf::Group*>(&o))
                for (const auto& c : g->children()) walk(*c);
        };
        if (auto p = specialOffers.popup()) walk(*p);
        return out;
    }
};

TEST_F(SpecialOffersTest, AnEmptyListShowsNothing) {
    consts.showSpecialOfferList.clear();
    EXPECT_FALSE(specialOffers.show());
    // Longer than the 300 ms delay, so a popup scheduled in spite of the false result would show
    // up.
    rt->advance(1000);
    EXPECT_FALSE(specialOffers.popup());
    EXPECT_TRUE(events().empty());
}

TEST_F(SpecialOffersTest, ThePopupComesAfter300MsAndLogsPurchaseLoadOnce) {
    consts.showSpecialOfferList = {2};
    ASSERT_TRUE(specialOffers.show());
    rt->advance(SpecialOffers::kShowDelayMs - 1);
    EXPECT_FALSE(specialOffers.popup());
    rt->advance(1);
    ASSERT_TRUE(specialOffers.popup());
    EXPECT_EQ(specialOffers.openOffer(), 2);
    EXPECT_EQ(events(), std::vector<std::string>{consts.analyticsEvents.purchaseLoad});
    const pf::Json d = specialOffers.dumpState();
    EXPECT_EQ(d["product"], "combo2");
    EXPECT_EQ(d["price"], "1.99$");
}

TEST_F(SpecialOffersTest, TheOfferIsDrawnFromTheListOnly) {
    struct Case {
        std::vector<int> list;
        std::set<int> seen;
    };
    const Case cases[] = {{{4}, {4}}, {{1, 5}, {1, 5}}, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        consts.showSpecialOfferList = c.list;
        std::set<int> seen;
        // Fixed seeds make the draws repeatable. Comparing whole sets fails both for an offer
        // outside the list and for a listed one that 60 draws did not produce.
        for (int seed = 1; seed <= 60; ++seed) {
            pf::random().setSeed(uint64_t(seed));
            if (auto n = showOne()) seen.insert(*n);
        }
        EXPECT_EQ(seen, c.seen) << "list of " << c.list.size();
    }
}

TEST_F(SpecialOffersTest, BuyingTheOnlyOfferOf4Grants3000CoinsAnd3AddCandyBoosters) {
    consts.showSpecialOfferList = {4};
    initStore();
    ASSERT_EQ(showOne(), 4);
    // Read before the tap, because buying closes the popup and texts() would then return nothing.
    const std::vector<std::string> shown = texts();
    for (const char* want : {"Special Offer!", "3000 Coins", "Plus", "3 Add Candy Boosters", "All for only 1.99$"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << want;

    tapCentre(*specialOffers.buyButton());
    EXPECT_FALSE(specialOffers.popup()) << "the popup closes before the purchase";
    EXPECT_EQ(bought(), std::vector<std::string>{gameStore.storeId("combo4")});
    // Up to here the service has only been asked; the rewards are checked after its transaction
    // has arrived.
    answer("combo4");
    EXPECT_EQ(character.totalxp, 3000);
    EXPECT_EQ(user.addBalls, 3);
    EXPECT_EQ(user.transactions.size(), 1u);
}

TEST_F(SpecialOffersTest, CancelBuysNothingAndLogsNothingMore) {
    consts.showSpecialOfferList = {3};
    initStore();
    ASSERT_EQ(showOne(), 3);
    tapCentre(*specialOffers.cancelButton());
    rt->advance(1000);
    EXPECT_FALSE(specialOffers.popup());
    EXPECT_TRUE(bought().empty());
    EXPECT_EQ(events(), std::vector<std::string>{consts.analyticsEvents.purchaseLoad});
    EXPECT_EQ(character.totalxp, 0);
}

TEST_F(SpecialOffersTest, BuyingBeforeTheStoreIsReadyShowsTheStoresAlert) {
    consts.showSpecialOfferList = {1};
    // Without initStore() the store is not ready, so the tap ends in an alert and no request
    // reaches the service. The popup closes all the same.
    ASSERT_EQ(showOne(), 1);
    tapCentre(*specialOffers.buyButton());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, i10l.getString("unlockFail"));
    EXPECT_EQ(alerts->shown[0].message, i10l.getString("purchaseDisabledAlert"));
    EXPECT_TRUE(bought().empty());
    EXPECT_FALSE(specialOffers.popup());
}

TEST_F(SpecialOffersTest, NothingUnderThePopupReactsAndTheBackKeyCancelsIt) {
    consts.showSpecialOfferList = {5};
    int presses = 0;
    auto under = ui::newDefaultButton("play", [&] { ++presses; });
    rt->scenes().currentScene()->view().insert(under);
    under->x = 100;
    under->y = 100;
    ASSERT_EQ(showOne(), 5);
    tapCentre(*under);
    EXPECT_EQ(presses, 0);

    // A whole key press is sent, since the popup has to keep both phases from the app and not just
    // the one it acts on.
    rt->injectKey("back", pf::KeyPhase::Down);
    rt->injectKey("back", pf::KeyPhase::Up);
    EXPECT_FALSE(specialOffers.popup());
    EXPECT_FALSE(rt->quitting()) << "the key never reached the app";
    EXPECT_TRUE(bought().empty());
    // The tap that did nothing under the popup works once it is gone, so the earlier zero was the
    // popup's doing and not a missed button.
    tapCentre(*under);
    EXPECT_EQ(presses, 1);
}

}  // namespace
