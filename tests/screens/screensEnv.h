#pragma once
// A headless runtime for the level flow pages: the built resource folder (pictures at their
// registered sizes, the level files, the bitmap fonts), a temporary documents folder, fresh
// progress and account records, recording fakes for alerts, analytics and the game network,
// and a stand-in game scene that records the level it was entered with.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "levels/LevelBuilder.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/GameNetwork.h"
#include "platform/Purchases.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "screens/LevelDetailsPage.h"
#include "screens/LevelSelectPage.h"
#include "screens/levelEnd.h"
#include "screens/menu.h"
#include "screens/sizeSelectPage.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/builtGame.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace screensenv {

// The game scene's stand-in: it keeps the level record it was entered with.
class StubGame : public GameScene {
public:
    static inline int entries = 0;
    static inline std::optional<LevelRecord> level;
    void create(const pf::SceneParams& params) override {
        ++entries;
        if (const auto* rec = std::any_cast<LevelRecord>(&params)) level = *rec;
    }
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
};

// Any other page the flow may go to.
class StubPage : public GameScene {
public:
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
};

class ScreensTest : public ::testing::Test, protected support::BuiltGame {
protected:
    pf::FakePurchases* purchases = nullptr;

    void SetUp() override {
        if (!support::resourcesBuilt({"res/levels/L1.json"})) GTEST_SKIP() << "the resource folder is not built";
        startBuilt("gd_screens_");
        registerBitmapFonts();
        fakeServices();
        pf::services().setGameNetwork(std::make_unique<pf::FakeGameNetwork>());
        startupSteps() = {};
        LevelEnd::popupShowing = false;
        StubGame::entries = 0;
        StubGame::level.reset();

        registerMenu(*rt);
        registerSizeSelectPage(*rt);
        registerLevelSelectPage(*rt);
        registerLevelDetailsPage(*rt);
        registerLevelEnd(*rt);
        rt->scenes().registerScene(consts.GameScreenName, [] { return std::make_unique<StubGame>(); });
        rt->scenes().registerScene("plain", [] { return std::make_unique<StubPage>(); });
        go("plain");
    }

    void TearDown() override {
        if (!rt) return;
        stopBuilt();
        LevelEnd::popupShowing = false;
        startupSteps() = {};
    }

    std::string scene() const { return rt->scenes().currentSceneName(); }
    template <class T>
    T* page() const {
        return dynamic_cast<T*>(rt->scenes().currentScene());
    }
    // The store of the platform's fakes, initiated as start-up initiates it: purchases go
    // through gameStore to it and wait for storeAnswers.
    pf::FakePurchases& useFakeStore() {
        auto p = std::make_unique<pf::FakePurchases>();
        purchases = p.get();
        pf::services().setPurchases(std::move(p));
        gameStore.reset();
        gameStore.init();
        return *purchases;
    }
    // The store answers the last purchase asked of it ("purchased", "failed", "cancelled").
    void storeAnswers(const std::string& state) {
        ASSERT_TRUE(purchases && !purchases->purchased.empty()) << "nothing was bought";
        pf::Transaction t;
        t.state = state;
        t.productIdentifier = purchases->purchased.back().front();
        t.identifier = "t" + std::to_string(purchases->purchased.size());
        purchases->send(t);
    }
    int eventCount(const std::string& name) const {
        int n = 0;
        for (const auto& e : analytics->events) n += e.name == name;
        return n;
    }
    // Marks levels 1..n of a pack as completed.
    static void complete(int pack, int n) {
        for (int l = 1; l <= n; ++l) character.completedItems["pack" + std::to_string(pack)]["L" + std::to_string(l)] = true;
    }
};

}  // namespace screensenv
