// The booster buttons' actions and the limit offers. The buttons and their level gates are
// built with the scene; what a press buys and the offer popups come with the store, so until
// then a press only arms or spends what the player already holds, and a limit reached ends
// the level as a declined offer would.
#include "app/AppState.h"
#include "play/scene1.h"
#include "state/user.h"
#include "ui/sceneFlow.h"

void Scene1::setPopupLive(bool flag) {
    if (popupLive == flag) return;
    popupLive = flag;
    GamePause(flag);
}

void Scene1::onBoosterButton(Booster which) {
    if (levelEnded()) return;
    if (which == Booster::RemoveCandy && user.RemoveBallsNum() > 0) {
        removeBallAction = true;
        user.updateRemoveBalls(-1);
        if (removeBallsNumText) removeBallsNumText->setText(std::to_string(user.RemoveBallsNum()));
    }
}

bool Scene1::removeCandyAction(CellView& cell) {
    if (!cell.point) return false;
    removeBallAction = false;
    model->clearGroups();
    removePoints({posOf(cell)}, [this] { finishStep(StepType::Remove); });
    return true;
}

void Scene1::offerMoreMoves() {
    if (popupLive || levelEnded()) return;
    finishLevel();
}

void Scene1::offerMoreTime() {
    if (popupLive || levelEnded()) return;
    finishLevel();
}

void Scene1::timerEnd() {
    GamePause(true);
    if (!levelCleared()) later(200, [this] { offerMoreTime(); });
}
