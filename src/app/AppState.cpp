// The automation dump of the shared record and the two player records.
#include "app/AppState.h"

#include "app/game.h"
#include "core/music.h"
#include "economy/globalBoost.h"
#include "economy/specialOffers.h"
#include "platform/Alert.h"
#include "platform/Audio.h"
#include "remote/appsRemoteDataReader.h"
#include "remote/FacebookClient.h"
#include "screens/menu.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"

namespace {

template <class T>
pf::Json opt(const std::optional<T>& v) {
    // An empty optional becomes null, so its key stays in the dump and a script can tell "not set"
    // from a zero or an empty text.
    return v ? pf::Json(*v) : pf::Json();
}

pf::Json characterJson() {
    pf::Json j;
    const CurrGame& g = character.currGame;
    j["currGame"] = {{"pack", g.pack}, {"id", g.id}, {"score", g.score},
                     {"time", g.time}, {"steps", g.steps}, {"qLeft", g.qLeft}};
    // Started as an object so that a player without results gives {} and not null. Entries are
    // nested as pack, then level; a pack with no levels leaves no key.
    pf::Json best = pf::Json::object();
    for (const auto& [pack, levels] : character.bestResults)
        for (const auto& [level, r] : levels)
            best[pack][level] = {{"score", r.score}, {"time", r.time}, {"steps", r.steps}, {"qLeft", r.qLeft}};
    j["bestResults"] = best;
    j["networkResultIds"] = character.networkResultIds;
    pf::Json done = pf::Json::object();
    for (const auto& [pack, levels] : character.completedItems)
        for (const auto& [level, won] : levels) done[pack][level] = won;
    j["completedItems"] = done;
    j["rank"] = character.rank;
    j["totalxp"] = character.totalxp;
    j["lives"] = character.lives;
    j["timeToLife"] = character.timeToLife;
    j["diffLevel"] = character.diffLevel;
    // An empty slot is written as null instead of being skipped, so the array index stays the slot
    // number: a toy, a gap and a toy give three entries with null at index 1.
    pf::Json toys = pf::Json::array();
    for (const auto& t : character.toys)
        toys.push_back(t ? pf::Json{{"x", t->x}, {"y", t->y}, {"scale", t->scale}, {"name", t->name}} : pf::Json());
    j["toys"] = toys;
    return j;
}

pf::Json userJson() {
    pf::Json j;
    j["name"] = opt(user.name);
    j["email"] = opt(user.email);
    j["purchases"] = user.purchases;
    j["transactions"] = user.transactions;
    j["playCount"] = user.playCount;
    j["addBalls"] = user.addBalls;
    j["removeBalls"] = user.removeBalls;
    j["lastBoostVal"] = user.lastBoostVal;
    j["lastBoostId"] = user.lastBoostId;
    // The boost is written as null when there is none, so the key always exists; dump copies it
    // from here into its globalBoost part.
    if (const auto& b = user.currBoost)
        j["currBoost"] = {{"id", b->id}, {"val", b->val}, {"xp", opt(b->xp)},
                          {"addBall", opt(b->addBall)}, {"removeBall", opt(b->removeBall)}};
    else
        j["currBoost"] = nullptr;
    j["postedToFacebook"] = opt(user.postedToFacebook);
    j["isLoggedIn"] = user.isLoggedIn;
    return j;
}

pf::Json appStateJson() {
    const AppStateRecord& a = AppState;
    pf::Json j;
    j["debug"] = a.debug;
    j["screenW"] = a.screenW;
    j["screenH"] = a.screenH;
    j["sceneX"] = a.sceneX;
    j["sceneY"] = a.sceneY;
    j["maxContentX"] = a.maxContentX;
    j["maxContentY"] = a.maxContentY;
    j["appStart"] = a.appStart;
    // Objects held by pointer (hud, splash, fb) are reported only as present or not.
    j["hud"] = bool(a.hud);
    j["pause"] = a.pause;
    // The test is on get(), not on the name: a scene that was entered and has since been freed
    // still has its name in the record, and is reported as null.
    j["currentScene"] = a.currentScene.get() ? pf::Json(a.currentScene.name()) : pf::Json();
    j["backButtonPushed"] = a.backButtonPushed;
    // Only the ids of the cached sheets are listed, in sorted order, because the cache is a
    // std::map.
    pf::Json assets = pf::Json::array();
    for (const auto& [id, sheet] : a.assets) assets.push_back(id);
    j["assets"] = assets;
    j["isMusicMuted"] = a.isMusicMuted;
    j["isSFXMuted"] = a.isSFXMuted;
    j["MusicVolume"] = a.MusicVolume;
    j["SFXVolume"] = a.SFXVolume;
    j["activitiesPlayedInSession"] = a.activitiesPlayedInSession;
    j["externalActionActive"] = a.externalActionActive;
    j["storeInitiated"] = a.storeInitiated;
    j["lastActivityTime"] = opt(a.lastActivityTime);
    j["splash"] = bool(a.splash);
    j["splashInRemove"] = a.splashInRemove;
    j["fb"] = bool(a.fb);
    j["isFirstTime"] = a.isFirstTime;
    j["roomTutorialViewed"] = a.roomTutorialViewed;
    j["puzzleTutorialViewed"] = a.puzzleTutorialViewed;
    j["seqMode"] = a.seqMode;
    j["showNumbers"] = a.showNumbers;
    j["promoShown"] = a.promoShown;
    j["askReviewResponse"] = a.askReviewResponse;
    j["bonusXP"] = a.bonusXP;
    return j;
}

}  // namespace

namespace game {

// Gathers the whole state in one object, reading the globals as they are at the time of the call.
pf::Json dump() {
    pf::Json j;
    j["AppState"] = appStateJson();
    j["character"] = characterJson();
    j["user"] = userJson();
    j["remoteData"] = appsRemoteDataReader::dumpState();
    pf::Json boost;
    // Copied from the user part, which must therefore be filled in first; before that, this lookup
    // would give null even with a boost running.
    boost["current"] = j["user"]["currBoost"];
    boost["lastBoostVal"] = user.lastBoostVal;
    boost["lastBoostId"] = user.lastBoostId;
    // Stays null unless the menu is the current scene and its meter is a GlobalBoostMeter. The
    // menu holds the meter as a general display object, hence the cast.
    boost["meter"] = nullptr;
    if (auto* menu = AppState.currentScene.as<Menu>())
        if (auto meter = std::dynamic_pointer_cast<GlobalBoostMeter>(menu->globalBoostMeter))
            boost["meter"] = globalBoost::dumpState(*meter);
    j["globalBoost"] = boost;
    pf::Audio* audio = pf::Audio::current();
    // The checks in "playing" run left to right: without an audio device, or with no kind of music
    // current, the answer is false and isPlaying is not called.
    j["music"] = {{"kind", int(music.currentKind())},
                  {"track", music.currentTrack(music.currentKind())},
                  {"playing", audio && music.currentKind() != Music::None && audio->isPlaying(music.currentKind())},
                  {"otherMusic", music.otherMusicPlaying()}};
    // Here a missing state means a missing key, not null: sceneState is added only when the
    // current scene is a GameScene and its dumpState returns something. The overlay below follows
    // the same rule.
    if (auto* scene = AppState.currentScene.as<GameScene>())
        if (auto state = scene->dumpState()) j["sceneState"] = *state;
    if (pf::Runtime* rt = pf::Runtime::current())
        if (auto* overlay = dynamic_cast<GameScene*>(rt->scenes().overlay()))
            if (auto state = overlay->dumpState()) j["overlayState"] = *state;
    // The client is asked only when there is one; otherwise the whole part is null.
    j["facebook"] = AppState.fb ? pf::Json{{"loggedIn", AppState.fb->isLoggedIn()},
                                           {"canLogIn", AppState.fb->canLogIn()},
                                           {"postPending", bool(AppState.fb->cbPostFunc)}}
                                : pf::Json(nullptr);
    // The platform dialog on top (log-in, feed, alert), with its buttons, so that a script can
    // answer it as a player does.
    if (auto d = pf::Dialog::top()) {
        pf::Json buttons = pf::Json::array();
        for (size_t i = 0; i < d->def().buttons.size(); ++i) {
            // Dialog buttons count from 1 while the label list counts from 0, so label 0 goes with
            // buttonCenter(1). The centre is the point a script touches to press that button.
            const pf::Vec2 c = d->buttonCenter(int(i + 1));
            buttons.push_back({{"label", d->def().buttons[i]}, {"x", c.x}, {"y", c.y}});
        }
        j["dialog"] = {{"title", d->def().title}, {"message", d->def().message}, {"buttons", buttons}};
    } else {
        j["dialog"] = nullptr;
    }
    j["specialOffer"] = specialOffers.dumpState();
    return j;
}

}  // namespace game
