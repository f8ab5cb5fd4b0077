/*
 * Creates the header and the lives box together, and forwards lives calls to the box only when it
 * exists.
 */
#include "play/hud.h"

#include "app/AppState.h"

std::shared_ptr<Hud> Hud::Init() {
    auto hud = std::make_shared<Hud>();
    hud->header.Init();
    hud->heartBox = HeartBox::New(float(AppState.maxContentX - 24), float(AppState.sceneY + 12));
    return hud;
}

void Hud::ShowLivesView(bool flag) {
    if (heartBox) heartBox->show(flag);
}

void Hud::StartLivesTimer() {
    if (heartBox) heartBox->startTimer();
}
