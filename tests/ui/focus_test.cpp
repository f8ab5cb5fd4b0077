#include "ui/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/GameScene.h"
#include "ui/testEnv.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace {

// A page that takes the arrows, as the board does, and notes every key it is asked about.
class ArrowPage : public GameScene {
public:
    std::vector<std::string>* asked = nullptr;
    bool onKeyboard(const pf::KeyEvent& e) override {
        if (asked && e.phase == pf::KeyPhase::Down) asked->push_back(e.keyName);
        return e.keyName == "up" || e.keyName == "down";
    }
};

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
    void key(const std::string& name) {
        env.rt->injectKey(name, pf::KeyPhase::Down);
        env.rt->injectKey(name, pf::KeyPhase::Up);
    }
    testenv::Env env;
    std::vector<std::string> asked;
};

TEST_F(KeyRouting, ThePageHearsItsKeysButNeverBack) {
    std::vector<std::string> passedOn;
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
    key("enter");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(ui::focusHeld()) << "the box closed by OK lets the keyboard go";
    key("up");
    EXPECT_EQ(asked, (std::vector<std::string>{"up"}));
}

TEST_F(KeyRouting, AHeldLayerKeepsThePageDeafUntilItIsRemoved) {
    auto popup = pf::newGroup(&env.rt->stage());
    ui::holdFocus(popup);
    key("down");
    EXPECT_TRUE(asked.empty());
    popup->removeSelf();
    key("down");
    EXPECT_EQ(asked, (std::vector<std::string>{"down"}));
}

}  // namespace
