/*
 * Drives alerts and the dialog that draws them by touch, key and pointer, and reads the number
 * handed to the callback: buttons count from 1, and 0 means dismissed. AlertTest works on a real
 * runtime, where a test shows an alert, injects input and mostly finds the result in answer;
 * FakeAlerts needs no runtime and is answered by a direct call. While an alert is up, touches and
 * keys must stay with it and not reach the game below.
 */
#include "platform/Alert.h"

#include <functional>
#include <optional>
#include <vector>

#include "ServiceFixture.h"

namespace {

class AlertTest : public pf::test::ServiceFixture {
protected:
    // Empty until the callback runs, which keeps "not answered" apart from 0, a dismissal. Loops
    // over several alerts reset it on each turn.
    std::optional<int> answer;
    pf::AlertId show(std::vector<std::string> buttons) {
        return pf::services().alerts().show({"Title", "A message", std::move(buttons), [this](int i) { answer = i; }});
    }
};

}  // namespace

TEST_F(AlertTest, TouchingAButtonAnswersItsNumberOnce) {
    for (int button = 1; button <= 3; ++button) {
        answer.reset();
        show({"Sure", "Maybe Later", "No Thanks"});
        auto d = pf::Dialog::top();
        ASSERT_TRUE(d);
        // Kept by value, since the same point is tapped again after the dialog has gone.
        const pf::Vec2 p = d->buttonCenter(button);
        tap(p);
        EXPECT_EQ(answer, button);
        answer.reset();
        tap(p);  // the alert is gone: nothing answers again
        EXPECT_FALSE(answer.has_value());
        EXPECT_FALSE(pf::services().alerts().isShowing());
    }
}

TEST_F(AlertTest, EnterTakesTheFirstButtonAndEscapeDismisses) {
    const struct {
        const char* key;
        int expected;
    } cases[] = {{"enter", 1}, {"back", 0}};
    pf::services().bind();  // as the app does before it registers its back-key handler
    for (const auto& c : cases) {
        answer.reset();
        bool gameSawKey = false;
        const auto id = rt().addKeyListener([&](const pf::KeyEvent& e) {
            // This listener would use up the key, so a key it sees has got past the alert.
            gameSawKey = gameSawKey || e.keyName == c.key;
            return true;
        });
        show({"OK", "Retry"});
        key(c.key);
        rt().removeKeyListener(id);
        EXPECT_EQ(answer, c.expected) << c.key;
        EXPECT_FALSE(gameSawKey) << c.key << " leaked to the game while the alert was up";
        EXPECT_FALSE(rt().quitting()) << c.key;
    }
}

TEST_F(AlertTest, TouchesNeverReachWhatIsBeneath) {
    int touches = 0;
    // Centred on its position, the rect covers x 0 to 1024 and y 0 to 742, so the tapped points
    // all lie over it.
    auto under = pf::newRect(512, 371, 1024, 742);
    under->setTouchListener([&](const pf::TouchEvent& e) {
        touches += e.phase == pf::TouchPhase::Began;
        return true;
    });
    show({"OK"});
    for (pf::Vec2 p : {pf::Vec2{5, 5}, pf::Vec2{512, 300}, pf::Vec2{1000, 700}}) tap(p);
    EXPECT_EQ(touches, 0);
    EXPECT_TRUE(pf::services().alerts().isShowing());
    EXPECT_FALSE(answer.has_value());
    press(1);
    // The same point as before now counts, which shows that the zero above came from the alert and
    // not from a deaf rect.
    tap({5, 5});
    EXPECT_EQ(touches, 1);
}

TEST_F(AlertTest, CancelDismissesAndNewerAlertsTakeTheKeysFirst) {
    std::vector<int> answers;
    auto& alerts = pf::services().alerts();
    // The offsets tell the alerts apart: 21 is button 1 of the second, 10 is the first dismissed
    // with 0.
    const auto first = alerts.show({"First", "", {"A", "B"}, [&](int i) { answers.push_back(10 + i); }});
    alerts.show({"Second", "", {}, [&](int i) { answers.push_back(20 + i); }});  // gets an "OK"
    key("enter");
    EXPECT_EQ(answers, std::vector<int>{21});
    alerts.cancel(first);
    alerts.cancel(first);
    frame();
    EXPECT_EQ(answers, (std::vector<int>{21, 10}));
    EXPECT_FALSE(alerts.isShowing());
}

TEST_F(AlertTest, AnAnswerArrivingAfterTheRuntimeIsGoneIsHarmless) {
    show({"OK"});
    press(1);  // answered and delivered
    show({"OK"});
    // The second alert is still unanswered here, so this replaces the runtime under it; nothing
    // may be left on top or showing.
    startRuntime();  // the old runtime and its pending alert are dropped
    EXPECT_FALSE(pf::Dialog::top());
    EXPECT_FALSE(pf::services().alerts().isShowing());
}

TEST(FakeAlerts, TheTestAnswers) {
    pf::FakeAlerts alerts;
    int got = -1;
    alerts.show({"t", "m", {"OK", "Retry"}, [&](int i) { got = i; }});
    EXPECT_TRUE(alerts.isShowing());
    EXPECT_TRUE(alerts.answer(2));
    EXPECT_EQ(got, 2);
    // The alert was used up by the first answer, but shown still keeps it. Its buttons index
    // counts from 0, so answer 2 belongs to buttons[1].
    EXPECT_FALSE(alerts.answer(1));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].buttons[1], "Retry");
}

TEST_F(AlertTest, ALongRowValueShrinksBesideItsLabelInsteadOfCoveringIt) {
    pf::DialogDef def;
    def.title = "Share";
    def.rows = {{"Link", "https://play.example.com/store/apps/details?id=com.example.a.rather.long.package.name"}};
    def.buttons = {"Cancel", "Post"};
    auto d = pf::Dialog::open(rt(), def);
    ASSERT_TRUE(d && d->view());
    std::vector<pf::Bounds> texts;
    std::function<void(const pf::DisplayObject&)> walk = [&](const pf::DisplayObject& o) {
        // Matches on the whole text: a value cut short would not be found and the count of two
        // would fail, so it has to shrink instead.
        if (auto* t = dynamic_cast<const pf::Text*>(&o); t && (t->text() == def.rows[0].first || t->text() == def.rows[0].second))
            texts.push_back(o.contentBounds());
        if (auto* g = dynamic_cast<const pf::Group*>(&o))
            for (const auto& c : g->children()) walk(*c);
    };
    walk(*d->view());
    ASSERT_EQ(texts.size(), 2u);
    // The left edge decides which is the label, whatever order the walk found them in.
    const pf::Bounds& label = texts[0].xMin < texts[1].xMin ? texts[0] : texts[1];
    const pf::Bounds& value = texts[0].xMin < texts[1].xMin ? texts[1] : texts[0];
    EXPECT_GT(label.xMax - label.xMin, 20) << "the label keeps its size";
    EXPECT_LE(label.xMax, value.xMin) << "label and value do not overlap";
    d->answer(0);
}

TEST_F(AlertTest, TheButtonUnderThePointerLightensAndShowsAHand) {
    show({"Cancel", "OK"});
    auto d = pf::Dialog::top();
    ASSERT_TRUE(d && d->view());
    std::vector<pf::Shape*> buttons;
    std::function<void(pf::DisplayObject&)> walk = [&](pf::DisplayObject& o) {
        if (o.name == "button1" || o.name == "button2") buttons.push_back(static_cast<pf::Shape*>(&o));
        if (auto* g = dynamic_cast<pf::Group*>(&o))
            for (const auto& c : g->children()) walk(*c);
    };
    walk(*d->view());
    ASSERT_EQ(buttons.size(), 2u);
    const pf::Color rest[] = {buttons[0]->fillColor(), buttons[1]->fillColor()};
    auto lit = [&](int i) { return buttons[size_t(i)]->fillColor().r > rest[i].r; };
    const struct {
        pf::Vec2 at;
        bool first, second;
        pf::Cursor cursor;
    } steps[] = {
        {d->buttonCenter(1), true, false, pf::Cursor::Hand},
        {d->buttonCenter(2), false, true, pf::Cursor::Hand},
        {{20, 20}, false, false, pf::Cursor::Arrow},
    };
    for (const auto& s : steps) {
        rt().injectPointer(s.at.x, s.at.y);
        EXPECT_EQ(lit(0), s.first);
        EXPECT_EQ(lit(1), s.second);
        EXPECT_EQ(rt().cursor(), s.cursor);
    }
    // Hover first, then press, so that the darker pressed colour is shown to win over the lighter
    // hover.
    rt().injectPointer(d->buttonCenter(2).x, d->buttonCenter(2).y);
    rt().injectTouch(pf::TouchPhase::Began, d->buttonCenter(2).x, d->buttonCenter(2).y);
    EXPECT_LT(buttons[1]->fillColor().r, rest[1].r) << "pressed is darker than at rest, hovered or not";
    rt().injectTouch(pf::TouchPhase::Ended, d->buttonCenter(2).x, d->buttonCenter(2).y);
    rt().advance(20);
    EXPECT_EQ(answer, 2);
}

// A player on the keyboard alone can choose any button, not only the one Enter presses.
TEST_F(AlertTest, TabAndTheArrowsChooseTheButtonThatEnterOrSpacePresses) {
    // The first Tab or arrow lands on button 1 and later ones wrap round: Tab then Shift+Tab goes
    // 1, 3; two lefts do the same; four tabs go 1, 2, 3, 1. Back dismisses with 0 even after a
    // choice.
    const struct {
        std::vector<std::string> keys;
        int expected;
    } cases[] = {
        {{"tab", "tab", "enter"}, 2},
        {{"tab", "shift+tab", "enter"}, 3},
        {{"right", "right", "right", "space"}, 3},
        {{"left", "left", "enter"}, 3},
        {{"tab", "tab", "tab", "tab", "enter"}, 1},
        {{"tab", "back"}, 0},
    };
    pf::services().bind();
    for (const auto& c : cases) {
        answer.reset();
        bool gameSawKey = false;
        const auto id = rt().addKeyListener([&](const pf::KeyEvent&) {
            gameSawKey = true;
            return true;
        });
        show({"Sure", "Maybe Later", "No Thanks"});
        for (const std::string& k : c.keys) {
            pf::KeyEvent e;
            e.shift = k.rfind("shift+", 0) == 0;
            // shift+ is this table's own notation; its 6 characters are cut off to leave the key
            // name.
            e.keyName = e.shift ? k.substr(6) : k;
            rt().injectKey(e);
            e.phase = pf::KeyPhase::Up;
            rt().injectKey(e);
            frame();
        }
        rt().removeKeyListener(id);
        EXPECT_EQ(answer, c.expected) << c.keys.size() << " keys ending " << c.keys.back();
        EXPECT_FALSE(gameSawKey) << "the keys stay with the dialog";
    }
}
