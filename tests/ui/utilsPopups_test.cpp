/*
 * Builds message boxes, purchase popups, notices and loading texts in a headless runtime and
 * checks their layout, their answers to touches and keys, and their timing. The fixture's helpers
 * find the parts of a box by position: its second child is the dialog, whose first child is the
 * background and whose direct children include the buttons. Taps are aimed at the measured centre
 * of a button, and time passes only when a test advances the runtime. A change to the order of a
 * box's children therefore has to be matched in the helpers.
 */
#include <gtest/gtest.h>

#include "core/i10l.h"
#include "ui/testEnv.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace {

class PopupTest : public ::testing::Test {
protected:
    testenv::Env env;

    // The cast is unchecked, so the box's second child must really be a group.
    static pf::Group& dialogOf(const pf::GroupPtr& box) { return static_cast<pf::Group&>(*box->child(2)); }
    static std::shared_ptr<pf::Image> backgroundOf(const pf::GroupPtr& box) {
        return std::dynamic_pointer_cast<pf::Image>(dialogOf(box).child(1));
    }
    // Keeps child order, on which the tests depend: index 0 is OK and index 1 is Cancel.
    static std::vector<ButtonPtr> buttonsOf(const pf::GroupPtr& box) {
        std::vector<ButtonPtr> out;
        for (const auto& c : dialogOf(box).children())
            if (auto b = std::dynamic_pointer_cast<Button>(c)) out.push_back(b);
        return out;
    }
    // The text lines of the dialog's word-wrapped block.
    static std::vector<std::string> blockLines(const pf::GroupPtr& box) {
        std::vector<std::string> lines;
        for (const auto& c : dialogOf(box).children()) {
            auto g = std::dynamic_pointer_cast<pf::Group>(c);
            // A button is a group as well, and without this check its caption would be counted as
            // a line of the text.
            if (!g || std::dynamic_pointer_cast<Button>(c)) continue;
            for (const auto& t : g->children())
                if (auto text = std::dynamic_pointer_cast<pf::Text>(t)) lines.push_back(text->text());
        }
        return lines;
    }
    // A button's own x and y are relative to the dialog (a lone OK has x = 0 while its box stands
    // at 512), so the stage position for a tap is taken from the content bounds.
    static pf::Vec2 centreOf(const pf::DisplayObject& o) {
        const pf::Bounds b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
};

TEST_F(PopupTest, BoxWithoutButtonsBlocksEveryTouchUntilRemoved) {
    int presses = 0;
    auto under = ui::newDefaultButton("play", [&] { ++presses; });
    under->x = 100;
    under->y = 100;
    BoxDef d;
    d.title = "Done";
    d.text = "All levels";
    d.width = 512;
    d.x = 512;
    d.y = 371;
    auto box = utils::messageBox(d);
    EXPECT_TRUE(buttonsOf(box).empty());
    // One point over the button beneath, one on the box itself and one in the corner of the
    // screen: the box must stop touches far outside its own picture too.
    for (auto p : {pf::Vec2{100, 100}, pf::Vec2{512, 371}, pf::Vec2{0, 0}}) env.tap(p.x, p.y);
    EXPECT_EQ(presses, 0);
    env.rt->injectKey("back", pf::KeyPhase::Up);
    EXPECT_FALSE(env.rt->quitting()) << "the back key does not reach through a modal box";
    box->removeSelf();
    // Repeats the first tap with the box gone, to show that the button was in reach all along.
    env.tap(100, 100);
    EXPECT_EQ(presses, 1);
}

TEST_F(PopupTest, OkRemovesTheBoxBeforeOnokRuns) {
    pf::GroupPtr box, second;
    // Starts as true so that the test also fails if onok never runs.
    bool wasAlive = true;
    BoxDef d;
    d.title = "Question";
    d.showButton = true;
    d.onok = [&](const pf::TouchEvent&) {
        wasAlive = box->isAlive();
        BoxDef next;
        next.title = "Next";
        // Opening another box from within onok must work: the closing of the first box may not
        // take the second with it.
        second = utils::messageBox(next);
    };
    d.x = 512;
    d.y = 371;
    box = utils::messageBox(d);
    const auto buttons = buttonsOf(box);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_FLOAT_EQ(buttons[0]->x, 0) << "a lone OK is centred";
    // 256 * 0.6 = 153.6, the default button at scale 0.6.
    EXPECT_FLOAT_EQ(buttons[0]->width(), 153.6f);
    const pf::Vec2 p = centreOf(*buttons[0]);
    env.tap(p.x, p.y);
    EXPECT_FALSE(wasAlive);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isAlive());
}

TEST_F(PopupTest, OkWithoutOnokStillCloses) {
    BoxDef d;
    d.title = "Note";
    d.showButton = true;
    auto box = utils::messageBox(d);
    // With no onok set, the release has to skip the call and still remove the box.
    const pf::Vec2 p = centreOf(*buttonsOf(box)[0]);
    env.tap(p.x, p.y);
    EXPECT_FALSE(box->isAlive());
}

TEST_F(PopupTest, OkAndCancelSitSideBySide) {
    int cancelled = 0;
    BoxDef d;
    d.title = i10l.getString("ResetScoreTitle");
    d.text = i10l.getString("ResetScoreText");
    d.showButton = true;
    d.onok = [](const pf::TouchEvent&) {};
    d.oncancel = [&](const pf::TouchEvent&) { ++cancelled; };
    d.width = 240;
    auto box = utils::messageBox(d);
    const auto b = buttonsOf(box);
    ASSERT_EQ(b.size(), 2u);
    // The centres lie 1.5 widths apart, which leaves half a button's width between two buttons of
    // equal size.
    EXPECT_FLOAT_EQ(b[0]->x, -0.75f * b[0]->width());
    EXPECT_FLOAT_EQ(b[1]->x, 0.75f * b[0]->width());
    EXPECT_FLOAT_EQ(b[0]->y, b[1]->y);
    EXPECT_EQ(b[1]->caption()->text(), "Cancel");
    const pf::Vec2 p = centreOf(*b[1]);
    env.tap(p.x, p.y);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(box->isAlive());
}

TEST_F(PopupTest, KeysPressOkAndCancel) {
    int ok = 0, cancel = 0;
    BoxDef d;
    d.title = "Keys";
    d.showButton = true;
    d.onok = [&](const pf::TouchEvent&) { ++ok; };
    d.oncancel = [&](const pf::TouchEvent&) { ++cancel; };
    auto first = utils::messageBox(d);
    // The release alone is enough for Escape to cancel; no Down phase has to come first.
    env.rt->injectKey("back", pf::KeyPhase::Up);
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(first->isAlive());
    auto second = utils::messageBox(d);
    env.rt->injectKey("enter", pf::KeyPhase::Down);
    EXPECT_EQ(ok, 0) << "a key acts when it is released";
    env.rt->injectKey("enter", pf::KeyPhase::Up);
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(second->isAlive());
    EXPECT_FALSE(utils::modalBoxOpen());
}

TEST_F(PopupTest, WideningRulesOfTheTwoBoxes) {
    // The title is measured in the game's font at size 40, so the cases below are relative to its
    // real width and hold for any font.
    pf::TextDef probe;
    probe.text = "Reset Activity?";
    probe.fontSize = 40;
    probe.font = consts.fontName;
    const float titleW = pf::newText(probe)->width();
    ASSERT_GT(titleW, 0);

    struct Case {
        float width;
        bool purchase;
        float expected;
    };
    // The message box compares its width with the bare title, the purchase popup with the title
    // plus 120; both grow to title + 120. For a title of 300: 290 becomes 420 in a message box,
    // 360 stays 360 there but becomes 420 in a purchase popup, and 500 stays 500.
    const Case cases[] = {
        {titleW - 10, false, titleW + 120},  // narrower than its title: grows
        {titleW + 60, false, titleW + 60},   // the title fits: stays
        {titleW + 60, true, titleW + 120},   // a purchase popup grows when title + 120 does not fit
        {titleW + 200, true, titleW + 200},
    };
    for (const auto& c : cases) {
        BoxDef d;
        d.title = probe.text;
        d.width = c.width;
        auto box = c.purchase ? utils::purchasePopup(d) : utils::messageBox(d);
        EXPECT_NEAR(backgroundOf(box)->width(), c.expected, 0.01) << c.width << (c.purchase ? " purchase" : "");
        box->removeSelf();
    }
}

TEST_F(PopupTest, TheTwoWorkedWidthsWrapAtThirteenCharacters) {
    BoxDef d;
    d.title = "T";
    d.text = "aaaaaa bbbbbb c";
    d.width = 240;
    auto message = utils::messageBox(d);
    // The first line of text has 6 + 1 + 6 = 13 characters, and adding " c" would make 15, so the
    // last word wraps. The empty string in front is the line that wrapLines puts before the text.
    EXPECT_EQ(blockLines(message), (std::vector<std::string>{"", "aaaaaa bbbbbb", "c"}));
    d.width = 280;
    auto purchase = utils::purchasePopup(d);
    EXPECT_EQ(blockLines(purchase), (std::vector<std::string>{"", "aaaaaa bbbbbb", "c"}));
}

TEST_F(PopupTest, PurchasePopupIconButtonWidensTheBoxAndBounces) {
    BoxDef d;
    d.title = "L";
    d.text = "Buy";
    d.showButton = true;
    d.okText = "buyOKText";
    d.okImage = "moreheart";
    d.oncancel = [](const pf::TouchEvent&) {};
    d.cancelText = "buyCancelText";
    d.width = 280;
    auto box = utils::purchasePopup(d);
    const auto b = buttonsOf(box);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->id, "moreheart");
    EXPECT_FLOAT_EQ(b[0]->overlayImage()->x, -120);
    // The box asked for 280 and its title is a single letter, so the 520 is owed to the icon
    // button.
    EXPECT_NEAR(backgroundOf(box)->width(), 400 + 120, 0.01);
    // Here Cancel goes 120 units below OK, unlike in the message box, where the two share a row.
    EXPECT_FLOAT_EQ(b[1]->y, b[0]->y + 40 + 80);

    pf::Group& dialog = dialogOf(box);
    // The dialog starts at half size and passes 1.2 and 0.8 on its way to 1, in legs of 150.
    EXPECT_FLOAT_EQ(dialog.xScale, 0.5f);
    env.rt->advance(150);
    EXPECT_NEAR(dialog.xScale, 1.2f, 1e-3);
    env.rt->advance(150);
    EXPECT_NEAR(dialog.xScale, 0.8f, 1e-3);
    // Advances 10 more than the last leg needs, so that the end value is certainly reached.
    env.rt->advance(160);
    EXPECT_NEAR(dialog.xScale, 1.f, 1e-3);
}

TEST_F(PopupTest, NoticeComesAndGoesWithoutBlockingTouches) {
    int presses = 0;
    auto under = ui::newDefaultButton("play", [&] { ++presses; });
    under->x = 512;
    under->y = 371;
    const int before = env.rt->stage().numChildren();
    utils::notify("Rank up", "You are", "a star");
    EXPECT_EQ(env.rt->stage().numChildren(), before + 1);
    env.tap(512, 371);
    EXPECT_EQ(presses, 1);
    // The notice is still there after 3400 and gone after 3600, so its whole life ends between the
    // two.
    env.rt->advance(3400);
    EXPECT_EQ(env.rt->stage().numChildren(), before + 1);
    env.rt->advance(200);
    EXPECT_EQ(env.rt->stage().numChildren(), before);
}

// The lines of a notice sit inside its background, centred on it, however many there are.
TEST_F(PopupTest, NoticeLinesSitInsideTheirBackground) {
    struct Case {
        const char *title, *text, *text2;
    };
    for (const Case& c : {Case{"Not enough coins yet!", "", ""}, Case{"Well Done!", "You reached rank 4", "Sugar"}}) {
        SCOPED_TRACE(c.title);
        utils::notify(c.title, c.text, c.text2);
        env.rt->advance(600);
        // Children count from 1, so the index numChildren() is the last child, the notice just
        // added.
        auto& notice = static_cast<pf::Group&>(*env.rt->stage().child(env.rt->stage().numChildren()));
        const pf::Bounds bg = notice.child(1)->contentBounds();
        // Start values beyond any real position, so the first text found replaces both.
        float top = 1e9f, bottom = -1e9f;
        for (const auto& child : notice.children()) {
            if (!std::dynamic_pointer_cast<pf::Text>(child)) continue;
            const pf::Bounds t = child->contentBounds();
            EXPECT_GE(t.yMin, bg.yMin);
            EXPECT_LE(t.yMax, bg.yMax);
            top = std::min(top, t.yMin);
            bottom = std::max(bottom, t.yMax);
        }
        // Compares the middle of the whole text block with the middle of the background: if the
        // background runs from 100 to 200, the block's middle must lie between 142 and 158.
        EXPECT_NEAR((top + bottom) / 2, (bg.yMin + bg.yMax) / 2, 8);
        notice.removeSelf();
    }
}

TEST_F(PopupTest, ShowLoadingTwiceLeavesOneText) {
    auto group = pf::newGroup();
    utils::showLoading(group.get());
    // The second call must replace the first text instead of adding to it, and loadingText must
    // then return the new one.
    auto t = utils::showLoading(group.get(), "loading", true, 100);
    int texts = 0;
    for (const auto& c : group->children())
        if (std::dynamic_pointer_cast<pf::Text>(c)) ++texts;
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(t->text(), "Loading...");
    EXPECT_EQ(utils::loadingText(group.get()), t);
    EXPECT_FLOAT_EQ(t->x, 512);
    // The window is 1024 x 742, so its centre is (512, 371), and the offset of 100 gives 471.
    EXPECT_FLOAT_EQ(t->y, 471);
    auto corner = utils::showLoading(group.get());
    // Without centring, the text goes to the lower left: its left edge 4 units in from the scene's
    // edge, its lower edge on maxContentY.
    EXPECT_FLOAT_EQ(corner->x, float(AppState.sceneX) + corner->width() / 2 + 4);
    EXPECT_FLOAT_EQ(corner->y, float(AppState.maxContentY) - corner->height() / 2);
}

}  // namespace
