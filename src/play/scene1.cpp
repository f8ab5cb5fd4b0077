/*
 * Runs the life of one level as a scene, from receiving its record to leaving it, and can write
 * its state out as JSON. Entering either shows the tutorial overlay or starts play directly; in
 * the first case play starts when the overlay ends, so both paths meet in startLevel(). Pausing
 * goes through the shared AppState.pause flag, which the header's clock follows by way of the HUD.
 * The rules' state is read from the model, so create() has to build the level before the other
 * scene events arrive.
 */
#include "play/scene1.h"

#include <cstdio>

#include "app/AppState.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Analytics.h"
#include "platform/Services.h"
#include "play/hud.h"
#include "play/particleEffect.h"
#include "state/DBManager.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr double kMusicDelay = 10;

void debugLine(const char* text) {
    if (AppState.debug) std::printf("%s\n", text);
}

}  // namespace

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so both
// parameter forms can be tried in turn. With anything else, or an empty shared_ptr, data keeps its
// default values and the build still runs.
void Scene1::create(const pf::SceneParams& params) {
    if (const auto* rec = std::any_cast<LevelRecord>(&params)) data = *rec;
    else if (const auto* ptr = std::any_cast<std::shared_ptr<LevelRecord>>(&params); ptr && *ptr) data = **ptr;
    build();
}

void Scene1::enter(const pf::SceneParams&) {
    view().isVisible = true;
    setCurrentScene(this);
    pf::SceneManager& scenes = pf::rt().scenes();
    if (!AppState.puzzleTutorialViewed && scenes.isRegistered(consts.TutorialPage)) {
        pf::OverlayOptions o;
        o.isModal = true;
        scenes.showOverlay(consts.TutorialPage, o);
    } else {
        startLevel();
    }
}

void Scene1::exit() {
    GameScene::exit();
    particleEffect::End();
    if (addBallPopupGrp) addBallPopupGrp->removeSelf();
    if (overlayShowing) pf::rt().scenes().hideOverlay();
}

void Scene1::destroy() {
    GameScene::destroy();
    if (buttons) buttons->removeSelf();
}

void Scene1::overlayBegan(const std::string&) {
    overlayShowing = true;
}

void Scene1::overlayEnded(const std::string&) {
    overlayShowing = false;
    // An overlay taken down because the level is being left starts no play.
    if (!levelEnded()) startLevel();
}

void Scene1::startLevel() {
    // overlayEnded() calls this for whichever overlay closes, so without the guard a later overlay
    // would start the clock, the music and the session count again.
    if (m_started) return;
    m_started = true;
    if (AppState.isFirstTime) AppState.isFirstTime = false;
    DBManager.saveGame();
    // Resume() returns early unless this flag is set, so the level counts as paused while the HUD
    // is prepared, and GamePause(false) below has a pause to lift.
    AppState.pause = true;
    particleEffect::Begin();
    if (AppState.hud) {
        AppState.hud->SetLevelText(std::to_string(data.levelIndex));
        AppState.hud->SetLevelDataPos(hudX);
        if (data.maxTimeLimit) AppState.hud->ActivateTimer();
        AppState.hud->OnEnterScene();
    }
    GamePause(false);
    after(kMusicDelay, [] { music.playGameBackground(); });
    pf::services().analytics().logEvent(consts.analyticsEvents.activityStart);
    AppState.activitiesPlayedInSession += 1;
}

// Pauses do not nest: only the call that changes the flag reaches the HUD, so two pauses in a row
// are undone by one Resume().
void Scene1::Pause() {
    if (AppState.pause) {
        debugLine("Pause - already paused");
        return;
    }
    AppState.pause = true;
    if (AppState.hud) AppState.hud->Pause();
}

void Scene1::Resume() {
    if (!AppState.pause) {
        debugLine("Resume - already running");
        return;
    }
    if (AppState.hud) AppState.hud->Resume();
    AppState.pause = false;
}

void Scene1::onBackButtonClick() {
    if (levelEnded()) return;
    // Left before play began (from the tutorial): the level end shows the header, which must
    // name this level, not the placeholder it was made with or the level played before.
    if (!m_started && AppState.hud) {
        AppState.hud->SetLevelText(std::to_string(data.levelIndex));
        AppState.hud->SetLevelDataPos(hudX);
    }
    // This comes before the overlay is hidden because overlayEnded() starts play unless the level
    // has already ended.
    finishLevel();
    // The tutorial goes at once, unseen: it shows again before the next play.
    if (overlayShowing) pf::rt().scenes().hideOverlay();
}

std::optional<pf::Json> Scene1::dumpState() const {
    // steps(), score() and the other getters below dereference the model, so this check must stay
    // ahead of them.
    if (!model) return std::nullopt;
    pf::Json j;
    j["cols"] = cols;
    j["rows"] = rows;
    j["gridMaxWidth"] = geo.gridMaxWidth;
    j["gridMaxHeight"] = geo.gridMaxHeight;
    j["maxCellWidth"] = geo.maxCellWidth;
    j["offX"] = geo.offX;
    j["offY"] = geo.offY;
    j["pointSize"] = geo.pointSize;
    j["gridWidth"] = geo.gridWidth;
    j["gridHeight"] = geo.gridHeight;
    j["qx"] = geo.qx;
    j["hudBaseY"] = geo.hudBaseY;
    j["hudX"] = geo.hudX;
    j["baseX"] = geo.baseX;
    j["baseY"] = geo.baseY;
    // Null means the level has no move limit, while 0 means the moves have run out.
    j["steps"] = steps() ? pf::Json(*steps()) : pf::Json(nullptr);
    j["score"] = score();
    j["scoreMult"] = scoreMult();
    j["lastStepType"] = lastStepType() ? pf::Json(int(*lastStepType())) : pf::Json(nullptr);
    j["levelEnded"] = levelEnded();
    j["levelCleared"] = levelCleared();
    j["queueNum"] = queueNum();
    j["useQueueIndex"] = useQueueIndex();
    j["actionRunning"] = actionRunning;
    j["cursor"] = {{"col", cursor.col}, {"row", cursor.row}, {"shown", cursor.shown}, {"picked", cursor.picked}};
    // board[col - 1][row - 1]: the kind on the cell (0 empty, null a hole) and its stain.
    pf::Json board = pf::Json::array();
    for (int c = 1; c <= cols; ++c) {
        pf::Json column = pf::Json::array();
        for (int r = 1; r <= rows; ++r) {
            const CellPos p{c, r};
            if (!model->isPoint(p)) {
                column.push_back(nullptr);
                continue;
            }
            pf::Json cell;
            cell["kind"] = model->kindAt(p);
            if (auto t = model->taintAt(p)) cell["taintId"] = *t;
            const CellView* v = gridCell(c, r);
            // The kind above comes from the model and this id from the candy on screen, so
            // comparing them tells whether the picture matches the rules. 0 means no candy is
            // shown.
            cell["shown"] = v && v->point ? v->point->id : 0;
            column.push_back(cell);
        }
        board.push_back(column);
    }
    j["board"] = board;
    pf::Json queueKinds = pf::Json::array();
    for (int k : model->queue()) queueKinds.push_back(k);
    j["queue"] = queueKinds;
    pf::Json cmp = pf::Json::array();
    for (int k : model->refillBuffer()) cmp.push_back(k);
    j["cmp"] = cmp;
    j["taints"] = int(taints.size());
    // Written as text because a JSON reader that keeps numbers as doubles would round integers
    // above 2^53.
    j["boardHash"] = std::to_string(model->hash());
    return j;
}

void registerScene1(pf::Runtime& rt) {
    // The factory makes a new Scene1 on each call, so m_started begins false and startLevel() can
    // run once for that scene.
    rt.scenes().registerScene(consts.GameScreenName, [] { return std::make_unique<Scene1>(); });
}
