#pragma once
// The menu's side pages on the headless runtime of the level flow pages, with a recording fake
// for the links that leave the game.
#include <memory>
#include <string>
#include <vector>

#include "core/i10l.h"
#include "platform/Links.h"
#include "screens/about.h"
#include "screens/feedbackPage.h"
#include "screens/moreGamesPage.h"
#include "screens/screensEnv.h"
#include "screens/settingsPage.h"

namespace sidepagesenv {

class SidePagesTest : public screensenv::ScreensTest {
protected:
    pf::FakeLinks* links = nullptr;

    void SetUp() override {
        screensenv::ScreensTest::SetUp();
        if (IsSkipped()) return;
        auto l = std::make_unique<pf::FakeLinks>();
        links = l.get();
        pf::services().setLinks(std::move(l));
        registerSettingsPage(*rt);
        registerAbout(*rt);
        registerFeedbackPage(*rt);
        registerMoreGamesPage(*rt);
    }

    template <class T>
    T* open(const std::string& name) {
        go(name);
        return page<T>();
    }
    // Channels sounding the button click.
    int clicks() const {
        return channelsWhere([](int, const std::filesystem::path& p) { return p.filename() == "select2.mp3"; });
    }
    // A swipe by dx from (x, y), lifted where it ends.
    void swipe(float x, float y, float dx) {
        rt->injectTouch(pf::TouchPhase::Began, x, y);
        rt->injectTouch(pf::TouchPhase::Moved, x + dx / 2, y);
        rt->injectTouch(pf::TouchPhase::Ended, x + dx, y);
    }
};

// Counts how often a scene is built, in place of a real page.
class CountingPage : public GameScene {
public:
    static inline std::map<std::string, int> builds;
    void create(const pf::SceneParams&) override { ++builds[name()]; }
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
};

}  // namespace sidepagesenv
