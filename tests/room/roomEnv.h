#pragma once
// A headless runtime for the room: the built resource folder (pictures at their registered
// sizes, bitmap fonts), a temporary documents folder with a fresh save, and stand-ins for the
// pages the room leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "economy/gameStoreView.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Purchases.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "room/roomPage.h"
#include "room/roomTutorial.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/builtGame.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace roomenv {

class StubPage : public GameScene {
public:
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
};

class RoomTest : public ::testing::Test, protected support::BuiltGame {
protected:
    // Borrowed: pf::services() owns the fake, so this is null until SetUp hands it over and must
    // not be used once TearDown resets the services.
    pf::FakePurchases* store = nullptr;

    void SetUp() override {
        if (!support::resourcesBuilt()) GTEST_SKIP() << "the resource folder is not built";
        startBuilt("gd_room_");
        registerBitmapFonts();
        DBManager.attach(AppState, &AppState.debug);
        DBManager.loadGame();
        fakeServices();
        auto p = std::make_unique<pf::FakePurchases>();
        store = p.get();
        pf::services().setPurchases(std::move(p));
        gameStore.reset();
        pf::random().setSeed(7);

        registerRoomPage(*rt);
        registerGameStoreView(*rt);
        for (const std::string& name : {consts.MenuScreenName, consts.sizeSelectScreenName, std::string("plain")})
            rt->scenes().registerScene(name, [] { return std::make_unique<StubPage>(); });
        go("plain");
    }

    void TearDown() override { stopBuilt(); }

    // The room without its tutorial, curtains open and shelf out (unless told otherwise).
    RoomPage* openRoom(bool shelfOut = true) {
        AppState.roomTutorialViewed = true;
        go(consts.roomPageScreenName);
        RoomPage* r = room();
        if (r && shelfOut) {
            // The shelf needs about 900 ms to come out, so a full second leaves it in place before
            // a card is tapped.
            r->onBookmark();
            rt->advance(1000);
        }
        return r;
    }
    RoomPage* room() const { return dynamic_cast<RoomPage*>(rt->scenes().getScene(consts.roomPageScreenName)); }
    std::string scene() const { return rt->scenes().currentSceneName(); }

    static void place(const std::string& name, float x, float y, float scale = 0.8f) {
        ToyRecord r;
        r.x = double(x);
        r.y = double(y);
        r.scale = double(scale);
        r.name = name;
        character.addToy(r);
    }
    void drag(pf::Vec2 from, pf::Vec2 to, int steps = 6, int64_t id = 0) {
        rt->injectTouch(pf::TouchPhase::Began, from.x, from.y, id);
        for (int i = 1; i <= steps; ++i) {
            rt->advance(16);
            const float k = float(i) / float(steps);
            rt->injectTouch(pf::TouchPhase::Moved, from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k, id);
        }
        rt->injectTouch(pf::TouchPhase::Ended, to.x, to.y, id);
    }
    // Buys from the card of `key` by its button and waits until the toy has landed.
    RoomToyPtr buyAndLand(RoomPage* r, const std::string& key) {
        ToyCard* c = r->card(key);
        if (!c) return nullptr;
        tapCentre(*c->getItButton);
        for (int i = 0; i < 300 && r->busy; ++i) rt->advance(16);
        return r->toys.empty() ? nullptr : r->toys.back();
    }
};

}  // namespace roomenv
