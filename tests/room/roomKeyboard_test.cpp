/*
 * Works a placed toy in the room by keyboard alone, through the focus ring, and checks both the
 * picture on screen and the record in character.toys. Each test saves one toy before the room
 * opens, because the room builds its toys from the saved records. It then tabs to the toy's image,
 * since moving and editing act on whatever holds the ring. The shared key helper runs a frame
 * after each press.
 */
#include <string>

#include "room/roomEnv.h"
#include "ui/focus.h"

namespace {

class RoomKeyboardTest : public roomenv::RoomTest {
protected:
    // The 16 ms frame also sets the pace: two calls in a row are close enough together to count as
    // a double press.
    void key(const std::string& name, bool shift = false) {
        pressKey(name, shift);
        rt->advance(16);
    }
    // Tab until the ring stands on `target`; false when a whole round never reaches it.
    bool tabTo(const pf::DisplayPtr& target) {
        // Forty presses bound the search, and the check after the loop covers where the last one
        // landed.
        for (int i = 0; i < 40; ++i) {
            if (ui::focused() == target) return true;
            key("tab");
        }
        return ui::focused() == target;
    }
    // candy1 is free, so an XP total of 0 still pays for it and the room keeps it.
    RoomToyPtr openWithToy(float x, float y) {
        character.totalxp = 0;
        place("candy1", x, y);
        RoomPage* r = openRoom(false);
        if (!r || r->toys.empty()) return nullptr;
        rt->advance(1000);  // the curtains open
        return r->toys[0];
    }
};

TEST_F(RoomKeyboardTest, ShiftAndTheArrowsMoveTheToyUnderTheRingAndRecordIt) {
    RoomToyPtr t = openWithToy(400, 600);
    ASSERT_TRUE(t);
    ASSERT_TRUE(tabTo(t->image)) << "the ring stops on a placed toy";
    const float step = RoomPage::kKeyStep;
    struct Case {
        const char* key;
        int presses;
        float x, y;
    };
    // The positions add up from row to row: one press up gives 600 - step, and three down from
    // there give 600 + 2 * step. The 40 presses left would go far past the edge, so x stops at
    // sceneX.
    const Case cases[] = {
        {"right", 2, 400 + 2 * step, 600},
        {"up", 1, 400 + 2 * step, 600 - step},
        {"down", 3, 400 + 2 * step, 600 + 2 * step},
        {"left", 40, float(AppState.sceneX), 600 + 2 * step},  // held at the visible edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int i = 0; i < c.presses; ++i) key(c.key, true);
        EXPECT_FLOAT_EQ(t->image->x, c.x);
        EXPECT_FLOAT_EQ(t->image->y, c.y);
        ASSERT_EQ(character.toys.size(), 1u);
        EXPECT_FLOAT_EQ(float(character.toys[0]->x), c.x) << "recorded as a drag's end is";
        EXPECT_FLOAT_EQ(float(character.toys[0]->y), c.y);
        EXPECT_EQ(ui::focused(), t->image) << "the ring stays on the toy it moves";
    }
    key("right");
    EXPECT_FLOAT_EQ(t->image->x, float(AppState.sceneX)) << "a plain arrow moves the ring, not the toy";

    // Reopening builds new toys from the records, so the position is read from the new page and
    // not from t.
    go("plain");
    RoomPage* r = openRoom(false);
    ASSERT_EQ(r->toys.size(), 1u);
    EXPECT_FLOAT_EQ(r->toys[0]->image->x, float(AppState.sceneX)) << "and is there when the room is reopened";
    EXPECT_FLOAT_EQ(r->toys[0]->image->y, 600 + 2 * step);
}

TEST_F(RoomKeyboardTest, TwoPressesEditTheToyOnItsCrossWherePlusAndMinusResizeIt) {
    RoomToyPtr t = openWithToy(400, 500);
    ASSERT_TRUE(t);
    ASSERT_TRUE(tabTo(t->image));
    key("enter");
    key("enter");
    ASSERT_TRUE(t->editing) << "two quick presses are a double tap";
    EXPECT_EQ(ui::focused(), t->crossImage) << "the cross covering the toy takes the ring";

    const float start = t->image->xScale;
    key("+");
    EXPECT_FLOAT_EQ(t->image->xScale, start * RoomPage::kWheelStep);
    EXPECT_FLOAT_EQ(t->cross->xScale, t->image->xScale);
    // Thirty presses are more than the way down needs, so the last ones test that the scale holds
    // at the minimum.
    for (int i = 0; i < 30; ++i) key("-");
    EXPECT_FLOAT_EQ(t->image->xScale, RoomPage::kMinScale);
    key("right", true);
    EXPECT_FLOAT_EQ(t->image->x, 400) << "no moving in edit mode";

    // Longer than the roughly 300 ms a tap waits for a second one, so the next two presses form a
    // pair of their own.
    rt->advance(400);
    key("enter");
    key("enter");
    EXPECT_FALSE(t->editing);
    EXPECT_EQ(ui::focused(), t->image) << "the ring goes back to the toy";
    EXPECT_FLOAT_EQ(float(character.toys[0]->scale), RoomPage::kMinScale);
    key("+");
    EXPECT_FLOAT_EQ(t->image->xScale, RoomPage::kMinScale) << "outside edit mode + leaves the size alone";
}

}  // namespace
