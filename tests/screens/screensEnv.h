#pragma once
// A headless runtime for the level flow pages: the built resource folder (pictures at their
// registered sizes, the level files, the bitmap fonts), a temporary documents folder, fresh
// progress and account records, recording fakes for alerts, analytics and the game network,
// and a stand-in game scene that records the level it was entered with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "levels/LevelBuilder.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/GameNetwork.h"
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

class ScreensTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    pf::FakeAlerts* alerts = nullptr;
    pf::FakeAnalytics* analytics = nullptr;

    void SetUp() override {
        const std::filesystem::path res = GD_TEST_RESOURCE_DIR;
        if (!std::filesystem::exists(res / "assets.json") || !std::filesystem::exists(res / "res/levels/L1.json"))
            GTEST_SKIP() << "the resource folder is not built";
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("gd_screens_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir / "docs");

        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = res.string();
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);

        AppState = AppStateRecord();
        AppState.screenW = rt->metrics().screenW;
        AppState.screenH = rt->metrics().screenH;
        AppState.sceneX = rt->metrics().sceneX;
        AppState.sceneY = rt->metrics().sceneY;
        AppState.maxContentX = pf::kContentWidth - rt->metrics().sceneX;
        AppState.maxContentY = pf::kContentHeight - rt->metrics().sceneY;
        AppState.appStart = false;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.loadTable(rt->resourcePath("assets.json"));
        registerBitmapFonts();
        music.reset();
        music.init();

        DBManager.detach();
        DBManager.settings() = SavedSettings{};
        DBManager.setFilePath((dir / "docs" / "glimmerdewDB.json").string());
        character = ProgressRecord{};
        user = AccountRecord{};

        pf::services().reset();
        auto a = std::make_unique<pf::FakeAlerts>();
        alerts = a.get();
        pf::services().setAlerts(std::move(a));
        auto an = std::make_unique<pf::FakeAnalytics>();
        analytics = an.get();
        pf::services().setAnalytics(std::move(an));
        pf::services().setGameNetwork(std::make_unique<pf::FakeGameNetwork>());
        startupSteps() = {};
        lifeRefillPurchase() = {};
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
        rt->scenes().removeAll();
        AppState.hud.reset();
        music.reset();
        AppState = AppStateRecord();
        character = ProgressRecord{};
        user = AccountRecord{};
        lifeRefillPurchase() = {};
        LevelEnd::popupShowing = false;
        startupSteps() = {};
        pf::services().reset();
        DBManager.setFilePath("");
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void go(const std::string& name, pf::SceneParams params = {}) {
        pf::GotoOptions o;
        o.params = std::move(params);
        rt->scenes().gotoScene(name, o);
    }
    std::string scene() const { return rt->scenes().currentSceneName(); }
    template <class T>
    T* page() const {
        return dynamic_cast<T*>(rt->scenes().currentScene());
    }
    void tap(float x, float y) {
        rt->injectTouch(pf::TouchPhase::Began, x, y);
        rt->injectTouch(pf::TouchPhase::Ended, x, y);
    }
    void tapCentre(const pf::DisplayObject& o) {
        const pf::Bounds b = o.contentBounds();
        tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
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
