#include "ui/GameScene.h"

#include "ui/utils.h"

void GameScene::exit() {
    utils::stopTransitionsAndTimers(this);
}

void GameScene::destroy() {
    utils::stopTransitionsAndTimers(this);
}

// Callbacks of tracked animations hold the scene's address; none may outlive it.
GameScene::~GameScene() {
    utils::stopTransitionsAndTimers(this);
}
