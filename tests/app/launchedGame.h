#pragma once
// The whole game started on a runtime as main starts it, on the platform's fakes (alerts,
// analytics, the game network), saving into a file of the test's own; and ended as a quit ends
// it, with nothing of it left in the globals for the next launch or test.
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/game.h"
#include "core/assetLoader.h"
#include "core/music.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/GameNetwork.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "state/DBManager.h"
#include "ui/sceneFlow.h"

namespace launched {

inline void startGame(pf::Runtime& rt, const std::string& saveFile) {
    pf::services().reset();
    pf::services().setAlerts(std::make_unique<pf::FakeAlerts>());
    pf::services().setAnalytics(std::make_unique<pf::FakeAnalytics>());
    pf::services().setGameNetwork(std::make_unique<pf::FakeGameNetwork>());
    startupSteps() = {};
    assetLoader.loadTable(rt.resourcePath("assets.json"));
    DBManager.setFilePath(saveFile);
    game::start(rt);
}

// Before the runtime and its sound go.
inline void endGame(pf::Runtime& rt) {
    rt.injectSystem(pf::SystemEvent::Exit);
    rt.scenes().removeAll();
    AppState.hud.reset();
    AppState = AppStateRecord();
    DBManager.detach();
    pf::services().reset();
    startupSteps() = {};
    music.reset();
}

}  // namespace launched
