#pragma once
// The app-wide shared record. Every module reads and writes it, from the bottom layers up, so
// the record itself lives in this header (an inline global): a module that uses it needs no
// link dependency on the app layer. Fields are owned as the comments say; start-up resets them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Display.h"
#include "platform/Runtime.h"
#include "platform/Storage.h"
#include "state/SavedSettings.h"

class Hud;             // the in-game header (play)
class FacebookClient;  // remote

// The scene last entered, looked up by name on every use so that a freed scene is never reached.
class CurrentSceneRef {
public:
    CurrentSceneRef() = default;
    void set(const pf::Scene* scene) { m_name = scene ? scene->name() : std::string(); }
    void clear() { m_name.clear(); }
    const std::string& name() const { return m_name; }
    pf::Scene* get() const {
        pf::Runtime* rt = pf::Runtime::current();
        if (m_name.empty() || !rt) return nullptr;
        return rt->scenes().getScene(m_name);
    }
    // The scene as the game's scene type (GameScene), or null.
    template <class T>
    T* as() const {
        return dynamic_cast<T*>(get());
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::string m_name;
};

// The save-file flags (db, isFirstTime, roomTutorialViewed, puzzleTutorialViewed, seqMode,
// showNumbers, promoShown, askReviewResponse) come from SavedSettings, which DBManager loads and
// saves once start-up has attached this record.
struct AppStateRecord : SavedSettings {
    bool debug = false;

    // Screen metrics in content units (letterbox margins included in screenW and screenH).
    double screenW = double(pf::kContentWidth), screenH = double(pf::kContentHeight);
    double sceneX = 0, sceneY = 0;
    double maxContentX = double(pf::kContentWidth), maxContentY = double(pf::kContentHeight);

    bool appStart = true;
    std::shared_ptr<Hud> hud;
    bool pause = true;
    CurrentSceneRef currentScene;
    bool backButtonPushed = false;

    // Images and sound: the sheet cache by asset id, the switches and the volumes (0..1).
    std::map<std::string, pf::SheetPtr> assets;
    bool isMusicMuted = false, isSFXMuted = false;
    double MusicVolume = 0.7;
    double SFXVolume = 1;

    int activitiesPlayedInSession = 0;
    // The review question has been put in this run: the details page and the level end page
    // would otherwise both ask at the same play count, and again on every details page.
    bool reviewAskedThisRun = false;
    // The player has been told this run that progress cannot be saved.
    bool saveFailureTold = false;
    bool externalActionActive = false;
    bool storeInitiated = false;
    std::optional<int64_t> lastActivityTime;  // seconds since the epoch at the last suspend

    pf::GroupPtr splash;
    bool splashInRemove = false;
    std::function<void()> onInitCompleteCB;

    std::shared_ptr<FacebookClient> fb;

    double bonusXP = 0;  // global boost reward waiting for the level details page
};

inline AppStateRecord AppState;

// A run's start values on the screen of `rt`: what start-up resets before anything reads the
// record (DBManager is attached to it afterwards).
inline void resetAppState(const pf::Runtime& rt) {
    AppState = AppStateRecord();
    AppState.debug = rt.debug();
    const pf::ScreenMetrics& m = rt.metrics();
    AppState.screenW = double(m.screenW);
    AppState.screenH = double(m.screenH);
    AppState.sceneX = double(m.sceneX);
    AppState.sceneY = double(m.sceneY);
    AppState.maxContentX = double(pf::kContentWidth - m.sceneX);
    AppState.maxContentY = double(pf::kContentHeight - m.sceneY);
}
