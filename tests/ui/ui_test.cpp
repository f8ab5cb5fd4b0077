/*
 * Presses buttons and check boxes with touches injected into a headless runtime, then reads the
 * result from their child pictures, captions, alpha values, sounds and callbacks. GoogleTest
 * builds a new fixture for each test, so the release counter and the sounds counted belong to that
 * test alone. Touch positions are stage coordinates, chosen to fall just inside or clearly outside
 * a control placed by the test.
 */
#include "ui/ui.h"

#include <gtest/gtest.h>

#include "core/i10l.h"
#include "ui/testEnv.h"

namespace {

class ButtonTest : public ::testing::Test {
protected:
    testenv::Env env;
    int released = 0;

    // A default button centred at (300, 200): 256 x 80 at scale 1.
    ButtonPtr makeButton() {
        auto b = ui::newDefaultButton("play", [this] { ++released; });
        b->x = 300;
        b->y = 200;
        return b;
    }
    // Sends a single phase, so that a test can look at the button between press and release or
    // move the finger in between; env.tap gives no such pause.
    void touch(pf::TouchPhase phase, float x, float y) { env.rt->injectTouch(phase, x, y); }
};

TEST_F(ButtonTest, ChildrenComeInTheOrderTheScreensAddressThem) {
    auto b = ui::newTextImageButton("play", "cart");
    // Children are numbered from 1, so child(4) is the last of the four.
    ASSERT_EQ(b->numChildren(), 4);
    EXPECT_EQ(b->child(1), b->normalImage());
    EXPECT_EQ(b->child(2), b->pressedImage());
    EXPECT_EQ(b->child(3), b->overlayImage());
    EXPECT_EQ(b->child(4), b->caption());
    EXPECT_EQ(b->id, "cart");
    EXPECT_EQ(b->caption()->text(), "Play");
    EXPECT_FLOAT_EQ(b->normalImage()->width(), 128);
}

TEST_F(ButtonTest, DraggedOutAndReleasedOutsideNeverFires) {
    auto b = makeButton();
    touch(pf::TouchPhase::Began, 300, 200);
    EXPECT_TRUE(b->isPressed());
    EXPECT_TRUE(b->pressedImage()->isVisible);
    EXPECT_FALSE(b->normalImage()->isVisible);
    // At 256 units wide and centred on 300, the button spans 172 to 428, so x = 600 is well
    // outside.
    touch(pf::TouchPhase::Moved, 600, 200);
    EXPECT_FALSE(b->isPressed());
    EXPECT_TRUE(b->normalImage()->isVisible);
    touch(pf::TouchPhase::Ended, 600, 200);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(env.playing("select2.mp3"), 1) << "one click sound for the whole touch";
}

TEST_F(ButtonTest, DraggedBackInBeforeTheReleaseFires) {
    auto b = makeButton();
    touch(pf::TouchPhase::Began, 300, 200);
    touch(pf::TouchPhase::Moved, 600, 200);
    // The point (310, 210) is back inside. The button has to keep following the touch while the
    // finger is away, or this move could not press it again.
    touch(pf::TouchPhase::Moved, 310, 210);
    EXPECT_TRUE(b->isPressed());
    touch(pf::TouchPhase::Ended, 310, 210);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(b->isPressed());
}

TEST_F(ButtonTest, TheEdgeCountsAsInside) {
    auto b = makeButton();
    // The limits are read from the button, so the test holds whatever its size. The corner itself
    // still counts, half a unit further right does not, and the counter therefore stays at 1.
    const pf::Bounds box = b->contentBounds();
    touch(pf::TouchPhase::Began, 300, 200);
    touch(pf::TouchPhase::Ended, box.xMax, box.yMax);
    EXPECT_EQ(released, 1);
    touch(pf::TouchPhase::Began, 300, 200);
    touch(pf::TouchPhase::Ended, box.xMax + 0.5f, box.yMax);
    EXPECT_EQ(released, 1);
}

TEST_F(ButtonTest, PressingMovesIconAndCaptionOneUnitDown) {
    auto b = ui::newRoundImageButton("cart", {});
    b->x = 200;
    b->y = 200;
    b->setText("x");
    // The resting positions are noted before the press. A cancel must bring back exactly these
    // values, or the icon and caption would creep down with each press.
    const float iconY = b->overlayImage()->y, textY = b->caption()->y;
    touch(pf::TouchPhase::Began, 200, 200);
    EXPECT_FLOAT_EQ(b->overlayImage()->y, iconY + 1);
    EXPECT_FLOAT_EQ(b->caption()->y, textY + 1);
    touch(pf::TouchPhase::Cancelled, 200, 200);
    EXPECT_FLOAT_EQ(b->overlayImage()->y, iconY);
    EXPECT_FLOAT_EQ(b->caption()->y, textY);
}

TEST_F(ButtonTest, CancelledTouchDoesNotFire) {
    auto b = makeButton();
    touch(pf::TouchPhase::Began, 300, 200);
    touch(pf::TouchPhase::Cancelled, 300, 200);
    EXPECT_EQ(released, 0);
}

TEST_F(ButtonTest, DisabledButtonIsSilentAndDimmedExceptItsPressedPicture) {
    auto b = ui::newTextImageButton("play", "cart", "", "", [this] { ++released; });
    b->x = 300;
    b->y = 200;
    b->Enable(false);
    EXPECT_FLOAT_EQ(b->normalImage()->alpha, 0.6f);
    EXPECT_FLOAT_EQ(b->overlayImage()->alpha, 0.6f);
    EXPECT_FLOAT_EQ(b->caption()->alpha, 0.6f);
    EXPECT_FLOAT_EQ(b->pressedImage()->alpha, 1.f);
    env.tap(300, 200);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(env.playing("select2.mp3"), 0);

    // Enabling twice must have the same effect as enabling once: the single tap below may count
    // only one release.
    b->Enable(true);
    b->Enable(true);
    EXPECT_FLOAT_EQ(b->normalImage()->alpha, 1.f);
    env.tap(300, 200);
    EXPECT_EQ(released, 1);
}

TEST_F(ButtonTest, ImageButtonShowsTheSamePictureInBothStates) {
    auto b = ui::newImageButton("back", {});
    EXPECT_EQ(b->normalImage()->sheet(), b->pressedImage()->sheet());
    EXPECT_EQ(b->id, "back");
}

TEST_F(ButtonTest, CaptionlessButtonStillHasAPictureSizedTouchArea) {
    ButtonDef d;
    d.defaultImage = "rectButton2";
    d.onRelease = [this](const pf::TouchEvent& e) {
        ++released;
        return e.target != nullptr;
    };
    d.x = 500;
    d.y = 500;
    auto b = ui::newButton(d);
    // 63 units from the centre is inside on both axes and 66 is outside, so the touch area ends
    // between the two, without a caption to define it.
    env.tap(500 + 63, 500 - 63);
    EXPECT_EQ(released, 1);
    env.tap(500 + 66, 500);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(b->numChildren(), 1);
}

TEST_F(ButtonTest, CaptionSizeScalesAndRounds) {
    ButtonDef d;
    d.defaultImage = "buttonTemplate";
    d.text = "Hi";
    d.scale = 0.6f;
    d.size = 32;
    auto b = ui::newButton(d);
    // 32 * 0.6 = 19.2, which becomes 19.
    EXPECT_FLOAT_EQ(b->caption()->fontSize(), 19);
    ButtonDef none;
    none.defaultImage = "buttonTemplate";
    none.text = "Hi";
    EXPECT_FLOAT_EQ(ui::newButton(none)->caption()->fontSize(), 12);
}

TEST_F(ButtonTest, SetTextReplacesTheCaptionInPlace) {
    auto b = ui::newTextImageButton("play", "cart", "", "", {}, 1, 1.f, 0.f, 32.f, std::nullopt, true, 0);
    const float x = b->caption()->x, y = b->caption()->y;
    // The caption sits 4 units inside the icon's lower right corner.
    const AssetRow* cart = assetLoader.getAssetById("cart");
    // Ends the test here if the asset table has no such row, before the pointer is used.
    ASSERT_TRUE(cart);
    EXPECT_FLOAT_EQ(x, cart->frameWidth / 2 - 4);
    EXPECT_FLOAT_EQ(y, cart->frameHeight / 2 - 4);
    b->setText("Other");
    // Still four children: the new caption takes the old one's slot, so the numbering the screens
    // rely on holds.
    EXPECT_EQ(b->numChildren(), 4);
    EXPECT_EQ(b->caption()->text(), "Other");
    EXPECT_FLOAT_EQ(b->caption()->x, x);
    EXPECT_FLOAT_EQ(b->caption()->y, y);
}

TEST_F(ButtonTest, AnUnknownTextKeyShowsTheKeyItself) {
    auto b = ui::newDefaultButton("noSuchKey");
    EXPECT_EQ(b->caption()->text(), "noSuchKey");
}

TEST_F(ButtonTest, ReleaseCallbackMayRemoveItsButton) {
    ButtonPtr b;
    // The callback captures b by reference, so b is declared first and assigned afterwards. Once
    // it has run removeSelf and reset, neither the stage nor the test holds the button although
    // its release is still being handled, so the code delivering the touch must keep it alive
    // until the callback returns.
    b = ui::newDefaultButton("play", [&] {
        b->removeSelf();
        b.reset();
    });
    b->x = 300;
    b->y = 200;
    env.tap(300, 200);
    EXPECT_FALSE(b);
}

TEST_F(ButtonTest, CheckBoxFlipsOnAReleaseInsideAndTheCallbackSeesTheNewState) {
    // An optional tells a callback that never ran from one that saw false.
    std::optional<bool> seen;
    auto c = ui::newDefaultCheckBoxButton("showNumbers", true, [&](const pf::TouchEvent& e) {
        seen = static_cast<CheckBox*>(e.target)->State();
    });
    c->x = 400;
    c->y = 300;
    EXPECT_TRUE(c->State());
    EXPECT_EQ(c->caption()->text(), i10l.getString("showNumbers"));
    EXPECT_FLOAT_EQ(c->box()->width(), 48);

    touch(pf::TouchPhase::Began, 400, 300);
    touch(pf::TouchPhase::Ended, 900, 700);
    EXPECT_TRUE(c->State()) << "released outside: nothing flips";
    EXPECT_FALSE(seen);

    env.tap(400, 300);
    EXPECT_FALSE(c->State());
    ASSERT_TRUE(seen);
    EXPECT_FALSE(*seen);
}

TEST_F(ButtonTest, CheckBoxLayout) {
    CheckBoxDef d;
    d.text = "Label";
    d.scale = 1;
    d.offset = 2;
    auto c = ui::newCheckBoxButton(d);
    EXPECT_FALSE(c->State());
    // Half the box is 24 and the offset 2, so the caption, placed by its centre, starts 26 units
    // right of the box's centre.
    EXPECT_FLOAT_EQ(c->caption()->x, 48.f / 2 + c->caption()->width() / 2 + 2);
    EXPECT_FLOAT_EQ(c->caption()->y, 2);
    // 64 / 4 + 2 = 18 across and -16 + 2 = -14 up: the offset moves the mark right and down, just
    // as it moves the caption.
    EXPECT_FLOAT_EQ(c->mark()->x, 64.f / 4 + 2);
    EXPECT_FLOAT_EQ(c->mark()->y, -64.f / 4 + 2);
}

}  // namespace
