/*
 * Moves the game between scenes and runs the second half of start-up. Scene changes go through
 * gotoScene, at once or from a short timer, and without a current runtime no change happens.
 * GamePause acts on the scene that setCurrentScene stored in AppState. initData runs the steps
 * held by startupSteps, so these must be filled in before it is called; the end of the remote data
 * fetch leads to onStartupDataHandled.
 */
#include "ui/sceneFlow.h"

#include "app/AppState.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/BitmapText.h"
#include "platform/Links.h"
#include "platform/Runtime.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"

namespace {

constexpr double kSceneChangeDelayMs = 10;

void gotoScene(const std::string& name) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->scenes().gotoScene(name);
}

void gotoSceneLater(const std::string& name) {
    // The name is captured by value because the timer fires after the caller has returned.
    if (pf::Runtime* rt = pf::Runtime::current())
        rt->timers().performWithDelay(kSceneChangeDelayMs, [name] { gotoScene(name); });
}

}  // namespace

StartupSteps& startupSteps() {
    static StartupSteps steps;
    return steps;
}

void setCurrentScene(pf::Scene* scene) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->scenes().removeAllExceptCurrent();
    AppState.currentScene.set(scene);
}

void gotoMainScreen() {
    gotoScene(consts.MenuScreenName);
}

void EndLevel() {
    gotoScene(consts.levelEndScreenName);
}

void Retry() {
    gotoSceneLater(consts.LevelDetailsPage);
}

void LevelUp() {
    int level = character.GetGame() + 1;
    int pack = character.GetPack();
    // With 30 levels in a pack and 8 packs, level 30 of pack 8 gives level 31, which becomes pack
    // 9 level 1, and the next check turns pack 9 into pack 1.
    if (level > consts.levelNumInPack) {
        pack += 1;
        level = 1;
    }
    if (pack > consts.packNum) pack = 1;
    character.SetPack(pack);
    character.SetGame(level);
    gotoSceneLater(consts.LevelDetailsPage);
}

void GamePause(bool pause) {
    GameScene* scene = AppState.currentScene.as<GameScene>();
    // A current scene that is not a GameScene, or has no pause, leaves AppState.pause as it was;
    // the key help reads that flag afterwards to learn whether the pause took hold.
    if (!scene || !scene->hasPause()) return;
    if (pause && !AppState.pause) scene->Pause();
    else if (!pause && AppState.pause) scene->Resume();
}

void exitGame() {
    // Ending the app from the menu is an exit like closing the window: quitting sends the exit
    // event once, so the game saves the choices made since the last save (difficulty, numbers on
    // candies) and the life lost since.
    pf::exitApp(0);
}

bool specialOfferDue(int playCount) {
    const int n = consts.showSpecialOfferAfterPlayNum;
    return playCount >= n && playCount % 10 == n;
}

void onStartupDataHandled() {
    if (specialOfferDue(user.playCount) && startupSteps().showSpecialOffers) startupSteps().showSpecialOffers();
    if (AppState.onInitCompleteCB) {
        // The copy lets the callback clear or replace AppState.onInitCompleteCB while it runs.
        auto cb = AppState.onInitCompleteCB;
        cb();
    }
}

bool registerBitmapFonts() {
    struct FontFile {
        const char* id;
        const char* metrics;
        float spaceWidth;
    };
    static constexpr FontFile kFonts[] = {
        {"FONT1", "SmokyGlass_Big_Red.json", 25},
        {"FONT2", "SmokyGlass_Big_Gold.json", 25},
        {"FONT3", "SmokyGlass_Medium_Red.json", 20},
        {"FONT4", "SmokyGlass_Medium_Gold.json", 20},
    };
    static constexpr std::pair<char, float> kOffsets[] = {{':', 0}, {',', 14}, {'.', 8}, {'\'', -4}, {'-', 9}};
    bool ok = true;
    for (const auto& f : kFonts) {
        if (!pf::registerBitmapFont(f.id, f.metrics, f.spaceWidth)) {
            // A font that fails loses its offsets too, but the remaining fonts are still
            // registered.
            ok = false;
            continue;
        }
        for (const auto& [c, dy] : kOffsets) pf::setBitmapFontCharOffset(f.id, c, dy);
    }
    return ok;
}

void initData() {
    StartupSteps& steps = startupSteps();
    if (steps.gameStoreInit) steps.gameStoreInit();
    user.SilentLogin();
    if (steps.newFacebookClient)
        AppState.fb = steps.newFacebookClient(consts.FBGameId, {"basic_info", "publish_stream", "user_likes"});
    if (steps.loadRemoteData) steps.loadRemoteData([] { onStartupDataHandled(); });
    else onStartupDataHandled();
    registerBitmapFonts();
    if (pf::Runtime* rt = pf::Runtime::current())
        rt->timers().performWithDelay(kSceneChangeDelayMs, [] { music.playMenuBackground(); });
}
