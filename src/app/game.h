#pragma once
// Start-up and the app-wide handlers: the splash, the back key (acted on in the next frame),
// the lifecycle events and the uncaught-error handler. The scene operations themselves are in
// ui/sceneFlow.h, where every screen can reach them.
#include "platform/Runtime.h"
#include "platform/Storage.h"
#include "platform/Touch.h"
#include "play/scoreBar.h"
#include "ui/GameScene.h"

namespace game {

// The start sequence on a ready runtime: AppState's start values, the splash, and 100 ms later
// the handlers, analytics, the save file, the sound and the main menu.
void start(pf::Runtime& rt);
// Registers the scenes of the game, keeping any scene of the same name registered before.
void registerScenes(pf::Runtime& rt);
// Start-up and every resume fetch the data server's file (the game binary; tests choose).
void useRemoteData();
// The splash fade (AppState.onInitCompleteCB); runs at most once.
void fadeSplash();

// The handlers that start-up wires (public for tests).
bool onKey(const pf::KeyEvent& e);
void onFrame();
void onSystem(pf::SystemEvent e);
bool onError(const std::string& message);
// A save that could not be written: the player hears of it once a run (true when told now).
bool onSaveFailed(const std::string& why);

// The level end page's share button: the Facebook share flow on AppState.fb, its bonus
// credited on the page's rank bar (at once, when the page has gone by the time of the answer).
void shareFromLevelEnd(GameScene& page, const ScoreBarPtr& bar, int64_t score, std::function<void()> posted);

// The automation dump: AppState, the two records and the current scene's own state.
pf::Json dump();

}  // namespace game
