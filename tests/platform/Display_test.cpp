#include "platform/Display.h"

#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Runtime.h"
#include "support/tempFolder.h"

namespace pf {
namespace {

class DisplayTest : public ::testing::Test {
protected:
    Runtime runtime{test::headlessDef()};
};

TEST_F(DisplayTest, NestedTransformsMapBothWays) {
    auto g = newGroup();
    g->x = 100;
    g->y = 50;
    g->rotation = 90;
    g->xScale = 2;
    auto r = newRect(10, 0, 20, 10, g.get());
    const Vec2 c = r->localToContent({0, 0});
    EXPECT_NEAR(c.x, 100, 1e-3);  // (10, 0) scaled to (20, 0), turned 90 degrees clockwise
    EXPECT_NEAR(c.y, 70, 1e-3);
    const Vec2 back = r->contentToLocal(c);
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
    const Bounds b = r->contentBounds();
    EXPECT_NEAR(b.width(), 10, 1e-3);
    EXPECT_NEAR(b.height(), 40, 1e-3);
}

TEST_F(DisplayTest, HitTestIncludesEdgesAndFollowsRotation) {
    auto r = newRect(100, 100, 40, 20);
    EXPECT_TRUE(r->hitTest({80, 90}));
    EXPECT_TRUE(r->hitTest({120, 110}));
    EXPECT_FALSE(r->hitTest({121, 100}));
    r->rotation = 90;
    EXPECT_TRUE(r->hitTest({100, 120}));
    EXPECT_FALSE(r->hitTest({120, 100}));
}

TEST_F(DisplayTest, InsertionOrderAndFrontBack) {
    auto g = newGroup();
    auto a = newRect(0, 0, 1, 1, g.get());
    auto b = newRect(0, 0, 1, 1, g.get());
    auto c = newRect(0, 0, 1, 1, g.get());
    EXPECT_EQ(g->indexOf(c.get()), 3);
    a->toFront();
    EXPECT_EQ(g->child(3), a);
    c->toBack();
    EXPECT_EQ(g->child(1), c);
    g->insertAt(1, b);
    EXPECT_EQ(g->child(1), b);
    EXPECT_EQ(g->numChildren(), 3);
    g->insert(g);  // itself: ignored
    auto inner = newGroup(g.get());
    inner->insert(g);  // an ancestor: ignored
    EXPECT_EQ(g->parent(), &runtime.stage());
}

class TouchTest : public DisplayTest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<Shape> box(const std::string& name, float x, float y, bool accept = true, Group* parent = nullptr) {
        auto r = newRect(x, y, 100, 100, parent);
        r->name = name;
        r->setTouchListener([this, name, accept](const TouchEvent& e) {
            static const char* phases[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(name + ":" + phases[int(e.phase)]);
            return accept;
        });
        return r;
    }
};

TEST_F(TouchTest, FocusKeepsTheTouchWhenItLeavesTheObject) {
    auto a = box("a", 100, 100);
    auto b = box("b", 400, 100);
    a->setTouchListener([&, a](const TouchEvent& e) {
        log.push_back("a");
        if (e.phase == TouchPhase::Began) runtime.setFocus(a.get(), e.id);
        return true;
    });
    runtime.injectTouch(TouchPhase::Began, 100, 100);
    runtime.injectTouch(TouchPhase::Moved, 400, 100);
    runtime.injectTouch(TouchPhase::Ended, 400, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(runtime.focus(0), nullptr);  // released with the touch
    runtime.injectTouch(TouchPhase::Began, 400, 100);
    EXPECT_EQ(log.back(), "b:began");
}

TEST_F(TouchTest, DecliningListenerLetsTheTouchFallThrough) {
    auto below = box("below", 100, 100);
    auto above = box("above", 120, 100, false);
    runtime.injectTouch(TouchPhase::Began, 110, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above:began", "below:began"}));
}

TEST_F(TouchTest, GroupHearsAfterItsChildrenAndInvisibleObjectsAreSkipped) {
    auto g = newGroup();
    g->setTouchListener([&](const TouchEvent&) { log.push_back("group"); return true; });
    auto child = box("child", 100, 100, false, g.get());
    auto hidden = box("hidden", 100, 100);
    hidden->isVisible = false;
    auto faded = box("faded", 100, 100);
    faded->alpha = 0;
    runtime.injectTouch(TouchPhase::Began, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"child:began", "group"}));
    log.clear();
    hidden->isHitTestable = true;
    runtime.injectTouch(TouchPhase::Began, 100, 100, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"hidden:began"}));
}

TEST_F(TouchTest, RemovedObjectLosesFocusAndGetsNoMoreEvents) {
    auto a = box("a", 100, 100);
    runtime.injectTouch(TouchPhase::Began, 100, 100);
    runtime.setFocus(a.get(), 0);
    a->removeSelf();
    EXPECT_EQ(runtime.focus(0), nullptr);
    runtime.injectTouch(TouchPhase::Moved, 100, 100);
    runtime.injectTouch(TouchPhase::Ended, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began"}));
}

TEST_F(TouchTest, ListenerMayRemoveItsOwnObjectAndItsGroup) {
    auto g = newGroup();
    auto a = newRect(100, 100, 50, 50, g.get());
    std::weak_ptr<Group> weak = g;
    a->setTouchListener([weak, this](const TouchEvent&) {
        if (auto grp = weak.lock()) grp->removeSelf();
        log.push_back("removed");
        return true;
    });
    a.reset();
    g.reset();  // only the tree holds them now
    runtime.injectTouch(TouchPhase::Began, 100, 100);
    runtime.injectTouch(TouchPhase::Began, 100, 100, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"removed"}));
    EXPECT_EQ(runtime.stage().numChildren(), 1);  // the scene layer alone
}

TEST_F(TouchTest, MultitouchKeepsEachTouchWithItsOwnFocus) {
    auto a = box("a", 100, 100);
    auto b = box("b", 400, 100);
    runtime.setFocus(a.get(), 1);
    runtime.setFocus(b.get(), 2);
    runtime.injectTouch(TouchPhase::Moved, 400, 100, 1);
    runtime.injectTouch(TouchPhase::Moved, 100, 100, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:moved", "b:moved"}));
}

TEST_F(TouchTest, ClippedGroupIsNotHitOutsideItsClip) {
    auto g = newGroup();
    g->setClip({0, 0, 50, 50});
    auto inside = box("inside", 50, 50, true, g.get());
    runtime.injectTouch(TouchPhase::Began, 90, 90);
    EXPECT_TRUE(log.empty());
    runtime.injectTouch(TouchPhase::Began, 40, 40, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"inside:began"}));
}

TEST_F(DisplayTest, MissingPictureGivesAnEmptyImageOfItsRegisteredSize) {
    SheetDef def;
    def.file = "res/images/no-such-picture.png";
    def.frameWidth = 50;
    def.frameHeight = 40;
    def.frameCount = 6;
    def.sheetWidth = 150;
    def.sheetHeight = 80;
    SheetPtr sheet = runtime.loadSheet(def);
    ASSERT_EQ(sheet->frameCount(), 6);
    EXPECT_EQ(sheet->frames[4].xMin, 50);  // frames go left to right, then down
    EXPECT_EQ(sheet->frames[4].yMin, 40);
    EXPECT_EQ(sheet->texture, nullptr);
    auto img = newImage(sheet, 5, 50, 40);
    EXPECT_EQ(img->width(), 50);
    EXPECT_EQ(runtime.loadSheet(def), sheet);
    const support::TempFolder scratch("gd_display_");
    EXPECT_TRUE(runtime.screenshot((scratch.path() / "missing.png").string()));
}

TEST_F(DisplayTest, TextMeasuresWithoutARenderer) {
    TextDef d;
    d.text = "Hello\nworld";
    d.fontSize = 30;
    auto t = newText(d);
    EXPECT_GT(t->width(), 30);
    const float two = t->height();
    t->setText("Hello");
    EXPECT_NEAR(t->height() * 2, two, 1);
}

}  // namespace
}  // namespace pf
