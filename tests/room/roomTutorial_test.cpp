/*
 * Drives the room page's tutorial on the virtual clock and checks which controls answer at which
 * step. The tests clear the seen flag and enter the room through first(), run on with until()
 * where they need a certain step or wait, then act through the page's handlers or a tap on its
 * bookmark. The page owns the tutorial, so the raw pointers taken from it hold only while that
 * room page lives. What a finished tutorial leaves behind is read from AppState and from the save
 * file.
 */
#include "room/roomTutorial.h"

#include "core/i10l.h"
#include "platform/Storage.h"
#include "room/roomEnv.h"

namespace {

class RoomTutorialTest : public roomenv::RoomTest {
protected:
    // The flag is cleared before the scene change because entering the room with it set builds no
    // tutorial.
    RoomPage* first() {
        AppState.roomTutorialViewed = false;
        go(consts.roomPageScreenName);
        return room();
    }
    // Advances until the condition holds (at most `ms`); false when it never did.
    template <class F>
    bool until(F cond, double ms = 30000) {
        // The condition is tested before each 16 ms step, so one that already holds costs no time.
        // The default limit allows 30000 / 16 = 1875 steps.
        for (double t = 0; t < ms; t += 16) {
            if (cond()) return true;
            rt->advance(16);
        }
        // Catches a condition that came true in the last step, after the loop's final test.
        return cond();
    }
};

TEST_F(RoomTutorialTest, RunsItsNineStepsWithBothWaitsThenIsSavedAsSeen) {
    character.totalxp = 0;
    RoomPage* r = first();
    RoomTutorial* t = r->tutorial.get();
    ASSERT_TRUE(t);
    EXPECT_TRUE(r->inTutorialMode);
    EXPECT_EQ(t->step, 1);
    ASSERT_TRUE(until([&] { return t->waitingForTab; }));
    EXPECT_EQ(t->step, 2);
    EXPECT_TRUE(t->hand->isVisible);
    EXPECT_FALSE(r->curtainsOpen) << "closed through steps 1 and 2";
    // Shut, the left curtain stands at sceneX; open, it stands its own width further left, as the
    // end of this test checks.
    EXPECT_FLOAT_EQ(r->leftCurtain->x, float(AppState.sceneX));

    // The controls the tutorial does not wait for are ignored.
    r->onGetMore();
    r->onPlay();
    r->buy(*r->card("candy1"));
    // Time for a purchase or a scene change to show, had one of the three calls been accepted.
    rt->advance(100);
    EXPECT_TRUE(r->toys.empty());
    EXPECT_EQ(scene(), consts.roomPageScreenName);

    // The tap ends the wait and opens the curtains at once, but step 3 must begin between 890 and
    // 890 + 30 = 920 ms later.
    tapCentre(*r->bookmark);
    EXPECT_FALSE(t->waitingForTab);
    EXPECT_FALSE(t->hand->isVisible);
    EXPECT_TRUE(r->curtainsOpen);
    rt->advance(890);
    EXPECT_EQ(t->step, 2) << "step 3 waits for the shelf";
    rt->advance(30);
    EXPECT_EQ(t->step, 3);
    EXPECT_FLOAT_EQ(r->tutorialLayer->x, 0) << "the swing stops";
    r->onBack();
    EXPECT_FALSE(r->busy) << "back is ignored from step 3 on";

    ASSERT_TRUE(until([&] { return t->waitingForButton; }));
    EXPECT_EQ(t->step, 4);
    const pf::Bounds b = r->toyGrps.front().getItButton->contentBounds();
    EXPECT_NEAR(t->hand->x, (b.xMin + b.xMax) / 2, 0.5);
    EXPECT_GT(t->hand->y, b.yMax) << "the hand points up at the cheapest card's button";
    // The purchase ends the wait inside the call, while the step number moves on only when the toy
    // has landed.
    r->buy(*r->card("candy1"));
    EXPECT_FALSE(t->waitingForButton);
    EXPECT_EQ(t->step, 4) << "step 5 waits for the landing";
    ASSERT_TRUE(until([&] { return t->step == 5; }));
    EXPECT_FALSE(r->toys.front()->dropping);

    ASSERT_TRUE(until([&] { return t->step == 8 && t->hand->isVisible; }));
    EXPECT_LT(t->hand->x, r->coinPanel->contentBounds().xMin + 4);
    ASSERT_TRUE(until([&] { return !r->inTutorialMode; }));
    // The counter ends one past the ninth step.
    EXPECT_EQ(t->step, 10);
    EXPECT_TRUE(AppState.roomTutorialViewed);
    // Read back from disk, so a flag set only in memory would fail. The single toy also shows that
    // the purchase refused in step 2 left nothing behind.
    const auto saved = pf::Storage::readJson(saveFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["roomTutorialViewed"], true);
    ASSERT_EQ((*saved)["characterToys"].size(), 1u);

    // The room is left and entered again so that the flag is read afresh; r is fetched anew and t
    // is not used from here on.
    go("plain");
    AppState.roomTutorialViewed = true;
    go(consts.roomPageScreenName);
    r = room();
    EXPECT_FALSE(r->tutorial);
    EXPECT_TRUE(r->curtainsOpen) << "no tutorial: the curtains open at once";
    rt->advance(900);
    EXPECT_FLOAT_EQ(r->leftCurtain->x, float(AppState.sceneX) - r->leftCurtain->width());
}

// The tests run on the desktop profile, where a player clicks.
TEST_F(RoomTutorialTest, OnTheDesktopTheStepsAskForClicksNotTaps) {
    ASSERT_EQ(rt->device().profile, "desktop");
    RoomPage* r = first();
    RoomTutorial* t = r->tutorial.get();
    ASSERT_TRUE(t && t->text);
    EXPECT_EQ(t->text->text(), i10l.getString("tut1Msg")) << "a step that asks for no tap keeps its words";
    ASSERT_TRUE(until([&] { return t->waitingForTab; }));
    ASSERT_TRUE(t->text);
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(t->text->text().rfind("CLICK", 0), 0u) << t->text->text();
}

TEST_F(RoomTutorialTest, LeavingInStepOneOrTwoStartsItAgainNextTime) {
    for (double leaveAt : {500.0, 6000.0}) {
        RoomPage* r = first();
        rt->advance(leaveAt);
        // Copied before onBack, which starts the way out of the page.
        const int step = r->tutorial->step;
        EXPECT_LE(step, 2);
        r->onBack();
        EXPECT_TRUE(r->busy);
        rt->advance(1000);
        EXPECT_EQ(scene(), consts.MenuScreenName) << "left at " << leaveAt;
        EXPECT_FALSE(AppState.roomTutorialViewed);
        r = first();
        EXPECT_EQ(r->tutorial->step, 1);
        // Leaves the room so that the next round enters it anew.
        go("plain");
    }
}

TEST_F(RoomTutorialTest, TheTabDoesNothingBeforeStepTwoHasAppeared) {
    RoomPage* r = first();
    // Stops within 16 ms of step 2 starting, before the step begins to wait for the tab.
    ASSERT_TRUE(until([&] { return r->tutorial->step == 2; }));
    EXPECT_FALSE(r->tutorial->waitingForTab);
    r->onBookmark();
    rt->advance(1000);
    EXPECT_FALSE(r->hudOpen);
    EXPECT_FALSE(r->curtainsOpen);
    ASSERT_TRUE(until([&] { return r->tutorial->waitingForTab; }));
    r->onBookmark();
    rt->advance(1000);
    EXPECT_TRUE(r->hudOpen);
}

TEST_F(RoomTutorialTest, AShelfThatStopsWhileStepFourWaitsStartsStepFive) {
    character.totalxp = 0;
    RoomPage* r = first();
    RoomTutorial* t = r->tutorial.get();
    ASSERT_TRUE(until([&] { return t->waitingForTab; }));
    r->onBookmark();
    ASSERT_TRUE(until([&] { return t->waitingForButton; }));
    // The swipe is the other way out of step 4: no toy is bought, and the shelf coming to rest
    // moves the tutorial on.
    r->swipe(-100);
    ASSERT_TRUE(until([&] { return !r->shelfMoving; }, 2000));
    EXPECT_EQ(t->step, 5);
    EXPECT_FALSE(t->waitingForButton) << "the wait ends with its step";
    EXPECT_FALSE(t->hand->isVisible);
    EXPECT_EQ(r->tutorialLayer->numChildren(), 2) << "the hand and step 5's text; step 4's text has gone";
    r->buy(*r->card("candy1"));
    EXPECT_TRUE(r->toys.empty()) << "no longer waiting for a purchase";
    // The remaining steps need no purchase to reach the end and set the flag.
    ASSERT_TRUE(until([&] { return !r->inTutorialMode; }));
    EXPECT_TRUE(AppState.roomTutorialViewed);
}

}  // namespace
