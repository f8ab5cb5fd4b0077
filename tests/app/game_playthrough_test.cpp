// The whole game from start, on the built resources with an empty data folder: menu, pack 1,
// level 1 won by a greedy driver, the level end page with its record and coins, Next, level 2
// lost on purpose, and a relaunch that finds the progress, coins and lives as saved (with the
// lives regrown for the time away). Screenshots of every page go to <build>/screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/game.h"
#include "app/launchedGame.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "play/scene1.h"
#include "screens/LevelDetailsPage.h"
#include "screens/LevelSelectPage.h"
#include "screens/levelEnd.h"
#include "screens/menu.h"
#include "screens/sizeSelectPage.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/sceneFlow.h"

namespace {

namespace fs = std::filesystem;

// Wall clock value of the first launch. The relaunch adds the saved timeToLife to it, so the
// regrowth of a life never depends on real time passing.
constexpr int64_t kStartClock = 1700000000;

// One game runs at a time, held by rt and audio. A test may call quit and launch again as often as
// it likes: the data folder is emptied in SetUp and not in launch, so a later launch reads what
// the earlier one saved.
class Playthrough : public ::testing::Test {
protected:
    // dir is deleted at the end of the test, while shots stays in the build folder to be looked
    // at.
    fs::path dir, shots;
    std::unique_ptr<pf::Runtime> rt;
    // Each run has its own sound, made before start so that start makes none bound to it.
    std::unique_ptr<pf::Audio> audio;
    // Not reset by launch, so the numbering of the pictures runs on across a relaunch.
    int shot = 0;

    void SetUp() override {
        const fs::path res = GD_TEST_RESOURCE_DIR;
        // The skip leaves SetUp before launch, but gtest still calls TearDown, which therefore has
        // to cope with a null rt.
        if (!fs::exists(res / "res" / "levels" / "L1.json") || !fs::exists(res / "assets.json"))
            GTEST_SKIP() << "the resource folder is not built";
        // The process id keeps test processes running side by side out of each other's save files;
        // whatever an earlier process with the same id left there is removed first.
        dir = fs::temp_directory_path() / ("gd_playthrough_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "docs");
        shots = res.parent_path() / "screenshots" / "playthrough";
        fs::create_directories(shots);
        // Set before launch, so that the game runs under the chosen clock from its first step.
        pf::setWallClockOverride(kStartClock);
        launch();
    }
    void TearDown() override {
        // The game is still running here after a normal run and after a failed ASSERT, which
        // leaves the test body early.
        if (rt) quit();
        startupSteps() = {};
        pf::setWallClockOverride(std::nullopt);
        // With an error code, remove_all reports a failed delete here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The runtime comes first because the sound is built on it, and both must stand before the
    // game starts. The save file path is the same for every launch of a test.
    void launch() {
        pf::RuntimeDef def;
        def.headless = true;
        def.softwareRenderer = true;
        def.resourceDir = GD_TEST_RESOURCE_DIR;
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        launched::startGame(*rt, (dir / "docs" / "glimmerdewDB.json").string());
        rt->advance(150);
    }
    // Reverse order of launch: ending the game still needs the runtime, and the sound refers to
    // the runtime, so rt goes last.
    void quit() {
        launched::endGame(*rt);
        audio.reset();
        rt.reset();
    }

    std::string scene() const { return rt->scenes().currentSceneName(); }
    pf::Json sceneState() const { return game::dump()["sceneState"]; }
    // Both phases are sent without a frame between them. Callers advance the runtime themselves
    // when the effect needs time.
    void tap(float x, float y) {
        rt->injectTouch(pf::TouchPhase::Began, x, y);
        rt->injectTouch(pf::TouchPhase::Ended, x, y);
    }
    // Six moves, each after a 16 ms frame, cover a sixth of the way at a time. At i = 6 k is 1, so
    // the last move already lies on b when the release comes.
    void drag(pf::Vec2 a, pf::Vec2 b) {
        rt->injectTouch(pf::TouchPhase::Began, a.x, a.y);
        for (int i = 1; i <= 6; ++i) {
            rt->advance(16);
            const float k = float(i) / 6;
            rt->injectTouch(pf::TouchPhase::Moved, a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k);
        }
        rt->injectTouch(pf::TouchPhase::Ended, b.x, b.y);
    }
    void screenshot(const std::string& name) {
        ++shot;
        // Pads to two digits so that a listing by name follows the order of the run: the first
        // picture is "01_menu.png".
        const std::string prefix = (shot < 10 ? "0" : "") + std::to_string(shot) + "_";
        EXPECT_TRUE(rt->screenshot((shots / (prefix + name + ".png")).string())) << name;
    }
    // Waits up to `ms` for a scene, in frames.
    bool waitFor(const std::string& name, double ms) {
        // The name is checked before each 50 ms step and once more after the last. With ms = 200
        // that is at 0, 50, 100 and 150 in the loop, then at 200 on return.
        for (double t = 0; t < ms; t += 50) {
            if (scene() == name) return true;
            rt->advance(50);
        }
        return scene() == name;
    }

    // Presses the tutorial's skip once it shows; true when the overlay has gone.
    bool skipTutorial() {
        // Polls for up to 200 x 50 ms, ten seconds of game time, because the overlay may be absent
        // or may not offer its skip yet.
        for (int i = 0; i < 200; ++i) {
            const pf::Json t = game::dump()["overlayState"];
            if (t.is_object() && t.contains("skip")) {
                tap(t["skip"]["x"].get<float>(), t["skip"]["y"].get<float>());
                rt->advance(700);
                return rt->scenes().overlay() == nullptr;
            }
            rt->advance(50);
        }
        return false;
    }

    // The next move of a greedy player: the swap or placement that clears most stains, then
    // scores most, judged on a copy of the rules without the hidden refill.
    struct Move {
        // False means a placement; then only a counts, and b repeats it.
        bool swap = false;
        CellPos a, b;
    };
    // Tries every candidate on its own copy of the board, so the live model is never touched. The
    // fixed seed makes the choice repeatable. The result is empty when the rules accept no
    // candidate.
    static std::optional<Move> chooseMove(const BoardModel& model) {
        std::optional<Move> best;
        long bestValue = -1;
        pf::Random rng(7);
        // An empty report is a move the rules refused, and it is passed over.
        auto judge = [&](const std::optional<MoveReport>& r, const BoardModel& after, Move m) {
            if (!r) return;
            // A win outweighs the rest, a stain counts as much as 1000 points, and a placement
            // gets 1 extra to beat an otherwise equal swap. Clearing 2 stains for 90 points gives
            // 2090 as a swap and 2091 as a placement.
            const long value = (r->won ? 1000000L : 0) + long(model.stainsLeft() - after.stainsLeft()) * 1000 +
                               long(after.score() - model.score()) + (m.swap ? 0 : 1);
            // Strictly greater, so the first of equal moves is kept. Starting from -1 lets a move
            // worth 0 be chosen when nothing better exists.
            if (value > bestValue) {
                bestValue = value;
                best = m;
            }
        };
        for (int c = 1; c <= model.cols(); ++c) {
            for (int r = 1; r <= model.rows(); ++r) {
                const CellPos p{c, r};
                if (!model.isPoint(p)) continue;
                if (model.kindAt(p) == 0) {
                    BoardModel copy = model;
                    // judge takes the copy by reference and its body runs after playPlacement has
                    // returned, so it compares the board after the move with the untouched model.
                    judge(copy.playPlacement(p, rng, false), copy, {false, p, p});
                    continue;
                }
                // Looking only at the next column and the next row is enough for two filled cells,
                // as the pair was already met from the other side otherwise. Positions past the
                // last column or row are left for judgeSwap to turn down.
                for (CellPos q : {CellPos{c + 1, r}, CellPos{c, r + 1}}) {
                    if (model.judgeSwap(p, q) != SwapVerdict::Swap) continue;
                    BoardModel copy = model;
                    judge(copy.playSwap(p, q), copy, {true, p, q});
                }
            }
        }
        return best;
    }
    // Plays moves until the level ends; false when no move is left to make.
    bool playToEnd(int maxMoves) {
        // Running out of maxMoves or leaving the game scene also returns true, so callers must
        // still check which scene they ended on.
        for (int n = 0; n < maxMoves && scene() == consts.GameScreenName; ++n) {
            auto* game = AppState.currentScene.as<Scene1>();
            if (!game || !game->model) return false;
            // Waits at most 100 x 50 ms for the previous move to play out, as the choice has to be
            // made on a settled board.
            for (int wait = 0; wait < 100 && game->actionRunning; ++wait) rt->advance(50);
            if (game->levelEnded()) return true;
            auto move = chooseMove(*game->model);
            if (!move) return false;
            const pf::Vec2 a = game->geo.cellCentre(move->a.col, move->a.row);
            if (move->swap) drag(a, game->geo.cellCentre(move->b.col, move->b.row));
            else tap(a.x, a.y);
            // Gives the move time to start, so that the next round finds actionRunning set if the
            // board is busy.
            rt->advance(100);
            if (n == 0) screenshot("game_first_move");
        }
        return true;
    }
};

// A single long test, because every stage builds on the saved state and the page left by the one
// before. ASSERT guards the steps without which the rest could not go on.
TEST_F(Playthrough, FromTheMenuThroughTwoLevelsAndBackAfterARelaunch) {
    ASSERT_EQ(scene(), consts.MenuScreenName);
    rt->advance(1500);
    screenshot("menu");

    const pf::Json menu = sceneState();
    tap(menu["title"]["x"].get<float>(), menu["title"]["y"].get<float>());
    ASSERT_TRUE(waitFor(consts.sizeSelectScreenName, 500));
    rt->advance(1500);
    screenshot("packs");
    const pf::Json packs = sceneState();
    ASSERT_FALSE(packs["busy"].get<bool>());
    tap(packs["packs"][0]["x"].get<float>(), packs["packs"][0]["y"].get<float>());
    // No wait here: the tap itself must change the scene, before any further frame.
    ASSERT_EQ(scene(), consts.LevelSelectScreenName);

    rt->advance(300);
    screenshot("levels");
    const pf::Json levels = sceneState()["levels"];
    ASSERT_EQ(levels.size(), 30u);
    tap(levels[0]["x"].get<float>(), levels[0]["y"].get<float>());
    ASSERT_TRUE(waitFor(consts.LevelDetailsPage, 200));
    rt->advance(900);
    screenshot("details_level1");
    const pf::Json details = sceneState();
    tap(details["panel"]["x"].get<float>(), details["panel"]["y"].get<float>());
    ASSERT_TRUE(waitFor(consts.GameScreenName, 600));
    // The first play opens with the tutorial; this run skips it.
    ASSERT_TRUE(skipTutorial());
    EXPECT_TRUE(AppState.puzzleTutorialViewed);
    rt->advance(1500);
    screenshot("game_level1");

    ASSERT_TRUE(playToEnd(40));
    ASSERT_TRUE(waitFor(consts.levelEndScreenName, 15000)) << "level 1 did not end";
    rt->advance(1800);
    screenshot("level_end_record");
    pf::Json end = sceneState();
    ASSERT_TRUE(end["won"].get<bool>()) << end.dump();
    EXPECT_TRUE(end["newRecord"].get<bool>());
    const int64_t score = end["score"].get<int64_t>();
    // The data folder started empty, so there is no earlier record to subtract and the whole score
    // is gained.
    EXPECT_EQ(end["gain"].get<int64_t>(), score);
    rt->advance(3000);
    screenshot("level_end_buttons");
    end = sceneState();
    EXPECT_EQ(character.totalxp, score);
    EXPECT_EQ(end["rankBarCoins"].get<std::string>(), std::to_string(score));
    EXPECT_TRUE(character.IsCompletedItem(1, 1));
    ASSERT_TRUE(end["next"].is_object());
    tap(end["next"]["x"].get<float>(), end["next"]["y"].get<float>());
    ASSERT_TRUE(waitFor(consts.LevelDetailsPage, 1000));
    EXPECT_EQ(character.GetGame(), 2);
    rt->advance(900);
    screenshot("details_level2");

    tap(sceneState()["panel"]["x"].get<float>(), sceneState()["panel"]["y"].get<float>());
    ASSERT_TRUE(waitFor(consts.GameScreenName, 600));
    rt->advance(1500);
    // One move, then the cap ends the call with the level still open, as the scene check below
    // confirms. The back key is what ends the level as a loss.
    ASSERT_TRUE(playToEnd(1));
    rt->advance(2500);
    ASSERT_EQ(scene(), consts.GameScreenName);
    rt->injectKey("back", pf::KeyPhase::Up);
    ASSERT_TRUE(waitFor(consts.levelEndScreenName, 5000));
    rt->advance(1500);
    screenshot("level_end_failed");
    end = sceneState();
    EXPECT_FALSE(end["won"].get<bool>());
    EXPECT_EQ(end["title"], "levelEndFail");
    EXPECT_TRUE(end["lifeTaken"].get<bool>());
    EXPECT_EQ(character.lives, 7);
    EXPECT_TRUE(end["again"].is_object());

    // Read while the first game is still up, since the relaunch loads the character anew.
    const int savedTimeToLife = character.timeToLife;
    quit();
    // Away for one regrowth and a little more: the eighth life is back.
    pf::setWallClockOverride(kStartClock + savedTimeToLife + 60);
    launch();
    ASSERT_EQ(scene(), consts.MenuScreenName);
    EXPECT_TRUE(character.IsCompletedItem(1, 1));
    EXPECT_FALSE(character.IsCompletedItem(2, 1));
    EXPECT_EQ(character.totalxp, score);
    EXPECT_EQ(character.lives, 8);
    rt->advance(1500);
    screenshot("menu_after_relaunch");
}

}  // namespace
