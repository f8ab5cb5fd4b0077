#pragma once
// A headless runtime for the game scene: the game's asset table (pictures drawn when the build's
// resource folder has them, empty sheets otherwise), silent effects, a fresh progress record,
// "scene1" registered and a stand-in "levelEnd" that notes when the level end page is entered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "play/scene1.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"

namespace scene1env {

// A level from rows of text: a digit is a candy kind, '.' an empty cell, '#' a hole.
struct Stain {
    int col, row, taintId;
};

inline LevelRecord makeLevel(const std::vector<std::string>& rows, std::vector<Stain> stains = {}, int colorNum = 3) {
    LevelRecord l;
    const int nr = int(rows.size()), nc = int(rows[0].size());
    l.size = {nc, nr};
    l.conds = {Consts::stopConds.Steps, Consts::stopConds.Score};
    l.colorNum = colorNum;
    l.steps = 20;
    l.minScore = 10;
    l.queueSize = 6;
    l.queueSeed = 4242;
    l.packId = 1;
    l.levelIndex = 10;
    for (int c = 1; c <= nc; ++c) {
        std::vector<LevelCell> col;
        for (int r = 1; r <= nr; ++r) {
            const char ch = rows[size_t(r - 1)][size_t(c - 1)];
            LevelCell cell;
            cell.col = c;
            cell.row = r;
            cell.index = (r - 1) * nc + c;
            cell.type = ch == '#' ? Consts::cellType.Block : Consts::cellType.Point;
            cell.id = ch >= '1' && ch <= '9' ? ch - '0' : 0;
            col.push_back(cell);
        }
        l.grid.push_back(col);
    }
    for (const Stain& s : stains) l.grid[size_t(s.col - 1)][size_t(s.row - 1)].taintId = s.taintId;
    l.stepsLimit = 20;
    l.minScoreLimit = 1000;
    for (int k = 1; k <= colorNum; ++k) l.resList.push_back({"res", k});
    return l;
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

class Env {
public:
    explicit Env(bool withPictures = false, int windowW = 1024, int windowH = 742) {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("gd_scene1_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir / "docs");
        std::filesystem::create_directories(dir / "res");
        pf::RuntimeDef def;
        def.headless = true;
        def.windowW = windowW;
        def.windowH = windowH;
        def.softwareRenderer = withPictures;
        // Pictures and fonts come from the build's resource folder when it has them.
        const std::filesystem::path built = GD_TEST_RESOURCE_DIR;
        hasPictures = std::filesystem::exists(built / "res" / "images" / "res.png");
        def.resourceDir = hasPictures ? built.string() : (dir / "res").string();
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);

        AppState = AppStateRecord();
        const pf::ScreenMetrics& m = rt->metrics();
        AppState.screenW = m.screenW;
        AppState.screenH = m.screenH;
        AppState.sceneX = m.sceneX;
        AppState.sceneY = m.sceneY;
        AppState.maxContentX = pf::kContentWidth - m.sceneX;
        AppState.maxContentY = pf::kContentHeight - m.sceneY;
        AppState.puzzleTutorialViewed = true;
        AppState.isFirstTime = false;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        registerBitmapFonts();
        music.reset();
        music.init();

        DBManager.detach();
        DBManager.settings() = SavedSettings{};
        DBManager.attach(AppState);
        DBManager.setFilePath((dir / "docs" / "glimmerdewDB.json").string());
        character = ProgressRecord{};
        user = AccountRecord{};

        registerScene1(*rt);
        LevelEndProbe::entered = 0;
        LevelEndProbe::enteredAt = -1;
        rt->scenes().registerScene(consts.levelEndScreenName, [] { return std::make_unique<LevelEndProbe>(); });
    }
    ~Env() {
        AppState.hud.reset();
        music.reset();
        rt->scenes().removeAll();
        DBManager.detach();
        AppState = AppStateRecord();
        character = ProgressRecord{};
        user = AccountRecord{};
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    Scene1* play(const LevelRecord& level) {
        pf::GotoOptions o;
        o.params = level;
        rt->scenes().gotoScene(consts.GameScreenName, o);
        return dynamic_cast<Scene1*>(rt->scenes().getScene(consts.GameScreenName));
    }

    // Steps the clock in 1 ms frames, so that chained delays land on the millisecond.
    void fine(double ms) {
        for (double t = 0; t < ms - 1e-9; t += 1) rt->step(1);
    }

    // Touches in content coordinates.
    void tap(pf::Vec2 p) {
        rt->injectTouch(pf::TouchPhase::Began, p.x, p.y);
        rt->injectTouch(pf::TouchPhase::Ended, p.x, p.y);
        rt->step(0);
    }
    void swipe(pf::Vec2 a, pf::Vec2 b) {
        rt->injectTouch(pf::TouchPhase::Began, a.x, a.y);
        rt->injectTouch(pf::TouchPhase::Ended, b.x, b.y);
        rt->step(0);
    }

    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    bool hasPictures = false;
};

}  // namespace scene1env
