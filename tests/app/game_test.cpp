/*
 * Checks the flow around the scenes: start-up, the back key, moving on or retrying, suspend and
 * focus events, and saving on the way out. GameFlowTest puts counting hooks into startupSteps()
 * before game::start and keeps the fetch's callback in `pendingFetch`, so that a test decides when
 * start-up goes on. StartWithDataServerTest starts with a real fetch from a local server,
 * StartupOfferTest with the real special offers. AppState, character, user, consts and DBManager
 * are shared by the whole process, and each fixture clears the hooks before and after a test. Time
 * moves only as the tests advance the runtime, apart from the network waits.
 */
#include "app/game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/AppState.h"
#include "core/consts.h"
#include "economy/gameStoreView.h"
#include "economy/specialOffers.h"
#include "platform/Analytics.h"
#include "platform/Links.h"
#include "platform/Services.h"
#include "platform/Storage.h"
#include "platform/Web.h"
#include "remote/appsRemoteDataReader.h"
#include "screens/menu.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/dataServer.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"
#include "ui/testEnv.h"
#include "ui/ui.h"

namespace {

// Stand-ins for the screens the flow moves between.
class FlowScene : public GameScene {
public:
    // With `backHook` the scene takes the back key itself; without it the key falls to the general
    // flow, which goes to the menu.
    explicit FlowScene(bool backHook = false) : m_backHook(backHook) {}
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
    bool hasBackButtonClick() const override { return m_backHook; }
    void onBackButtonClick() override { ++backClicks; }
    bool hasPause() const override { return true; }
    // Pause() and Resume() write the shared flag, so a test can read there what reached the scene.
    void Pause() override { AppState.pause = true; }
    void Resume() override { AppState.pause = false; }
    // Static because the registry makes the scenes and the flow frees them on a change, so a count
    // in the object would be lost. SetUp() sets it back to 0.
    static inline int backClicks = 0;

private:
    bool m_backHook;
};

class GameFlowTest : public ::testing::Test {
protected:
    testenv::Env env;
    int remoteLoads = 0, offers = 0;
    // The callback of the last fetch asked for, empty if that fetch passed none. Nothing calls it
    // but the test, so start-up hangs at this point until then.
    std::function<void()> pendingFetch;

    void SetUp() override {
        FlowScene::backClicks = 0;
        startupSteps() = {};
        startupSteps().loadRemoteData = [this](std::function<void()> done) {
            ++remoteLoads;
            pendingFetch = done;
        };
        startupSteps().showSpecialOffers = [this] { ++offers; };
        auto& scenes = env.rt->scenes();
        // The menu is not replaced: the shop test below works on the real Menu.
        for (const char* name : {"LevelDetailsPage", "levelEnd", "scene1"})
            scenes.registerScene(name, [] { return std::make_unique<FlowScene>(); });
        scenes.registerScene("tutorial", [] { return std::make_unique<FlowScene>(true); });
        game::start(*env.rt);
    }
    void TearDown() override {
        // The hooks hold `this`, so they must go before the fixture does.
        startupSteps() = {};
    }
    // Up to the menu, with the start-up fetch answered.
    void toMenu() {
        env.rt->advance(150);
        ASSERT_EQ(env.rt->scenes().currentSceneName(), "menu");
        ASSERT_TRUE(pendingFetch);
        // Taken out and cleared before the call, so that a callback found here later can only come
        // from a newer fetch.
        auto done = pendingFetch;
        pendingFetch = {};
        done();
    }
    void back() { env.rt->injectKey("back", pf::KeyPhase::Up); }
    std::string saveFile() const { return DBManager.filePath(); }
};

TEST_F(GameFlowTest, StartUpEntersTheMenuUnderTheSplashAndFadesItOnce) {
    EXPECT_TRUE(AppState.splash);
    // 90 ms is just short of the 100 ms wait; toMenu() then adds 150 ms and passes it.
    env.rt->advance(90);
    EXPECT_NE(env.rt->scenes().currentSceneName(), "menu") << "the second half waits 100 ms";
    toMenu();
    EXPECT_FALSE(AppState.appStart);
    EXPECT_EQ(remoteLoads, 1);
    // The answered fetch starts the fade; `splash` itself stays true until the fade has run out.
    EXPECT_TRUE(AppState.splashInRemove);
    AppState.onInitCompleteCB();  // a second call changes nothing
    env.rt->advance(520);
    EXPECT_FALSE(AppState.splash);
    EXPECT_FALSE(AppState.splashInRemove);
    AppState.onInitCompleteCB();
    EXPECT_FALSE(AppState.splash);
}

TEST_F(GameFlowTest, TheSplashSwallowsTouches) {
    int presses = 0;
    auto under = ui::newDefaultButton("play", [&] { ++presses; });
    under->x = 512;
    under->y = 600;
    // Puts the button beneath the splash, which is still up because toMenu() isn't called. The tap
    // hits the button's own position, so only the splash can keep the count at 0.
    under->toBack();
    env.tap(512, 600);
    EXPECT_EQ(presses, 0);
}

TEST_F(GameFlowTest, BackOnTheMenuEndsTheAppInTheNextFrame) {
    toMenu();
    back();
    // The press only marks itself here; the quit follows in the next frame, outside the key
    // handler.
    EXPECT_TRUE(AppState.backButtonPushed);
    EXPECT_FALSE(env.rt->quitting()) << "never inside the key event";
    env.rt->advance(20);
    EXPECT_TRUE(env.rt->quitting());
}

TEST_F(GameFlowTest, EndingTheAppFromTheMenuSavesWhatChangedSinceTheLastSave) {
    toMenu();
    // With the old file gone, a file found afterwards must come from the save at the exit.
    std::filesystem::remove(saveFile());
    character.diffLevel = 3;
    AppState.showNumbers = true;
    back();
    env.rt->advance(20);
    ASSERT_TRUE(env.rt->quitting());
    ASSERT_TRUE(std::filesystem::exists(saveFile()));
    DBManager.loadGame();
    EXPECT_EQ(character.diffLevel, 3);
    EXPECT_TRUE(AppState.showNumbers);
}

// Starts the game twice in one process. A device kept from the first run would be bound to a dead
// runtime, so the second start has to make a new one.
TEST(GameSoundTest, TheSoundDeviceIsClosedBeforeItsRuntimeDiesAndEachStartHasItsOwn) {
    startupSteps() = {};
    for (int run = 0; run < 2; ++run) {
        testenv::Env world;
        world.audio.reset();  // the game makes its own
        game::start(*world.rt);
        const pf::Audio* made = pf::Audio::current();
        ASSERT_TRUE(made) << run;
        // The serial tells the two runtimes apart, which an address couldn't do reliably, as
        // memory may be reused.
        EXPECT_EQ(made->runtimeSerial(), world.rt->serial()) << run;
        world.rt->advance(150);
        // The music and the database let go of the runtime before it is destroyed.
        music.reset();
        DBManager.detach();
        world.rt.reset();
        EXPECT_EQ(pf::Audio::current(), nullptr) << "closed with runtime " << run;
    }
    startupSteps() = {};
}

TEST(GameExitTest, EveryWayTheGameEndsSavesAndLogsTheExitOnce) {
    struct Case {
        const char* name;
        std::function<void(pf::Runtime&)> end;
    };
    const Case cases[] = {
        {"back key on the menu", [](pf::Runtime& r) { r.injectKey("back", pf::KeyPhase::Up); }},
        {"exit()", [](pf::Runtime&) { exitGame(); }},
        {"script quit", [](pf::Runtime& r) { r.quit(0); }},
        {"signal", [](pf::Runtime&) { pf::Runtime::requestQuit(); }},
    };
    // Each way out gets a world, a fake log and hooks of its own, so that nothing from the case
    // before can add to the counts.
    for (const Case& c : cases) {
        startupSteps() = {};
        testenv::Env world;
        pf::services().reset();
        auto analytics = std::make_unique<pf::FakeAnalytics>();
        // The services take over the object, and this plain pointer stays good until they are
        // reset at the end of the round. The names are read before that.
        pf::FakeAnalytics* log = analytics.get();
        pf::services().setAnalytics(std::move(analytics));
        game::start(*world.rt);
        world.rt->advance(150);
        ASSERT_EQ(world.rt->scenes().currentSceneName(), "menu") << c.name;
        const int plays = user.playCount;
        // Changed after the start, so a saved 5 shows that the exit wrote the current state.
        character.lives = 5;
        std::filesystem::remove(DBManager.filePath());
        c.end(*world.rt);
        // Some ways out only ask for the quit and take effect in a later frame, so a few frames
        // run before the checks.
        world.rt->advance(40);
        EXPECT_TRUE(world.rt->quitting()) << c.name;
        const auto saved = pf::Storage::readJson(DBManager.filePath());
        ASSERT_TRUE(saved.has_value()) << c.name;
        EXPECT_EQ((*saved)["characterLives"], 5) << c.name;
        EXPECT_EQ((*saved)["userPlayCount"], plays) << c.name;
        const auto names = log->names();
        // One way of ending may lead into another, yet the exit must be logged exactly once.
        EXPECT_EQ(std::count(names.begin(), names.end(), "Session Exit"), 1) << c.name;
        DBManager.detach();
        pf::services().reset();
        startupSteps() = {};
    }
}

TEST_F(GameFlowTest, BackOnTheMenuWithAnOverlayGoesToTheMenuAgain) {
    toMenu();
    // Only the flag is set, with no real overlay. That is enough to turn the back key from ending
    // the app into going to the menu.
    AppState.currentScene.as<GameScene>()->overlayShowing = true;
    back();
    env.rt->advance(20);
    EXPECT_FALSE(env.rt->quitting());
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "menu");
}

TEST_F(GameFlowTest, BackElsewhereUsesTheSceneHookOrGoesToTheMenu) {
    toMenu();
    env.rt->scenes().gotoScene("tutorial");
    back();
    env.rt->advance(20);
    EXPECT_EQ(FlowScene::backClicks, 1);
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "tutorial");

    env.rt->scenes().gotoScene("levelEnd");
    back();
    env.rt->advance(20);
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "menu");
    EXPECT_FALSE(env.rt->quitting());
}

TEST_F(GameFlowTest, EnteringASceneFreesTheOthers) {
    toMenu();
    env.rt->scenes().gotoScene("levelEnd");
    // Entering a scene removes the others, so a pointer to an earlier scene is dead after a
    // change.
    EXPECT_EQ(env.rt->scenes().getScene("menu"), nullptr);
    EXPECT_EQ(AppState.currentScene.name(), "levelEnd");
}

TEST_F(GameFlowTest, LevelUpMovesOnAndOpensTheDetailsPage10msLater) {
    toMenu();
    const struct {
        int pack, level, nextPack, nextLevel;
    } cases[] = {{3, 30, 4, 1}, {8, 30, 1, 1}, {2, 5, 2, 6}};
    for (const auto& c : cases) {
        // Each round ends on the details page, so the next one must go back to the menu for the
        // check at 5 ms to mean anything.
        gotoMainScreen();
        character.SetPack(c.pack);
        character.SetGame(c.level);
        LevelUp();
        EXPECT_EQ(character.GetPack(), c.nextPack);
        EXPECT_EQ(character.GetGame(), c.nextLevel);
        // After 5 ms the change is still pending; 10 ms more take it past its 10 ms delay.
        env.rt->advance(5);
        EXPECT_EQ(env.rt->scenes().currentSceneName(), "menu");
        env.rt->advance(10);
        EXPECT_EQ(env.rt->scenes().currentSceneName(), "LevelDetailsPage");
    }
}

TEST_F(GameFlowTest, RetryKeepsTheLevel) {
    toMenu();
    character.SetPack(5);
    character.SetGame(12);
    Retry();
    env.rt->advance(16);
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "LevelDetailsPage");
    EXPECT_EQ(character.GetPack(), 5);
    EXPECT_EQ(character.GetGame(), 12);
}

TEST_F(GameFlowTest, AnExternalActionSuspendNeitherSavesNorCountsAPlay) {
    toMenu();
    std::filesystem::remove(saveFile());
    const int plays = user.playCount;
    // Marks the suspend as caused by the game's own outside action. Such a suspend notes the time
    // but writes no save, and its resume counts no play and fetches nothing.
    AppState.externalActionActive = true;
    env.rt->injectSystem(pf::SystemEvent::Suspend);
    EXPECT_TRUE(AppState.lastActivityTime);
    env.rt->injectSystem(pf::SystemEvent::Resume);
    EXPECT_FALSE(std::filesystem::exists(saveFile()));
    EXPECT_EQ(user.playCount, plays);
    EXPECT_EQ(remoteLoads, 1);
    // The resume clears the mark, so the pair of events below is treated as a real absence: it
    // saves, counts a play and fetches again.
    EXPECT_FALSE(AppState.externalActionActive);

    env.rt->injectSystem(pf::SystemEvent::Suspend);
    env.rt->injectSystem(pf::SystemEvent::Resume);
    EXPECT_TRUE(std::filesystem::exists(saveFile()));
    EXPECT_EQ(user.playCount, plays + 1);
    EXPECT_EQ(remoteLoads, 2);
    EXPECT_FALSE(pendingFetch) << "a fetch at resume passes no callback";
}

TEST_F(GameFlowTest, AFocusSwitchSavesAndCreditsTimeAwayButIsNoNewSession) {
    toMenu();
    constexpr int64_t kT0 = 1'900'000'000;
    // The clock stands still from here until the test moves it, so the focus switches in the loop
    // credit no time.
    pf::setWallClockOverride(kT0);
    const int plays = user.playCount;
    character.lives = 5;
    character.timeToLife = 100;
    std::filesystem::remove(saveFile());
    for (int i = 0; i < 3; ++i) {
        env.rt->injectSystem(pf::SystemEvent::FocusLost);
        EXPECT_TRUE(std::filesystem::exists(saveFile()));
        env.rt->injectSystem(pf::SystemEvent::FocusGained);
    }
    EXPECT_EQ(user.playCount, plays);
    EXPECT_EQ(remoteLoads, 1);

    // Minimised after a focus loss, away 250 s: one life back, counted once.
    env.rt->injectSystem(pf::SystemEvent::FocusLost);
    env.rt->injectSystem(pf::SystemEvent::Suspend);
    // Of the 250 s away, the first 100 finish the life under way, 5 to 6, and the other 150 come
    // off a fresh consts.timeToLife.
    pf::setWallClockOverride(kT0 + 250);
    env.rt->injectSystem(pf::SystemEvent::Resume);
    // Both events report the same absence, so the second must credit nothing more; the remainder
    // checked below would show it.
    env.rt->injectSystem(pf::SystemEvent::FocusGained);
    EXPECT_EQ(user.playCount, plays + 1);
    EXPECT_EQ(remoteLoads, 2);
    EXPECT_EQ(character.lives, 6);
    EXPECT_EQ(character.timeToLife, consts.timeToLife - 150);
    pf::setWallClockOverride(std::nullopt);
}

TEST_F(GameFlowTest, ASaveThatFailsIsToldOnceARun) {
    toMenu();
    const std::string good = DBManager.filePath();
    // A plain file standing where a folder is needed makes the write fail whatever rights the user
    // has.
    const std::filesystem::path blocker = std::filesystem::path(good).parent_path() / "blocker";
    ASSERT_TRUE(pf::Storage::writeFile(blocker.string(), "x"));
    DBManager.setFilePath((blocker / "glimmerdewDB.json").string());
    ::testing::internal::CaptureStderr();
    DBManager.saveGame();
    DBManager.saveGame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(AppState.saveFailureTold);
    // The first and last place found are the same if the text occurs once, but also if it is
    // absent, so the next check is needed too.
    EXPECT_EQ(err.find("Cannot save"), err.rfind("Cannot save")) << "once: " << err;
    EXPECT_NE(err.find("Cannot save"), std::string::npos) << err;
    EXPECT_FALSE(game::onSaveFailed("again")) << "once a run";
    DBManager.setFilePath("");
}

TEST_F(GameFlowTest, SpecialOfferPlayCounts) {
    // Due at play 3 and then every ten plays.
    for (int n : {3, 13, 23, 33}) EXPECT_TRUE(specialOfferDue(n)) << n;
    for (int n : {2, 10, 14}) EXPECT_FALSE(specialOfferDue(n)) << n;
    const int saved = consts.showSpecialOfferAfterPlayNum;
    // Even with the setting at 10, its own multiples don't come due. The value is put back
    // afterwards, as later tests read the same consts.
    consts.showSpecialOfferAfterPlayNum = 10;
    for (int n : {10, 20, 30}) EXPECT_FALSE(specialOfferDue(n)) << n;
    consts.showSpecialOfferAfterPlayNum = saved;
}

TEST_F(GameFlowTest, TheStartUpFetchShowsTheOfferOnItsPlayCount) {
    user.playCount = 13;
    // Marks this as a start, and initData() is called directly without the wait of 100 ms. The
    // play count has to be set first, since the offer depends on it when the callback runs.
    AppState.appStart = true;
    initData();
    ASSERT_TRUE(pendingFetch);
    EXPECT_EQ(offers, 0) << "only when the fetch has ended";
    pendingFetch();
    EXPECT_EQ(offers, 1);
}

TEST_F(GameFlowTest, GamePauseCallsTheSceneOnlyOnAChange) {
    toMenu();
    env.rt->scenes().gotoScene("scene1");
    AppState.pause = false;
    GamePause(true);
    EXPECT_TRUE(AppState.pause);
    GamePause(false);
    EXPECT_FALSE(AppState.pause);
    GamePause(false);
    EXPECT_FALSE(AppState.pause);
}

TEST_F(GameFlowTest, UncaughtErrorsAreSwallowed) {
    toMenu();
    // Thrown from a timer, so it passes through the frame loop. The loop must survive it, and
    // advance() must return as usual.
    env.rt->timers().performWithDelay(1, [] { throw std::runtime_error("boom"); });
    env.rt->advance(20);
    EXPECT_FALSE(env.rt->quitting());
    EXPECT_TRUE(game::onError("x"));
}

TEST_F(GameFlowTest, DumpHoldsTheSharedRecordAndBothPlayerRecords) {
    toMenu();
    const pf::Json d = game::dump();
    EXPECT_EQ(d["AppState"]["currentScene"], "menu");
    EXPECT_EQ(d["AppState"]["MusicVolume"], 0.7);
    EXPECT_TRUE(d["character"].contains("lives"));
    EXPECT_TRUE(d["user"].contains("playCount"));
}

// Start-up against a real data server on 127.0.0.1.
class StartWithDataServerTest : public ::testing::Test {
protected:
    // Unlike in GameFlowTest, the fetch here really goes over the network, so the tests wait with
    // pump() and not with a fixed number of frames.
    testenv::Env env;
    support::DataServer server;

    void SetUp() override {
        startupSteps() = {};
        pf::services().reset();
        auto web = std::make_unique<pf::CurlWeb>((env.dir / "tmp").string());
        web->attach(*env.rt);
        pf::services().setWeb(std::move(web));
        // Points the reader at the local server, so it has to be set before launch().
        consts.remoteBasePath = server.base();
        // The reader's state is static; a promotion left over from another test would otherwise
        // still count as shown.
        appsRemoteDataReader::reset();
    }
    void TearDown() override {
        appsRemoteDataReader::reset();
        startupSteps() = {};
        pf::services().reset();
    }
    void launch() {
        // Must come after SetUp() has cleared the hooks and before the start, which asks for the
        // fetch.
        game::useRemoteData();
        game::start(*env.rt);
    }
    // Frames with a little real time for the network, until `done` holds.
    template <class Pred>
    bool pump(Pred done) {
        // The limit is three seconds of real time. Each round moves the game 16 ms but sleeps only
        // about 1 ms, so game timers run out much sooner than the limit.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            env.rt->advance(16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(StartWithDataServerTest, AnHtmlPageWithStatus200StillEndsTheSplash) {
    // What a login page of a public network sends: the status says success, but the body is no
    // JSON. Start-up must still go on, or the player would stay on the splash.
    server.put("/data/apple/data.txt", "<html><body>Welcome to the hotel network</body></html>", 200, "text/html");
    // Compared afterwards to show that the page changed no setting.
    const int review = consts.askReviewAfterPlayNum;
    launch();
    EXPECT_TRUE(pump([] { return !AppState.splash; }));
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "menu");
    EXPECT_EQ(consts.askReviewAfterPlayNum, review);
    EXPECT_EQ(server.hits("/data/apple/data.txt"), 1);
}

TEST_F(StartWithDataServerTest, APromotionAtStartDoesNotDelayTheSplash) {
    // The fifth start of a returning player.
    pf::Storage::writeFile(env.saveFile(), R"({"isFirstTime": false, "userPlayCount": 4})");
    server.put("/data/apple/data.txt", R"({"promos": [{"id": 3, "android": "com.other.game", "im": "p.png"}]})");
    // A real image from the resources, so that the promotion has a picture to load.
    server.put("/data/p.png", *pf::Storage::readFile(std::string(GD_TEST_RESOURCE_DIR) + "/res/images/erase.png"), 200,
               "image/png");
    launch();
    ASSERT_TRUE(pump([] { return bool(appsRemoteDataReader::promoView()); }));
    EXPECT_EQ(user.playCount, 5);
    EXPECT_TRUE(AppState.splashInRemove) << "the start-up callback ran as the promotion went up";
    EXPECT_TRUE(pump([] { return !AppState.splash; }));
    EXPECT_TRUE(appsRemoteDataReader::promoView()) << "it stays until answered";

    // A resume fetches again, without a callback; the promotion shown is not shown twice.
    env.rt->injectSystem(pf::SystemEvent::Suspend);
    env.rt->injectSystem(pf::SystemEvent::Resume);
    EXPECT_TRUE(pump([&] { return server.hits("/data/apple/data.txt") == 2; }));
}

TEST_F(GameFlowTest, BackWithTheShopOpenOverTheMenuLeavesTheMenuWithoutTheShop) {
    toMenu();
    auto* menu = AppState.currentScene.as<Menu>();
    ASSERT_TRUE(menu);
    menu->openStore();
    // Covers 100 ms, the opening effect and one frame more, after which the shop is the overlay.
    env.rt->advance(100 + GameStoreView::kEffectMs + 20);
    ASSERT_TRUE(dynamic_cast<GameStoreView*>(env.rt->scenes().overlay()));
    EXPECT_TRUE(menu->overlayShowing);
    back();
    env.rt->advance(20);
    EXPECT_FALSE(env.rt->quitting()) << "with the shop up the press falls through to gotoMainScreen";
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "menu");
    EXPECT_FALSE(env.rt->scenes().overlay()) << "the shop goes with the scene it covered";
    // The old menu was freed with the change of scene, so the pointer must be fetched again before
    // use.
    menu = AppState.currentScene.as<Menu>();
    ASSERT_TRUE(menu);
    const int wave = menu->wave;
    env.rt->advance(Menu::kWaveGapMs);
    // One more wave after one gap shows that the timers of the new menu run, and that there is
    // only one set of them.
    EXPECT_EQ(menu->wave, wave + 1) << "the menu is built anew and lives on";
    back();
    env.rt->advance(20);
    EXPECT_TRUE(env.rt->quitting()) << "the menu alone again: back ends the app";
}

// Start-up with the real special offers in place of the counting stand-in.
class StartupOfferTest : public ::testing::Test {
protected:
    testenv::Env env;
    std::function<void()> pendingFetch;
    void SetUp() override {
        startupSteps() = {};
        // Stores the callback without calling it. The test triggers the step after the fetch
        // itself, once for each play count.
        startupSteps().loadRemoteData = [this](std::function<void()> done) { pendingFetch = done; };
        specialOffers.reset();
        game::start(*env.rt);
        env.rt->advance(150);
    }
    void TearDown() override {
        specialOffers.reset();
        startupSteps() = {};
    }
};

TEST_F(StartupOfferTest, TheOfferComesOnPlayCounts3And13And23Only) {
    const std::pair<int, bool> counts[] = {{2, false}, {3, true}, {10, false}, {13, true}, {14, false}, {23, true}};
    for (const auto& [count, due] : counts) {
        // Closes the offer of the round before; otherwise the one opened at play 3 would still be
        // up when play 10 expects none.
        specialOffers.reset();
        user.playCount = count;
        onStartupDataHandled();
        // The offer opens only after this delay, so checking earlier would find none on any play
        // count.
        env.rt->advance(SpecialOffers::kShowDelayMs);
        EXPECT_EQ(bool(specialOffers.openOffer()), due) << "play count " << count;
        EXPECT_EQ(game::dump()["specialOffer"].is_object(), due) << "play count " << count;
    }
}

}  // namespace
