#pragma once
// A headless runtime on the built resource folder (pictures at their registered sizes, the
// sounds, the fonts) for the shop and the special offers: a temporary documents folder with a
// fresh save file, fresh records, a fresh product table, and recording fakes for the purchase
// service, alerts and analytics. Scenes "plain" and "scene1" are stand-ins to open the shop over.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "economy/gameStoreView.h"
#include "economy/specialOffers.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Purchases.h"
#include "platform/Services.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/builtGame.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"

namespace storeenv {

class Page : public GameScene {
public:
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
    void overlayBegan(const std::string&) override { overlayShowing = true; }
    void overlayEnded(const std::string&) override { overlayShowing = false; }
};

class StoreTest : public ::testing::Test, protected support::BuiltGame {
protected:
    pf::FakePurchases* store = nullptr;

    void SetUp() override {
        if (!support::resourcesBuilt()) GTEST_SKIP() << "the resource folder is not built";
        startBuilt("gd_store_");
        fakeServices();
        auto p = std::make_unique<pf::FakePurchases>();
        store = p.get();
        pf::services().setPurchases(std::move(p));
        consts.isAmazon = consts.isSimulator = false;
        gameStore.reset();
        specialOffers.reset();

        registerGameStoreView(*rt);
        for (const char* name : {"plain", "scene1"})
            rt->scenes().registerScene(name, [] { return std::make_unique<Page>(); });
        go("plain");
    }

    void TearDown() override {
        if (!rt) return;
        specialOffers.reset();
        stopBuilt();
    }

    // The store as start-up leaves it: initialised with the (fake) service.
    void initStore() {
        gameStore.init();
        ASSERT_TRUE(AppState.storeInitiated);
    }
    // A transaction of the given state for a product key, as the service sends it.
    void answer(const std::string& key, const std::string& state = "purchased") {
        pf::Transaction t;
        t.state = state;
        t.productIdentifier = gameStore.storeId(key);
        t.identifier = "t" + std::to_string(++m_transactions);
        ASSERT_TRUE(store->send(t));
    }
    // The store ids the service was asked to sell, in order.
    std::vector<std::string> bought() const {
        std::vector<std::string> ids;
        for (const auto& call : store->purchased)
            for (const auto& id : call) ids.push_back(id);
        return ids;
    }
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& e : analytics->events) names.push_back(e.name);
        return names;
    }

private:
    int m_transactions = 0;
};

}  // namespace storeenv
