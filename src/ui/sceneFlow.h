#pragma once
// The global operations through which every scene moves to another, callable from every
// screen: they sit here, beneath the screens, rather than in the app layer that starts them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Scene.h"

class FacebookClient;

// Called by every scene when it is entered: frees every other built scene, then makes this
// one AppState.currentScene.
void setCurrentScene(pf::Scene* scene);
// To "menu" at once, without an effect.
void gotoMainScreen();
// To "levelEnd" at once.
void EndLevel();
// After 10 ms to the details page of the unchanged current level.
void Retry();
// The next level (after pack 8 level 30: pack 1 level 1), then after 10 ms its details page.
void LevelUp();
// true: pause the current scene when play runs; false: resume it when paused.
void GamePause(bool pause);
// Ends the app (after the current frame).
void exitGame();

// The second half of start-up, called once by the main menu the first time it is built.
void initData();
// Run when the start-up fetch of the remote data has ended: the special-offer trigger, then
// AppState.onInitCompleteCB (the splash fade).
void onStartupDataHandled();
// Whether the special offer is due at start for this play count: at counts N, N + 10, N + 20 ...
// with N = consts.showSpecialOfferAfterPlayNum (never when N is 10 or more).
bool specialOfferDue(int playCount);

// What initData and the lifecycle handlers call in modules above this layer. The app fills in
// the steps of the modules that exist; an empty step is skipped (an empty remote data reader
// counts as a fetch that has ended at once, so start-up still completes).
struct StartupSteps {
    std::function<void()> gameStoreInit;  // gameStore.init()
    // A new FacebookClient for the app id with no listener and the permission list.
    std::function<std::shared_ptr<FacebookClient>(const std::string& appId, const std::vector<std::string>& permissions)>
        newFacebookClient;
    // appsRemoteDataReader.Load: calls `done` once when the fetch has ended (never when `done`
    // is empty).
    std::function<void(std::function<void()> done)> loadRemoteData;
    std::function<void()> showSpecialOffers;  // specialOffers.show()
};
StartupSteps& startupSteps();

// The four bitmap fonts with their character offsets; false when one cannot be registered.
bool registerBitmapFonts();
