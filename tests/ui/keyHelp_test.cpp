/*
 * Exercises the key help panel over a page that can pause. The fixture's key helper offers each
 * event to keyHelp::onKey first and passes on to the runtime only what that declines, so the tests
 * see both what the help swallows and what the layers beneath still get. The panel's contents are
 * read as a flat list of texts and compared with the language table.
 */
#include "ui/keyHelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i10l.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"
#include "ui/testEnv.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace {

// A page that can pause, as the game scene can.
class PausingPage : public GameScene {
public:
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
    bool hasPause() const override { return true; }
    // Pause and Resume only write the shared AppState flag, which is what the pause test reads.
    void Pause() override { AppState.pause = true; }
    void Resume() override { AppState.pause = false; }
};

class KeyHelpTest : public ::testing::Test {
protected:
    testenv::Env env;
    void SetUp() override {
        env.rt->scenes().registerScene("page", [] { return std::make_unique<PausingPage>(); });
        env.go("page");
    }
    // The help is reached through free functions and not through the fixture, so one left open by
    // a failed assertion is closed here, while env still exists: TearDown runs before the members
    // are destroyed.
    void TearDown() override { keyHelp::hide(); }
    // Presses and lets go of a key, the help asked first as the game asks it; what it lets
    // through goes on to the runtime's listeners.
    void key(const std::string& name, bool shift = false) {
        for (pf::KeyPhase phase : {pf::KeyPhase::Down, pf::KeyPhase::Up}) {
            pf::KeyEvent e;
            e.keyName = name;
            e.phase = phase;
            e.shift = shift;
            if (!keyHelp::onKey(e)) env.rt->injectKey(e);
        }
        env.rt->step(0);
    }
    static std::vector<std::string> texts(const pf::Group& g) {
        std::vector<std::string> out;
        for (const auto& c : g.children()) {
            if (auto t = std::dynamic_pointer_cast<pf::Text>(c)) out.push_back(t->text());
            if (auto sub = std::dynamic_pointer_cast<pf::Group>(c)) {
                const auto more = texts(*sub);
                out.insert(out.end(), more.begin(), more.end());
            }
        }
        return out;
    }
};

TEST_F(KeyHelpTest, F1OrQuestionMarkOpensAndClosesIt) {
    for (const auto& [opener, shift] : {std::pair{"f1", false}, std::pair{"question", true}}) {
        SCOPED_TRACE(opener);
        key(opener, shift);
        ASSERT_TRUE(keyHelp::isOpen());
        key(opener, shift);
        EXPECT_FALSE(keyHelp::isOpen());
    }
    for (const char* closer : {"back", "enter", "space"}) {
        SCOPED_TRACE(closer);
        key("f1");
        key(closer);
        EXPECT_FALSE(keyHelp::isOpen());
        EXPECT_FALSE(env.rt->quitting()) << "the closing key goes no further";
    }
    // F1 together with Ctrl is not the opener, so onKey must decline it.
    pf::KeyEvent ctrlF1;
    ctrlF1.keyName = "f1";
    ctrlF1.ctrl = true;
    EXPECT_FALSE(keyHelp::onKey(ctrlF1));
}

TEST_F(KeyHelpTest, ListsTheKeysOfTheBoardAndOfThePages) {
    key("f1");
    ASSERT_NE(keyHelp::panel(), nullptr);
    const std::vector<std::string> shown = texts(*keyHelp::panel());
    auto has = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); };
    EXPECT_TRUE(has(i10l.getString("keyHelpTitle")));
    for (const char* rows : {"keyHelpBoardRows", "keyHelpPageRows"}) {
        const pf::Json v = i10l.getValue(rows);
        ASSERT_TRUE(v.is_array());
        for (const auto& row : v) {
            EXPECT_TRUE(has(row[0].get<std::string>())) << row[0];
            EXPECT_TRUE(has(row[1].get<std::string>())) << row[1];
        }
    }
    // The loops above follow the table and would pass if a row were missing from it; these literal
    // names pin keys that must be listed.
    for (const char* k : {"Tab / Shift+Tab", "Enter / Space", "Esc", "F1 / ?", "Arrows / W A S D", "1  2  3  4"})
        EXPECT_TRUE(has(k)) << k;
}

TEST_F(KeyHelpTest, TheRoomListsItsOwnKeysInPlaceOfTheBoards) {
    // The same class under the room's name, so the name of the page is all that can make the help
    // choose the other list.
    env.rt->scenes().registerScene(consts.roomPageScreenName, [] { return std::make_unique<PausingPage>(); });
    struct Case {
        std::string page;
        const char* listed;
        const char* left;
    };
    const Case cases[] = {
        {"page", "keyHelpBoardRows", "keyHelpRoomRows"},
        {consts.roomPageScreenName, "keyHelpRoomRows", "keyHelpBoardRows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        env.go(c.page);
        key("f1");
        ASSERT_NE(keyHelp::panel(), nullptr);
        const std::vector<std::string> shown = texts(*keyHelp::panel());
        auto has = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); };
        // Only the descriptions are compared, so a key name that stands in both lists would do no
        // harm.
        for (const auto& row : i10l.getValue(c.listed)) EXPECT_TRUE(has(row[1].get<std::string>())) << row[1];
        for (const auto& row : i10l.getValue(c.left)) EXPECT_FALSE(has(row[1].get<std::string>())) << row[1];
        // An empty table would let the loops pass without checking anything. Each of the two
        // tables is the listed one in one case, so both are covered.
        EXPECT_FALSE(i10l.getValue(c.listed).empty());
        // Closes the help again, since the next round's F1 would otherwise close it instead of
        // opening it.
        key("f1");
    }
}

TEST_F(KeyHelpTest, KeepsKeysAndTouchesFromThePageBeneath) {
    int okPressed = 0, buttonPressed = 0;
    auto under = ui::newDefaultButton("play", [&] { ++buttonPressed; });
    under->x = 100;
    under->y = 100;
    BoxDef d;
    d.title = "Question";
    d.showButton = true;
    d.onok = [&](const pf::TouchEvent&) { ++okPressed; };
    d.x = 512;
    d.y = 371;
    auto box = utils::messageBox(d);
    key("f1");
    key("tab");
    key("back");  // closes the help, and only the help
    EXPECT_FALSE(keyHelp::isOpen());
    EXPECT_TRUE(box->isAlive()) << "the box beneath did not see Escape";
    key("f1");
    key("enter");
    EXPECT_EQ(okPressed, 0) << "Enter's release closed the help, it did not press OK beneath";
    EXPECT_TRUE(box->isAlive());
    // Removed before the taps, so that only the help can keep them from the button.
    box->removeSelf();

    key("f1");
    env.tap(100, 100);  // on the panel, over the button
    EXPECT_EQ(buttonPressed, 0);
    EXPECT_TRUE(keyHelp::isOpen());
    env.tap(20, 20);
    EXPECT_FALSE(keyHelp::isOpen()) << "a click beside the panel closes it";
    // The same point now presses the button, which shows that the panel was what stopped the first
    // tap.
    env.tap(100, 100);
    EXPECT_EQ(buttonPressed, 1);
}

TEST_F(KeyHelpTest, PlayWaitsWhileItIsUpAndOnlyWhatItPausedResumes) {
    // AppState outlives a single test, so the starting value is set here.
    AppState.pause = false;
    key("f1");
    EXPECT_TRUE(AppState.pause);
    key("f1");
    EXPECT_FALSE(AppState.pause);
    // Paused already (a popup of the game): the help leaves it paused.
    AppState.pause = true;
    key("f1");
    key("f1");
    EXPECT_TRUE(AppState.pause);
}

}  // namespace
