#pragma once
// A headless runtime for the game scene: the game's asset table (pictures drawn when the build's
// resource folder has them, empty sheets otherwise), silent effects, a fresh progress record,
// "scene1" registered and a stand-in "levelEnd" that notes when the level end page is entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "levels/LevelBuilder.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/Purchases.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "play/hud.h"
#include "play/scene1.h"
#include "state/DBManager.h"
#include "support/freshSave.h"
#include "support/headlessWorld.h"
#include "support/levelRows.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"

namespace scene1env {

using support::Stain;

// A level from rows of text: a digit is a candy kind, '.' an empty cell, '#' a hole.
inline LevelRecord makeLevel(const std::vector<std::string>& rows, std::vector<Stain> stains = {}, int colorNum = 3) {
    LevelRecord l = support::levelFromRows(rows);
    l.conds = {Consts::stopConds.Steps, Consts::stopConds.Score};
    l.colorNum = colorNum;
    l.steps = 20;
    l.minScore = 10;
    l.queueSize = 6;
    l.queueSeed = 4242;
    l.packId = 1;
    l.levelIndex = 10;
    support::addStains(l, stains);
    l.stepsLimit = 20;
    l.minScoreLimit = 1000;
    for (int k = 1; k <= colorNum; ++k) l.resList.push_back({"res", k});
    return l;
}

// Shipped level n of the built resource folder, completed as the level flow completes it (its
// pack and place from n, difficulty 2, seed 7); none when the file is not there.
inline std::optional<LevelRecord> shippedLevel(int n) {
    auto file = LevelBuilder::readLevelFile((std::filesystem::path(GD_TEST_RESOURCE_DIR) / "res" / "levels").string(), n);
    if (!file) return std::nullopt;
    pf::Random rng(7);
    return LevelBuilder::completeLevel(*file, (n - 1) / 30 + 1, (n - 1) % 30 + 1, 2, 16, rng);
}

// A new header showing the level's limits, as the details page leaves it before play.
inline void headerFor(const LevelRecord& level) {
    AppState.hud = Hud::Init();
    if (level.maxTimeLimit) AppState.hud->InitTimerDuration(*level.maxTimeLimit);
    if (level.stepsLimit) AppState.hud->InitLevelSteps(*level.stepsLimit);
}

// Where the screenshots of game scene runs go: shots/ in the build folder.
inline std::filesystem::path shotsDir() {
    auto d = std::filesystem::path(GD_TEST_RESOURCE_DIR).parent_path() / "shots";
    std::filesystem::create_directories(d);
    return d;
}

// The page that follows a level, noting when it is entered.
class LevelEndProbe : public GameScene {
public:
    static inline int entered = 0;
    static inline double enteredAt = -1;
    void enter(const pf::SceneParams&) override {
        ++entered;
        enteredAt = pf::rt().now();
    }
};

class Env : public support::HeadlessWorld {
public:
    // device: a profile name of pf::DeviceProfile (the desktop by default).
    explicit Env(bool withPictures = false, int windowW = 1024, int windowH = 742,
                 const std::string& device = "desktop") {
        open("gd_scene1_");
        pf::RuntimeDef def = runtimeDef();
        pf::DeviceProfile::byName(device, def.device);
        def.windowW = windowW;
        def.windowH = windowH;
        def.softwareRenderer = withPictures;
        // Pictures and fonts come from the build's resource folder when it has them.
        const std::filesystem::path built = GD_TEST_RESOURCE_DIR;
        hasPictures = std::filesystem::exists(built / "res" / "images" / "res.png");
        if (hasPictures) def.resourceDir = built.string();
        start(def);
        AppState.puzzleTutorialViewed = true;
        AppState.isFirstTime = false;
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        registerBitmapFonts();
        music.reset();
        music.init();

        support::freshSave(saveFile());
        DBManager.attach(AppState);

        registerScene1(*rt);
        LevelEndProbe::entered = 0;
        LevelEndProbe::enteredAt = -1;
        rt->scenes().registerScene(consts.levelEndScreenName, [] { return std::make_unique<LevelEndProbe>(); });
    }
    ~Env() {
        AppState.hud.reset();
        rt->scenes().removeAll();
    }

    Scene1* play(const LevelRecord& level) {
        go(consts.GameScreenName, level);
        return dynamic_cast<Scene1*>(rt->scenes().getScene(consts.GameScreenName));
    }

    // Steps the clock in 1 ms frames, so that chained delays land on the millisecond.
    void fine(double ms) {
        for (double t = 0; t < ms - 1e-9; t += 1) rt->step(1);
    }

    // Touches in content coordinates.
    void tap(pf::Vec2 p) {
        HeadlessWorld::tap(p.x, p.y);
        rt->step(0);
    }
    void swipe(pf::Vec2 a, pf::Vec2 b) {
        rt->injectTouch(pf::TouchPhase::Began, a.x, a.y);
        rt->injectTouch(pf::TouchPhase::Ended, b.x, b.y);
        rt->step(0);
    }

    bool hasPictures = false;
};

// The game scene with the boosters' header and the store initiated as start-up initiates it, on
// the platform's fakes, so that a booster can be bought and the purchase answered.
class BoosterTest : public ::testing::Test {
protected:
    Env env;
    pf::FakePurchases* store = nullptr;
    pf::FakeAnalytics* analytics = nullptr;
    Scene1* s = nullptr;

    void SetUp() override {
        pf::services().reset();
        auto p = std::make_unique<pf::FakePurchases>();
        store = p.get();
        pf::services().setPurchases(std::move(p));
        auto a = std::make_unique<pf::FakeAnalytics>();
        analytics = a.get();
        pf::services().setAnalytics(std::move(a));
        pf::services().setAlerts(std::make_unique<pf::FakeAlerts>());
        consts.isSimulator = false;
        gameStore.reset();
        DBManager.loadGame();
        gameStore.init();
        AppState.hud = Hud::Init();
    }
    void TearDown() override {
        AppState.storeInitiated = false;
        gameStore.reset();
        pf::services().reset();
    }

    // The candies of the popup that offers one more candy, in their order on it.
    std::vector<pf::DisplayPtr> popupCandies() const {
        std::vector<pf::DisplayPtr> out;
        if (!s->addBallPopupGrp) return out;
        for (const auto& c : s->addBallPopupGrp->children())
            if (c->name.rfind("candy", 0) == 0) out.push_back(c);
        return out;
    }
};

}  // namespace scene1env
