/*
 * Drives the keyboard focus and the pointer feedback of the ui module through a headless runtime
 * with injected input. KeyRouting opens a page that records the keys it is asked about, and
 * FocusRing adds buttons that record their presses, so a test can tell whether the page, the ring
 * or a box got a key. Where the ring, the hover or a tooltip has to follow an object that was
 * removed or covered, the tests advance the runtime by a frame before they check.
 */
#include "ui/focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/i10l.h"
#include "ui/GameScene.h"
#include "ui/testEnv.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace {

// A page that takes the arrows, as the board does, and notes every key it is asked about.
class ArrowPage : public GameScene {
public:
    std::vector<std::string>* asked = nullptr;
    // Returning true claims the key, so it goes no further. Both phases are answered alike, but
    // only the key down is recorded, so one press gives one entry.
    bool onKeyboard(const pf::KeyEvent& e) override {
        if (asked && e.phase == pf::KeyPhase::Down) asked->push_back(e.keyName);
        return e.keyName == "up" || e.keyName == "down";
    }
};

// The scene factory hands the page the address of asked, so the record belongs to the test and not
// to the page. Both members are already built when the constructor body registers the factory.
class KeyRouting : public ::testing::Test {
protected:
    KeyRouting() {
        env.rt->scenes().registerScene("arrows", [this] {
            auto page = std::make_unique<ArrowPage>();
            page->asked = &asked;
            return page;
        });
        env.go("arrows");
    }
    // Sends a full press, since a button acts on the release and not on the key down.
    void key(const std::string& name) {
        env.rt->injectKey(name, pf::KeyPhase::Down);
        env.rt->injectKey(name, pf::KeyPhase::Up);
    }
    testenv::Env env;
    std::vector<std::string> asked;
};

TEST_F(KeyRouting, ThePageHearsItsKeysButNeverBack) {
    std::vector<std::string> passedOn;
    // Returns false so that the listener only watches. It sees what the page left over: up is
    // taken by the page, a is offered to it and declined, and back comes here without the page
    // being asked.
    env.rt->addKeyListener([&](const pf::KeyEvent& e) {
        if (e.phase == pf::KeyPhase::Down) passedOn.push_back(e.keyName);
        return false;
    });
    for (const char* k : {"up", "a", "back"}) key(k);
    EXPECT_EQ(asked, (std::vector<std::string>{"up", "a"}));
    EXPECT_EQ(passedOn, (std::vector<std::string>{"a", "back"})) << "a key the page takes goes no further";
}

TEST_F(KeyRouting, AnOpenBoxKeepsEveryKeyFromThePageAndEnterPressesOk) {
    int oks = 0;
    BoxDef d;
    d.title = "Reset?";
    d.showButton = true;
    d.onok = [&](const pf::TouchEvent&) { ++oks; };
    d.oncancel = [](const pf::TouchEvent&) {};
    d.x = 512;
    d.y = 371;
    auto box = utils::messageBox(d);
    EXPECT_TRUE(ui::focusHeld());
    key("up");
    // No Tab has shown the ring, so Enter falls to the box's own default, OK.
    key("enter");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(ui::focusHeld()) << "the box closed by OK lets the keyboard go";
    key("up");
    EXPECT_EQ(asked, (std::vector<std::string>{"up"}));
}

TEST_F(KeyRouting, AHeldLayerKeepsThePageDeafUntilItIsRemoved) {
    auto popup = pf::newGroup(&env.rt->stage());
    // A bare group can hold the focus as a message box does. Taking it off the stage is enough to
    // release it; no call undoes holdFocus.
    ui::holdFocus(popup);
    key("down");
    EXPECT_TRUE(asked.empty());
    popup->removeSelf();
    key("down");
    EXPECT_EQ(asked, (std::vector<std::string>{"down"}));
}

// --- the focus ring

class FocusRing : public KeyRouting {
protected:
    // A captioned button of 128 x 40 centred at (x, y), noting its presses by id.
    ButtonPtr button(const std::string& id, float x, float y) {
        auto b = ui::newDefaultButton(id, [this, id] { pressed.push_back(id); }, 0.5f);
        b->x = x;
        b->y = y;
        return b;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& o : ui::focusOrder())
            if (auto* b = dynamic_cast<Button*>(o.get())) ids.push_back(b->id);
        return ids;
    }
    // The empty string stands for two cases, no focus at all and a focused object that is not a
    // Button. Tests that must tell them apart ask ui::focused() itself.
    std::string focusedId() const {
        auto* b = dynamic_cast<Button*>(ui::focused().get());
        return b ? b->id : "";
    }
    // The form of injectKey used by key() carries no modifiers, so the whole event is built here.
    // The first injection relies on a new KeyEvent starting out as a key down.
    void shiftTab() {
        pf::KeyEvent e;
        e.keyName = "tab";
        e.shift = true;
        env.rt->injectKey(e);
        e.phase = pf::KeyPhase::Up;
        env.rt->injectKey(e);
    }
    std::vector<std::string> pressed;
};

TEST_F(FocusRing, ReadsTopToBottomThenLeftToRightOverWhatATapReaches) {
    // Made out of order; "b" stands a little lower than "a" but on the same row.
    auto c = button("c", 150, 300);
    auto b = button("b", 450, 108);
    auto a = button("a", 150, 100);
    auto d = button("d", 450, 300);
    auto disabled = button("disabled", 300, 200);
    disabled->Enable(false);
    auto hidden = button("hidden", 300, 250);
    hidden->Show(false);
    // Centred at 1300 and 128 wide, it starts at 1236, beyond the 1024 wide window.
    auto offScreen = button("offScreen", 1300, 100);
    auto covered = button("covered", 700, 400);
    // Spans 600 to 800 by 350 to 450 and so hides the whole button, which reaches from 636 to 764
    // by 380 to 420. The listener returning true matters: it makes the rectangle take the tap that
    // the button would have had.
    auto cover = pf::newRect(700, 400, 200, 100, &env.rt->stage());
    cover->setTouchListener([](const pf::TouchEvent&) { return true; });
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c", "d"}));

    key("tab");
    EXPECT_EQ(focusedId(), "a") << "the first Tab shows the ring where reading starts";
    ASSERT_TRUE(ui::focusRing());
    EXPECT_TRUE(ui::focusRing()->isVisible);
    const pf::Bounds ring = ui::focusRing()->contentBounds(), box = a->contentBounds();
    EXPECT_TRUE(ring.xMin < box.xMin && ring.xMax > box.xMax && ring.yMin < box.yMin && ring.yMax > box.yMax);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        key("tab");
        seen.push_back(focusedId());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "d", "a"})) << "Tab goes round";
    shiftTab();
    EXPECT_EQ(focusedId(), "d");
    EXPECT_TRUE(pressed.empty());
}

TEST_F(FocusRing, ArrowsGoToTheNearestInTheirDirection) {
    // Two rows of three; the page does not take left and right.
    const char* ids[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
    std::vector<ButtonPtr> keep;
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col) keep.push_back(button(ids[r][col], 200 + 250 * float(col), 200 + 150 * float(r)));
    key("right");
    EXPECT_EQ(focusedId(), "a");
    struct Step {
        const char* key;
        const char* to;
    };
    // Within a row the neighbour is taken. Nothing lies further right than c, so right leads on to
    // d, the start of the next row, and left goes back from d to c the same way.
    const Step steps[] = {{"right", "b"}, {"right", "c"}, {"right", "d"}, {"right", "e"}, {"left", "d"}, {"left", "c"}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(focusedId(), s.to) << s.key;
    }
}

TEST_F(FocusRing, EnterAndSpacePressLikeATap) {
    for (const char* k : {"enter", "space"}) {
        SCOPED_TRACE(k);
        pressed.clear();
        auto b = button("go", 300, 300);
        key("tab");
        ASSERT_EQ(focusedId(), "go");
        // Compared as a difference because the silent effects last 400 ms and a round ends by
        // advancing only 20: the click of the Enter round may still be sounding in the Space
        // round.
        const int clicks = env.playing("select2.mp3");
        env.rt->injectKey(k, pf::KeyPhase::Down);
        EXPECT_TRUE(b->isPressed()) << "the key down shows the pressed state";
        EXPECT_TRUE(pressed.empty()) << "only the release presses";
        env.rt->injectKey(k, pf::KeyPhase::Up);
        EXPECT_FALSE(b->isPressed());
        EXPECT_EQ(pressed, (std::vector<std::string>{"go"}));
        EXPECT_EQ(env.playing("select2.mp3"), clicks + 1) << "the click of a touch";
        EXPECT_EQ(std::count(asked.begin(), asked.end(), k), 0) << "the page never hears a key the ring used";
        b->removeSelf();
        // Lets the ring notice that its button is gone before the next round makes another with
        // the same id.
        env.rt->advance(20);
    }
    // A check box flips as under a finger.
    bool state = false;
    auto box = ui::newDefaultCheckBoxButton("showNumbers", false, [&](const pf::TouchEvent& e) {
        state = static_cast<CheckBox*>(e.target)->State();
    });
    box->x = 300;
    box->y = 300;
    key("tab");
    key("space");
    EXPECT_TRUE(state);
}

TEST_F(FocusRing, KeysWithoutTheRingPressNothingAndATouchHidesIt) {
    auto b = button("go", 300, 300);
    key("enter");
    key("space");
    EXPECT_TRUE(pressed.empty()) << "the ring shows first";
    key("tab");
    env.tap(800, 600);
    EXPECT_EQ(ui::focused(), nullptr);
    EXPECT_FALSE(ui::focusRing()->isVisible);
    key("enter");
    EXPECT_TRUE(pressed.empty());
}

TEST_F(FocusRing, WhenItsPageGoesTheRingWaitsForAKeyOnTheNextOne) {
    auto old = button("old", 300, 300);
    key("tab");
    old->removeSelf();
    // Both buttons are there before the frame runs, so the ring has somewhere to go and still must
    // not move by itself. The next Tab starts over in reading order, with back at y 100 before
    // next at y 300.
    auto back = button("back", 100, 100);
    auto next = button("next", 600, 300);
    env.rt->advance(20);
    EXPECT_EQ(ui::focused(), nullptr);
    key("enter");
    EXPECT_TRUE(pressed.empty()) << "nothing the player has not seen the ring on";
    key("tab");
    EXPECT_EQ(focusedId(), "back");
}

TEST_F(FocusRing, ABoxKeepsTheRingAndGivesItBackWhenItCloses) {
    auto page = button("page", 300, 100);
    auto other = button("other", 600, 100);
    key("tab");
    key("tab");
    ASSERT_EQ(focusedId(), "other");
    int oks = 0, cancels = 0;
    BoxDef d;
    d.title = "Reset?";
    d.showButton = true;
    d.onok = [&](const pf::TouchEvent&) { ++oks; };
    d.oncancel = [&](const pf::TouchEvent&) { ++cancels; };
    d.x = 512;
    d.y = 371;
    utils::messageBox(d);
    // The two Tabs above were offered to the page and recorded; left in, they would fail the later
    // check that the page hears nothing.
    asked.clear();
    EXPECT_EQ(order(), (std::vector<std::string>{"OKButtonText", "CancelButtonText"}));
    env.rt->advance(20);
    EXPECT_EQ(focusedId(), "OKButtonText") << "the ring moves into the box as it opens";
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        key("tab");
        seen.push_back(focusedId());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"CancelButtonText", "OKButtonText", "CancelButtonText"}));
    key("down");
    EXPECT_TRUE(asked.empty()) << "the page beneath hears nothing";
    ASSERT_EQ(focusedId(), "CancelButtonText");
    key("enter");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(oks, 0) << "Enter presses the ring's button, not the default one";
    env.rt->advance(20);
    EXPECT_EQ(focusedId(), "other") << "back where it was before the box";
}

TEST_F(FocusRing, APageKeyLeavesTheButtonsAndTheirPressKeysGoToTheRing) {
    auto b = button("menu", 300, 100);
    key("tab");
    key("enter");
    EXPECT_EQ(pressed, (std::vector<std::string>{"menu"}));
    key("up");
    EXPECT_EQ(ui::focused(), nullptr) << "the page took the arrow: the ring leaves the buttons";
    key("enter");
    // The record shows the order of offers. Enter goes to a visible ring before the page, so the
    // first one is missing here, while the second, sent without a ring, is present. Tab goes to
    // the page first and reaches the ring only because the page declines it.
    EXPECT_EQ(asked, (std::vector<std::string>{"tab", "up", "enter"}))
        << "the ring's Enter never reaches the page; without the ring, Enter is the page's again";
    EXPECT_EQ(pressed.size(), 1u);
}

// --- the pointer

TEST_F(FocusRing, HoverLiftsTheButtonAndShowsAHandOnlyOverWhatReacts) {
    auto b = button("go", 300, 300);
    // The y axis grows downwards, so a smaller value than this means lifted and a larger one sunk.
    const float rest = b->caption()->y;
    env.rt->injectPointer(300, 300);
    EXPECT_TRUE(b->isHovered());
    EXPECT_LT(b->caption()->y, rest) << "lifted";
    EXPECT_EQ(env.rt->cursor(), pf::Cursor::Hand);
    env.rt->injectTouch(pf::TouchPhase::Began, 300, 300);
    EXPECT_GT(b->caption()->y, rest) << "pressed sinks, hovered or not";
    env.rt->injectTouch(pf::TouchPhase::Ended, 300, 300);
    env.rt->injectPointer(700, 300);
    EXPECT_FALSE(b->isHovered());
    EXPECT_FLOAT_EQ(b->caption()->y, rest);
    EXPECT_EQ(env.rt->cursor(), pf::Cursor::Arrow);

    b->Enable(false);
    env.rt->injectPointer(300, 300);
    EXPECT_EQ(env.rt->cursor(), pf::Cursor::Arrow) << "a disabled button does not react";
    b->Enable(true);
    // No pointer event follows; the frame alone must find that something else now lies under the
    // resting pointer.
    auto cover = pf::newRect(300, 300, 400, 400, &env.rt->stage());
    cover->setTouchListener([](const pf::TouchEvent&) { return true; });
    env.rt->advance(20);
    EXPECT_FALSE(b->isHovered()) << "covered while the pointer rested on it";
    EXPECT_EQ(env.rt->cursor(), pf::Cursor::Arrow);
}

TEST_F(FocusRing, WhatIsNoButtonGlowsUnderThePointerUnlessItIsAWholePage) {
    auto tappable = [&](float x, float y, float w, float h) {
        auto r = pf::newRect(x, y, w, h, &env.rt->stage());
        r->setTouchListener([](const pf::TouchEvent&) { return true; });
        ui::makeFocusable(r);
        return r;
    };
    // The row spans 100 to 500 by 170 to 230 and the page 62 to 962 by 300 to 700. The button at
    // 800, 650 lies on the page, so its case also shows that the page does not glow behind a
    // button.
    auto row = tappable(300, 200, 400, 60);
    auto page = tappable(512, 500, 900, 400);
    auto b = button("go", 800, 650);
    struct Case {
        float x, y;
        pf::DisplayPtr glowsOn;
        const char* why;
    };
    const Case cases[] = {
        {300, 200, row, "a row glows"},
        {20, 20, nullptr, "nothing under the pointer"},
        {800, 650, nullptr, "a button lifts instead"},
        {512, 500, nullptr, "a swipe page is the page itself"},
        {320, 210, row, "back on the row"},
    };
    for (const Case& c : cases) {
        env.rt->injectPointer(c.x, c.y);
        pf::GroupPtr glow = ui::hoverGlow();
        if (!c.glowsOn) {
            EXPECT_EQ(glow, nullptr) << c.why;
            continue;
        }
        ASSERT_NE(glow, nullptr) << c.why;
        const pf::Bounds g = glow->contentBounds(), o = c.glowsOn->contentBounds();
        EXPECT_TRUE(g.xMin < o.xMin && g.xMax > o.xMax && g.yMin < o.yMin && g.yMax > o.yMax) << c.why;
    }
    // The pointer still rests on the row, which is also first in reading order, so ring and glow
    // meet on the same object.
    key("tab");
    ASSERT_EQ(ui::focused(), row);
    EXPECT_EQ(ui::hoverGlow(), nullptr) << "the ring on it says enough";
    row->removeSelf();
    env.rt->advance(20);
    EXPECT_EQ(ui::hoverGlow(), nullptr) << "gone with its object";
}

// The glow follows a pulsing object in whole units: a fifth of a unit leaves it as it is, a few
// units move its edge, and it still goes round the object.
TEST_F(FocusRing, TheGlowFollowsAPulseInWholeUnits) {
    auto row = pf::newRect(300, 200, 400, 60, &env.rt->stage());
    row->setTouchListener([](const pf::TouchEvent&) { return true; });
    ui::makeFocusable(row);
    env.rt->injectPointer(300, 200);
    pf::GroupPtr glow = ui::hoverGlow();
    ASSERT_NE(glow, nullptr);
    // The pointer to the glow's first child is kept across frames, so the test counts on the glow
    // resizing that shape in place and not putting a new one there.
    const auto* shape = static_cast<const pf::Shape*>(glow->children().front().get());
    const float w0 = shape->width();
    // 400 x 1.0005 is 400.2, too little to change the glow.
    row->xScale = 1.0005f;
    env.rt->advance(16);
    EXPECT_EQ(shape->width(), w0) << "a fifth of a unit wider";
    // 400 x 1.02 is 408, hence the 8 expected below.
    row->xScale = 1.02f;
    env.rt->advance(16);
    EXPECT_EQ(shape->width(), w0 + 8) << "four units each side";
    const pf::Bounds g = glow->contentBounds(), o = row->contentBounds();
    EXPECT_TRUE(g.xMin < o.xMin && g.xMax > o.xMax && g.yMin < o.yMin && g.yMax > o.yMax);
}

TEST_F(FocusRing, AnIconButtonShowsItsTooltipAfterARest) {
    auto back = ui::newImageButton("back", [] {});
    back->x = 200;
    back->y = 200;
    auto play = button("play", 600, 200);
    env.rt->injectPointer(200, 200);
    // Stops 40 ms short of the delay; the 60 ms that follow end 20 ms past it.
    env.rt->advance(ui::kTooltipDelayMs - 40);
    EXPECT_EQ(ui::tooltip(), nullptr);
    env.rt->advance(60);
    ASSERT_NE(ui::tooltip(), nullptr);
    std::string text;
    for (const auto& c : ui::tooltip()->children())
        if (auto t = std::dynamic_pointer_cast<pf::Text>(c)) text = t->text();
    EXPECT_EQ(text, i10l.getRecordItem("tooltips", "back").get<std::string>());
    EXPECT_GT(ui::tooltip()->contentBounds().yMin, back->contentBounds().yMax) << "below the button";

    env.rt->injectPointer(600, 200);
    EXPECT_EQ(ui::tooltip(), nullptr) << "gone with the pointer";
    env.rt->advance(2 * ui::kTooltipDelayMs);
    EXPECT_EQ(ui::tooltip(), nullptr) << "a captioned button needs none";

    env.rt->injectPointer(200, 200);
    env.rt->advance(ui::kTooltipDelayMs + 20);
    ASSERT_NE(ui::tooltip(), nullptr);
    env.rt->injectTouch(pf::TouchPhase::Began, 200, 200);
    EXPECT_EQ(ui::tooltip(), nullptr) << "a touch puts it away";
    // Cancelled and not Ended, so the touch finishes without a press. The pointer has not moved,
    // and its resting there must not bring the tooltip back.
    env.rt->injectTouch(pf::TouchPhase::Cancelled, 200, 200);
    env.rt->advance(2 * ui::kTooltipDelayMs);
    EXPECT_EQ(ui::tooltip(), nullptr) << "until the pointer comes to it again";
}

TEST_F(FocusRing, OnAStillPageOnlyATooltipComingDueKeepsTheFramesGoing) {
    auto back = ui::newImageButton("back", [] {});
    back->x = 200;
    back->y = 200;
    auto play = button("play", 600, 200);
    key("tab");
    env.rt->injectPointer(600, 200);
    env.rt->advance(100);
    // A result of 0 asks for the next frame at once; a greater one lets the loop wait.
    EXPECT_GT(env.rt->msToNextFrame(), 0) << "the ring and the hover alone let the loop sleep";
    env.rt->injectPointer(200, 200);
    // These 100 ms must stay below kTooltipDelayMs, or the tooltip would be up already and no
    // longer pending.
    env.rt->advance(100);
    EXPECT_EQ(env.rt->msToNextFrame(), 0) << "the tooltip's rest is counted in frames";
    env.rt->advance(ui::kTooltipDelayMs);
    ASSERT_NE(ui::tooltip(), nullptr);
    EXPECT_GT(env.rt->msToNextFrame(), 0);
}

TEST_F(FocusRing, TheRingShowsTheTooltipOfAnIconButtonToo) {
    auto back = ui::newImageButton("back", [] {});
    back->x = 200;
    back->y = 200;
    key("tab");
    env.rt->advance(ui::kTooltipDelayMs + 20);
    EXPECT_NE(ui::tooltip(), nullptr);
}

// A page that is freed takes its buttons with it; the tooltip of the one under the ring or the
// pointer must not stay up over the page that follows.
TEST_F(FocusRing, ATooltipGoesWhenItsButtonIsDestroyed) {
    for (const bool byRing : {true, false}) {
        SCOPED_TRACE(byRing ? "under the ring" : "under the pointer");
        auto next = ui::newImageButton("back", [] {});
        next->x = 200;
        next->y = 200;
        if (byRing)
            key("tab");
        else
            env.rt->injectPointer(200, 200);
        env.rt->advance(ui::kTooltipDelayMs + 20);
        ASSERT_NE(ui::tooltip(), nullptr);
        next->removeSelf();
        // The local pointer still holds the button after removeSelf; dropping it is what makes
        // this a destruction and not just a removal from the stage.
        next.reset();
        auto after = button("after", 600, 500);
        env.rt->advance(20);
        EXPECT_EQ(ui::tooltip(), nullptr);
        env.rt->advance(2 * ui::kTooltipDelayMs);
        EXPECT_EQ(ui::tooltip(), nullptr) << "and does not come back";
        after->removeSelf();
        env.rt->injectPointer(900, 700);
    }
}

}  // namespace
