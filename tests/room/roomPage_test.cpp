/*
 * Runs the room page through its coins, its shelf of toy cards, the placed toys, the shop and the
 * ways out. Most tests set the XP total and the saved toys first and then open the room, which
 * works out the available coins and builds its toys from those records. Actions go in as touches
 * or as direct calls on the page, and the clock is advanced by hand until an animation is under
 * way or over. Results are read from the page and from character.toys, often after leaving and
 * reopening, because the records are what carries a toy from one visit to the next.
 */
#include "room/roomPage.h"

#include <cmath>
#include <cstring>

#include "room/roomEnv.h"

namespace {

using roomenv::RoomTest;

// candy2 costs 40 and candy6 costs 160, so 500 leaves 300. The half scale of candy6 does not lower
// its price.
TEST_F(RoomTest, AvailableCoinsAreTheXpTotalLessThePlacedToys) {
    character.totalxp = 500;
    place("candy2", 300, 600);
    place("candy6", 500, 600, 0.5f);
    RoomPage* r = openRoom(false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->availableCoins, 500 - 40 - 160);
    EXPECT_EQ(r->coinText->text(), "300");
    ASSERT_EQ(r->toys.size(), 2u);
    EXPECT_EQ(r->toys[1]->id, 2);
    EXPECT_FLOAT_EQ(r->toys[1]->image->x, 500);
    EXPECT_FLOAT_EQ(r->toys[1]->image->xScale, 0.5f);
    EXPECT_EQ(character.totalxp, 500) << "the room never spends the XP total";
}

TEST_F(RoomTest, TheCoinPanelsTitleKeepsOffItsFrame) {
    RoomPage* r = openRoom(false);
    ASSERT_TRUE(r);
    // A child that is not found leaves its pointer null, and the assertion below stops the test
    // before the bounds are read.
    pf::DisplayPtr title, box;
    for (const auto& c : r->roomHud->children()) {
        if (c->name == "spendTitle") title = c;
        if (c->name == "coinBox") box = c;
    }
    ASSERT_TRUE(title && box);
    const pf::Bounds t = title->contentBounds(), b = box->contentBounds();
    EXPECT_GE(t.xMin, b.xMin);
    EXPECT_LE(t.xMax, b.xMax);
}

// The heart and candy2 together cost more than 1000, so both go, even though candy2 alone could be
// paid for, and no coins are held back.
TEST_F(RoomTest, ToysTheXpTotalCannotPayForAreClearedAndTheWholeTotalOffered) {
    character.totalxp = 1000;
    place("heart", 300, 600);
    place("candy2", 500, 600);
    RoomPage* r = openRoom(false);
    EXPECT_EQ(r->availableCoins, 1000);
    EXPECT_TRUE(r->toys.empty());
    EXPECT_TRUE(character.toys.empty());
    EXPECT_EQ(r->toysLayer->numChildren(), 0);
}

TEST_F(RoomTest, GetItButtonsFollowThePriceAndABuyLowersOnlyTheAvailableCoins) {
    character.totalxp = 150;
    RoomPage* r = openRoom();
    ASSERT_EQ(r->toyGrps.size(), consts.toys.size());
    for (size_t i = 1; i < r->toyGrps.size(); ++i)
        EXPECT_LE(r->toyGrps[i - 1].info->cost, r->toyGrps[i].info->cost) << "cheapest first";
    // Lists the keys in card order, which is cheapest first, so the expected lists are in order of
    // price.
    auto enabled = [&] {
        std::vector<std::string> on;
        for (const ToyCard& c : r->toyGrps)
            if (c.getItButton->isEnabled()) on.push_back(c.info->key);
        return on;
    };
    EXPECT_EQ(enabled(), (std::vector<std::string>{"candy1", "candy2", "candy3", "candy4"}));

    // candy4 costs 120, so 150 drops to 30. That is below the 40 of candy2, and only the free
    // candy1 stays enabled.
    RoomToyPtr toy = buyAndLand(r, "candy4");
    ASSERT_TRUE(toy);
    EXPECT_EQ(r->availableCoins, 30);
    EXPECT_EQ(r->coinText->text(), "30");
    EXPECT_EQ(enabled(), (std::vector<std::string>{"candy1"}));
    EXPECT_EQ(character.totalxp, 150);
    ASSERT_EQ(character.toys.size(), 1u);
    EXPECT_EQ(character.toys[0]->name, "candy4");
}

TEST_F(RoomTest, TheFreeToyCanBeBoughtWithNoCoinsAndAPressTooPoorIsRefused) {
    character.totalxp = 0;
    RoomPage* r = openRoom();
    EXPECT_TRUE(r->card("candy1")->getItButton->isEnabled());
    EXPECT_FALSE(r->card("candy2")->getItButton->isEnabled());
    // Called directly rather than through the disabled button, so that the refusal tested is the
    // one in buy itself.
    r->buy(*r->card("candy2"));
    EXPECT_FALSE(r->busy) << "a press too poor starts nothing";
    EXPECT_TRUE(r->toys.empty());
    ASSERT_TRUE(buyAndLand(r, "candy1"));
    EXPECT_EQ(r->availableCoins, 0);
}

TEST_F(RoomTest, ABoughtToyFallsFromItsCardOntoTheFloorLineAndIsRecordedThere) {
    character.totalxp = 100;
    RoomPage* r = openRoom();
    ToyCard* c = r->card("candy2");
    // Taken before the purchase, as the point where the falling toy has to start.
    const pf::Vec2 cardToy = c->toy->localToContent({0, 0});
    tapCentre(*c->getItButton);
    // The toy joins the list as soon as it is bought, while it is still falling.
    ASSERT_EQ(r->toys.size(), 1u);
    RoomToyPtr toy = r->toys[0];
    EXPECT_TRUE(toy->dropping);
    EXPECT_EQ(toy->image->parent(), r->dropLayer.get()) << "drawn above everything while it falls";
    EXPECT_NEAR(toy->image->x, cardToy.x, 0.01);
    // The falling image and the card's picture may differ in size and scale, so the widths
    // compared are those on screen, width times scale.
    EXPECT_NEAR(toy->image->width() * toy->image->xScale, c->toy->width() * c->toy->xScale, 0.01);
    // candy1 is free, so only the purchase still under way can turn this one down.
    r->buy(*r->card("candy1"));
    EXPECT_EQ(r->toys.size(), 1u) << "one purchase at a time";

    rt->advance(200);
    EXPECT_GT(toy->image->y, cardToy.y + 20) << "falling";
    // At most 200 frames of 16 ms, 3.2 seconds, so a toy that never lands fails the assertion
    // instead of hanging the test.
    for (int i = 0; i < 200 && toy->dropping; ++i) rt->advance(16);
    ASSERT_FALSE(toy->dropping);
    // The toy's centre rests half its unscaled height plus 24 above maxContentY: a picture 100
    // high would stop 74 above it.
    const float floorY = float(AppState.maxContentY) - toy->image->height() / 2 - 24;
    EXPECT_FLOAT_EQ(toy->image->y, floorY);
    EXPECT_EQ(toy->image->parent(), r->toysLayer.get());
    EXPECT_FALSE(r->busy);
    EXPECT_FLOAT_EQ(float(character.toys[0]->y), floorY);
    EXPECT_NEAR(character.toys[0]->x, toy->image->x, 1e-3);
}

TEST_F(RoomTest, AToyStillFallingWhenTheRoomIsLeftIsKeptOnTheFloor) {
    character.totalxp = 0;
    RoomPage* r = openRoom();
    r->buy(*r->card("candy1"));
    rt->advance(100);
    ASSERT_EQ(r->toys.size(), 1u);
    // Worked out before leaving, while the page and its toy are still there to be measured.
    const float floorY = float(AppState.maxContentY) - r->toys[0]->image->height() / 2 - 24;
    go("plain");
    ASSERT_EQ(character.toys.size(), 1u);
    EXPECT_FLOAT_EQ(float(character.toys[0]->y), floorY);
}

struct SwipeCase {
    float startSteps;  // shelf offset before the swipe, in scroll steps from the start (-1: the end)
    float travel;
    float expectedMove;  // NAN: to the end
};

TEST_F(RoomTest, SwipesScrollInWholeStepsBetweenTheShelfEnds) {
    // The shelf moves in steps of 320. A travel of -33 gives one step, and -330, just over a
    // step's length, gives two. At the start a swipe to the right moves nothing, and 700 from two
    // steps in stops after 640, at the start.
    const SwipeCase cases[] = {
        {0, -33, -320}, {0, -330, -640}, {0, 40, 0}, {0, 330, 0}, {2, 33, 320}, {2, 700, 640},
        {0, -9000, NAN}, {-1, -40, 0},
    };
    character.totalxp = 0;
    RoomPage* r = openRoom();
    for (const SwipeCase& c : cases) {
        // The shelf's x falls as it scrolls on, so steps are taken off shelfStart.
        const float from = c.startSteps < 0 ? r->shelfEnd : r->shelfStart - c.startSteps * RoomPage::kScrollStep;
        r->shelf->x = from;
        r->swipe(c.travel);
        rt->advance(1000);
        EXPECT_FALSE(r->shelfMoving);
        // NAN compares unequal even to itself, so isnan is the way to pick out the row that runs
        // to the end.
        const float expected = std::isnan(c.expectedMove) ? r->shelfEnd : from + c.expectedMove;
        EXPECT_NEAR(r->shelf->x, expected, 1e-3) << "from " << c.startSteps << " steps, travel " << c.travel;
    }
}

TEST_F(RoomTest, ASwipeByTouchMovesTheShelfOnceAndSwingsTheCards) {
    character.totalxp = 0;
    RoomPage* r = openRoom();
    // Just below the threshold: the table of swipes above scrolls at 33.
    drag({700, 150}, {669, 150});
    EXPECT_FALSE(r->shelfMoving) << "31 units are no swipe";
    drag({700, 150}, {600, 150});
    EXPECT_TRUE(r->shelfMoving);
    // Taken by itself, -400 would scroll two steps. The end position of one step, 320, shows that
    // it was dropped.
    r->swipe(-400);
    rt->advance(300);
    EXPECT_GT(std::fabs(r->toyGrps[0].group->rotation), 2) << "the cards swing while the shelf moves";
    rt->advance(700);
    EXPECT_NEAR(r->shelf->x, r->shelfStart - 320, 1e-3) << "a swipe while it moves is ignored";
    rt->advance(3000);
    EXPECT_LT(std::fabs(r->toyGrps[0].group->rotation), 0.5) << "and settle";
}

TEST_F(RoomTest, ADraggedToyIsWhereItWasLeftWhenTheRoomIsReopened) {
    character.totalxp = 100;
    RoomPage* r = openRoom();
    RoomToyPtr bought = buyAndLand(r, "candy2");
    ASSERT_TRUE(bought);
    const pf::Vec2 landed{bought->image->x, bought->image->y};
    // Written straight to the records while the room is open, so it becomes a toy on the page only
    // at the next opening.
    place("candy1", 200, 500);
    go("plain");
    r = openRoom(false);
    ASSERT_EQ(r->toys.size(), 2u);
    EXPECT_FLOAT_EQ(r->toys[0]->image->x, landed.x) << "a toy just bought stays where it landed";
    EXPECT_FLOAT_EQ(r->toys[0]->image->y, landed.y);

    // The drag starts at the centre of candy1, which is the second toy because its record was
    // added after the bought one.
    drag({200, 500}, {420, 380});
    EXPECT_FLOAT_EQ(r->toys[1]->image->x, 420);
    go("plain");
    r = openRoom(false);
    EXPECT_FLOAT_EQ(r->toys[1]->image->x, 420);
    EXPECT_FLOAT_EQ(r->toys[1]->image->y, 380);
    EXPECT_EQ(r->availableCoins, 100 - 40);
}

TEST_F(RoomTest, ATapHopsAndComesBackADoubleTapEditsInstead) {
    character.totalxp = 0;
    place("candy1", 400, 600);
    RoomPage* r = openRoom(false);
    RoomToyPtr t = r->toys[0];
    tap(400, 600);
    // A single tap waits about 300 ms for a second one before the toy hops. The checks at 290 and
    // 310 ms close in on that moment.
    rt->advance(290);
    EXPECT_FALSE(t->hopping);
    rt->advance(20);
    EXPECT_TRUE(t->hopping);
    rt->advance(200);
    EXPECT_GT(std::hypot(t->image->x - 400, t->image->y - 600), 1) << "in the air";
    rt->advance(900);
    EXPECT_FALSE(t->hopping);
    EXPECT_FLOAT_EQ(t->image->x, 400);
    EXPECT_FLOAT_EQ(t->image->y, 600);

    // Caught mid-hop and dragged, it stays where it is dropped.
    tap(400, 600);
    // About 300 ms of waiting and 150 ms of hop, so the toy is caught off its resting place and
    // the drag has to start from where it is now.
    rt->advance(450);
    ASSERT_TRUE(t->hopping);
    const pf::Vec2 air{t->image->x, t->image->y};
    drag(air, {300, 550});
    rt->advance(1000);
    EXPECT_FALSE(t->hopping);
    EXPECT_FLOAT_EQ(t->image->x, 300);
    EXPECT_FLOAT_EQ(float(character.toys[0]->x), 300);
    // Puts the toy back under the point the next taps use.
    drag({300, 550}, {400, 600});
    rt->advance(400);

    tap(400, 600);
    rt->advance(100);
    tap(400, 600);
    EXPECT_TRUE(t->editing);
    ASSERT_TRUE(t->cross);
    // Outlasts the first tap's wait, after which its hop would have begun.
    rt->advance(400);
    EXPECT_FALSE(t->hopping) << "the first tap's hop is skipped in edit mode";
    drag({400, 600}, {500, 500});
    EXPECT_FLOAT_EQ(t->image->x, 400) << "no dragging in edit mode";

    tap(400, 600);
    rt->advance(100);
    tap(400, 600);
    EXPECT_FALSE(t->editing);
    rt->advance(400);
    // The cross shares the image's parent, so a single child left there means that only the image
    // remains.
    EXPECT_EQ(t->image->parent()->numChildren(), 1) << "the cross has gone";
}

TEST_F(RoomTest, ResizingStaysBetweenAQuarterAndOne) {
    character.totalxp = 0;
    place("candy1", 400, 500, 0.6f);
    RoomPage* r = openRoom(false);
    RoomToyPtr t = r->toys[0];
    r->toggleEdit(t);
    // A touch on the cross, pulled out to twice its first distance and pushed in to a tenth.
    rt->injectTouch(pf::TouchPhase::Began, 420, 500, 1);
    rt->injectTouch(pf::TouchPhase::Moved, 440, 500, 1);
    EXPECT_FLOAT_EQ(t->image->xScale, 1);
    EXPECT_FLOAT_EQ(t->cross->xScale, 1);
    rt->injectTouch(pf::TouchPhase::Moved, 410, 500, 1);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.5f);
    rt->injectTouch(pf::TouchPhase::Moved, 402, 500, 1);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.25f);
    rt->injectTouch(pf::TouchPhase::Moved, 410, 500, 1);
    rt->injectTouch(pf::TouchPhase::Ended, 410, 500, 1);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.5f);

    // Two fingers spread to twice their distance double the scale.
    rt->injectTouch(pf::TouchPhase::Began, 385, 500, 2);
    rt->injectTouch(pf::TouchPhase::Began, 415, 500, 3);
    rt->injectTouch(pf::TouchPhase::Moved, 430, 500, 3);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.75f);
    rt->injectTouch(pf::TouchPhase::Moved, 370, 500, 2);
    EXPECT_FLOAT_EQ(t->image->xScale, 1);
    rt->injectTouch(pf::TouchPhase::Ended, 370, 500, 2);
    rt->injectTouch(pf::TouchPhase::Ended, 430, 500, 3);

    // The mouse wheel over the toy, and never past the limits.
    rt->injectWheel(400, 500, -1);
    EXPECT_FLOAT_EQ(t->image->xScale, 1 / RoomPage::kWheelStep);
    rt->injectWheel(400, 500, 30);
    EXPECT_FLOAT_EQ(t->image->xScale, 1);
    rt->injectWheel(400, 500, -60);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.25f);
    rt->injectWheel(100, 100, 5);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.25f) << "the wheel away from the toy does nothing";

    r->toggleEdit(t);
    EXPECT_FLOAT_EQ(float(character.toys[0]->scale), 0.25f) << "leaving edit mode records the size";
    rt->injectWheel(400, 500, 3);
    EXPECT_FLOAT_EQ(t->image->xScale, 0.25f) << "outside edit mode the wheel leaves it alone";
}

TEST_F(RoomTest, TheShopFromTheRoomChangesTheCoinsOnlyByTheCoinsBought) {
    // The store has to be initiated before the shop can sell, so this comes before the room is
    // opened.
    gameStore.init();
    ASSERT_TRUE(AppState.storeInitiated);
    character.totalxp = 500;
    place("candy2", 300, 600);
    RoomPage* r = openRoom();
    struct Case {
        const char* key;
        int64_t available;
    };
    int transaction = 0;
    // 500 less the 40 for candy2 is 460, which buying puzmoreballs leaves as it is. coin1 adds
    // 1000 and makes it 1460.
    for (const Case& c : {Case{"puzmoreballs", 460}, Case{"coin1", 1460}}) {
        r->onGetMore();
        rt->advance(20);
        auto* shop = dynamic_cast<GameStoreView*>(rt->scenes().overlay());
        ASSERT_TRUE(shop);
        for (const auto& row : shop->rows)
            if (row.key == c.key) tapCentre(*row.bar);
        // The tap only asks for the purchase. This transaction is the store's answer, matched to
        // the row by its store id and given an identifier of its own, t1 and then t2.
        pf::Transaction t;
        t.state = "purchased";
        t.productIdentifier = gameStore.storeId(c.key);
        t.identifier = "t" + std::to_string(++transaction);
        ASSERT_TRUE(store->send(t));
        EXPECT_EQ(r->availableCoins, c.available) << c.key;
        EXPECT_EQ(r->coinText->text(), std::to_string(c.available));
        shop->close();
        // Lets the closing effect finish before the next round opens the shop again.
        rt->advance(GameStoreView::kEffectMs + 20);
    }
    EXPECT_TRUE(r->card("heart")->getItButton->isEnabled()) << "the buttons follow the new coins";
}

TEST_F(RoomTest, PlayAndBackCloseTheCurtainsThenLeaveOnce) {
    struct Way {
        void (RoomPage::*action)();
        std::string scene;
    };
    // Pointers to members let both ways out go through the same steps. The action is called twice
    // and the bookmark pressed after it, to show that a room already closing takes no further
    // orders.
    for (const Way& w : {Way{&RoomPage::onPlay, consts.sizeSelectScreenName}, Way{&RoomPage::onBack, consts.MenuScreenName}}) {
        RoomPage* r = openRoom(false);
        rt->advance(1000);
        EXPECT_TRUE(r->curtainsOpen);
        (r->*w.action)();
        (r->*w.action)();
        r->onBookmark();
        EXPECT_FALSE(r->curtainsOpen);
        rt->advance(900);
        EXPECT_EQ(scene(), consts.roomPageScreenName) << "the curtains close first";
        EXPECT_FLOAT_EQ(r->leftCurtain->x, float(AppState.sceneX));
        // The page changes between 900 and 950 ms after the action. From here on the room may be
        // gone, so r is not used again.
        rt->advance(50);
        EXPECT_EQ(scene(), w.scene);
    }
}

TEST_F(RoomTest, TheDumpShowsCoinsToysShelfAndTutorial) {
    character.totalxp = 90;
    place("candy2", 250, 600);
    RoomPage* r = openRoom();
    // A travel of -40 scrolls one step, which the dump reports as an offset of -320 from the
    // shelf's start.
    r->swipe(-40);
    rt->advance(1000);
    const pf::Json j = *r->dumpState();
    EXPECT_EQ(j["availableCoins"], 50);
    EXPECT_FLOAT_EQ(j["shelfOffset"].get<float>(), -320);
    ASSERT_EQ(j["toys"].size(), 1u);
    EXPECT_EQ(j["toys"][0]["name"], "candy2");
    EXPECT_FLOAT_EQ(j["toys"][0]["x"].get<float>(), 250);
    EXPECT_TRUE(j["toys"][0]["atRest"].get<bool>());
    // openRoom marks the tutorial as viewed, so none is running and its entry is null.
    EXPECT_TRUE(j["tutorial"].is_null());
}

}  // namespace
