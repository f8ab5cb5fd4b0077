#include "app/game.h"

#include <cstdio>
#include <memory>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "economy/gameStoreView.h"
#include "economy/globalBoost.h"
#include "economy/specialOffers.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/Links.h"
#include "platform/Services.h"
#include "play/scene1.h"
#include "play/scoreBar.h"
#include "remote/appsRemoteDataReader.h"
#include "remote/FacebookClient.h"
#include "remote/FacebookShare.h"
#include "room/roomPage.h"
#include "screens/about.h"
#include "screens/feedbackPage.h"
#include "screens/LevelDetailsPage.h"
#include "screens/levelEnd.h"
#include "screens/LevelSelectPage.h"
#include "screens/menu.h"
#include "screens/moreGamesPage.h"
#include "screens/settingsPage.h"
#include "screens/sizeSelectPage.h"
#include "screens/tutorial.h"
#include "state/character.h"
#include "state/DBManager.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/keyHelp.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace game {

namespace {

constexpr double kHandlersDelayMs = 100;
constexpr double kSplashFadeMs = 500;

// The listeners start-up added to the runtime it ran on, so a second start (tests) replaces them.
struct Wiring {
    pf::Runtime* rt = nullptr;
    pf::ListenerId key = 0, frame = 0, system = 0;
};
Wiring& wiring() {
    static Wiring w;
    return w;
}

void logEvent(const std::string& name) {
    pf::services().analytics().logEvent(name);
}

PlatformFacts factsOf(const pf::DeviceProfile& d) {
    PlatformFacts f;
    f.platformName = d.platformName;
    f.model = d.model;
    f.machineId = d.machineId;
    f.osVersion = d.osVersion;
    f.targetStore = d.targetStore;
    f.locale = d.locale;
    f.language = d.language;
    f.isSimulator = d.isSimulator;
    return f;
}

void startRecords(pf::Runtime& rt) {
    DBManager.detach();
    resetAppState(rt);
    DBManager.attach(AppState, &AppState.debug);
}

void buildSplash() {
    auto splash = pf::newGroup();
    auto white = pf::newRect(pf::kContentWidth / 2, pf::kContentHeight / 2, float(AppState.screenW),
                             float(AppState.screenH), splash.get());
    white->setFillColor(1, 1, 1, 1);
    // Nothing under the splash can be touched while it is up.
    white->setTouchListener([](const pf::TouchEvent&) { return true; });
    auto logo = assetLoader.NewImage("intro_logo", 1, 0.8f);
    splash->insert(logo);
    logo->x = pf::kContentWidth / 2;
    logo->y = pf::kContentHeight / 2;
    utils::showLoading(splash.get(), "loading", true, 100, float(consts.messageTitleFontSize));
    AppState.splash = splash;
}

void wireHandlers(pf::Runtime& rt) {
    Wiring& w = wiring();
    if (w.rt == &rt) {
        rt.removeKeyListener(w.key);
        rt.removeFrameListener(w.frame);
        rt.removeSystemListener(w.system);
    }
    w.rt = &rt;
    w.key = rt.addKeyListener(onKey);
    // The back key is taken in a frame, which runs the listener; it keeps no frames coming.
    w.frame = rt.addFrameListener([](double) { onFrame(); }, [] { return AppState.backButtonPushed; });
    w.system = rt.addSystemListener(onSystem);
    rt.setErrorHandler(onError);
}

// The lives box does not tick while the frames stop: the time away regrows lives once, however
// many of suspend and focus loss it spanned.
void creditTimeAway() {
    character.updateLives(AppState.lastActivityTime);
    AppState.lastActivityTime.reset();
}

void secondStage(pf::Runtime& rt) {
    wireHandlers(rt);
    DBManager.setSaveFailureListener([](const std::string& why) { onSaveFailed(why); });
    pf::services().analytics().init(consts.analyticsKey());
    logEvent(consts.analyticsEvents.sessionStart);
    DBManager.loadGame();
    music.init();
    AppState.onInitCompleteCB = fadeSplash;
    gotoMainScreen();
}

}  // namespace

void shareFromLevelEnd(GameScene& page, const ScoreBarPtr& bar, int64_t score, std::function<void()> posted) {
    if (!AppState.fb) return;
    ShareRequest req;
    req.score = score;
    // Facebook answers later; by then the page may have been left and freed.
    req.credit = [p = &page, alive = page.alive(), weakBar = std::weak_ptr<ScoreBar>(bar)](int bonus) {
        auto b = weakBar.lock();
        if (alive && b) {
            scoreBar::updateScore(b, bonus, p);
        } else {
            character.addCoin(bonus);
            DBManager.saveGame();
        }
    };
    req.markPosted = std::move(posted);
    facebookShare::press(*AppState.fb, req);
}

void registerScenes(pf::Runtime& rt) {
    // A scene registered before start (a test's stand-in) is kept.
    auto add = [&rt](const std::string& name, void (*registerScene)(pf::Runtime&)) {
        if (!rt.scenes().isRegistered(name)) registerScene(rt);
    };
    add(consts.MenuScreenName, registerMenu);
    add(consts.sizeSelectScreenName, registerSizeSelectPage);
    add(consts.LevelSelectScreenName, registerLevelSelectPage);
    add(consts.LevelDetailsPage, registerLevelDetailsPage);
    add(consts.GameScreenName, registerScene1);
    add(consts.levelEndScreenName, registerLevelEnd);
    add(consts.SettingsScreenName, registerSettingsPage);
    add(consts.aboutName, registerAbout);
    add(consts.FeedbackScreenName, registerFeedbackPage);
    add(consts.MoreGamesScreenName, registerMoreGamesPage);
    add(consts.roomPageScreenName, registerRoomPage);
    add(consts.TutorialPage, registerTutorial);
    add(consts.gameStoreView, registerGameStoreView);
}

void start(pf::Runtime& rt) {
    rt.setMultitouch(true);
    consts.loadPlatformFacts(factsOf(rt.device()));
    const std::string settings = rt.storage().path("settings.json", pf::Folder::Resource);
    consts.loadSettingsFile(pf::Storage::exists(settings) ? settings
                                                          : rt.storage().path("res/settings.json", pf::Folder::Resource));
    i10l.useLanguage(consts.currentLanguage);
    // Links may go to an address only where the settings file points the game (its data server).
    pf::allowAddressHosts(consts.settingsAddressHosts());
    rt.setFps(consts.gameFPS);

    startRecords(rt);
    consts.setScreenSize(AppState.screenW, AppState.screenH);
    pf::keepScreenAwake(true);
    // The runtime owns the sound device it makes and closes it before it dies, so the mixer
    // never posts a completion to a dead event queue; a later runtime makes its own.
    if (!pf::Audio::current() || pf::Audio::current()->runtimeSerial() != rt.serial()) {
        pf::AudioDef def;
        def.headless = rt.def().headless;
        rt.adoptAudio(std::make_unique<pf::Audio>(rt, def));
    }
    music.reset();
    registerScenes(rt);
    startupSteps().gameStoreInit = [] { gameStore.init(); };
    appsRemoteDataReader::reset();
    if (!menuHooks().newGlobalBoost) {
        menuHooks().newGlobalBoost = [](pf::Group& view, GameScene* scene, float size, float x, float y) -> pf::DisplayPtr {
            return globalBoost::New(view, scene, size, x, y);
        };
        menuHooks().updateGlobalBoost = [](const pf::DisplayPtr& meter) {
            globalBoost::update(std::dynamic_pointer_cast<GlobalBoostMeter>(meter));
        };
    }
    startupSteps().newFacebookClient = [](const std::string& appId, const std::vector<std::string>& permissions) {
        return std::make_shared<FacebookClient>(appId, nullptr, permissions);
    };
    levelEndShare() = shareFromLevelEnd;
    // A stand-in set before start (a test's) is kept, as scenes are.
    if (!startupSteps().showSpecialOffers) startupSteps().showSpecialOffers = [] { specialOffers.show(); };

    buildSplash();
    rt.timers().performWithDelay(kHandlersDelayMs, [&rt] { secondStage(rt); });
}

void useRemoteData() {
    startupSteps().loadRemoteData = [](std::function<void()> done) { appsRemoteDataReader::Load(std::move(done)); };
}

void fadeSplash() {
    if (AppState.splashInRemove || !AppState.splash) return;
    AppState.splashInRemove = true;
    pf::TweenDef d;
    d.time = kSplashFadeMs;
    d.alpha = 0;
    d.onComplete = [] {
        if (AppState.splash) AppState.splash->removeSelf();
        AppState.splash.reset();
        AppState.splashInRemove = false;
        pf::rt().markReady("touchable");
    };
    pf::rt().transitions().to(AppState.splash, d);
}

bool onKey(const pf::KeyEvent& e) {
    // The key help, while it is up, keeps every key from the page beneath it.
    if (keyHelp::onKey(e)) return true;
    if (e.keyName != "back" || e.phase != pf::KeyPhase::Up) return false;
    // An open message box takes Escape as its Cancel (utils' own key listener).
    // So does the special offer (its own key listener).
    if (utils::modalBoxOpen() || specialOffers.popup()) return false;
    AppState.backButtonPushed = true;
    return true;
}

void onFrame() {
    if (!AppState.backButtonPushed) return;
    AppState.backButtonPushed = false;
    pf::Scene* scene = AppState.currentScene.get();
    if (!scene) return;
    GameScene* game = dynamic_cast<GameScene*>(scene);
    if (scene->name() == consts.MenuScreenName && !(game && game->overlayShowing)) {
        exitGame();
    } else if (game && game->hasBackButtonClick()) {
        game->onBackButtonClick();
    } else {
        gotoMainScreen();
    }
}

void onSystem(pf::SystemEvent e) {
    switch (e) {
        case pf::SystemEvent::Suspend:
            AppState.lastActivityTime = pf::wallClockSeconds();
            if (!AppState.externalActionActive) {
                DBManager.saveGame();
                logEvent(consts.analyticsEvents.sessionSuspend);
            }
            break;
        case pf::SystemEvent::Resume:
            if (!AppState.externalActionActive) {
                if (!AppState.appStart) user.SilentLogin();
                user.playCount += 1;
                creditTimeAway();
                if (startupSteps().loadRemoteData) startupSteps().loadRemoteData({});
                logEvent(consts.analyticsEvents.sessionResume);
            }
            AppState.externalActionActive = false;
            break;
        // Another window took the keyboard: the frames stop (and with them play, the clock and
        // the sound) until it comes back, but the session goes on.
        case pf::SystemEvent::FocusLost:
            AppState.lastActivityTime = pf::wallClockSeconds();
            if (!AppState.externalActionActive) DBManager.saveGame();
            break;
        case pf::SystemEvent::FocusGained:
            creditTimeAway();
            // A link or mail handed to another program is over once this window is back.
            AppState.externalActionActive = false;
            break;
        case pf::SystemEvent::Start:
            break;
        case pf::SystemEvent::Exit:
            DBManager.saveGame();
            logEvent(consts.analyticsEvents.sessionExit);
            break;
    }
}

bool onSaveFailed(const std::string& why) {
    if (AppState.saveFailureTold) return false;
    AppState.saveFailureTold = true;
    std::fprintf(stderr, "Cannot save the game to %s: %s\n", DBManager.filePath().c_str(), why.c_str());
    utils::notify(i10l.getString("saveFailedTitle"), i10l.getString("saveFailedText"), why);
    return true;
}

bool onError(const std::string& message) {
    if (AppState.debug) std::fprintf(stderr, "Unhandled error >>> %s\n", message.c_str());
    return true;
}

}  // namespace game
