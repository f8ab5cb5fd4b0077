/*
 * Plays the boost meter through its life: the stored level, the rise to an announced one, the
 * celebration of a full one, leaving midway and the tap that explains it. A test sets the stored
 * level and id on the global user where they matter, then calls announce, build and
 * globalBoost::update in that order and moves the virtual clock to the moments it checks. The
 * user, AppState and consts are globals shared with the code under test.
 */
#include "economy/globalBoost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "platform/Web.h"
#include "play/particleEffect.h"
#include "remote/appsRemoteDataReader.h"
#include "state/DBManager.h"
#include "state/user.h"
#include "support/dataServer.h"
#include "support/builtGame.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

using namespace std::chrono_literals;

// Makes itself the current scene on entry, which is how SetUp gets its scene pointer out of
// AppState.
class Stage : public GameScene {
public:
    void enter(const pf::SceneParams&) override { setCurrentScene(this); }
};

// The boost arrives as the game gets it: in a data file from a real local server, read by the
// remote data reader. Then the meter runs on the virtual clock.
class GlobalBoostTest : public ::testing::Test, protected support::BuiltGame {
protected:
    support::DataServer server;
    GameScene* scene = nullptr;

    void SetUp() override {
        if (!support::resourcesBuilt()) GTEST_SKIP() << "the resource folder is not built";
        startBuilt("gd_boost_");
        pf::services().reset();
        auto web = std::make_unique<pf::CurlWeb>((dir / "tmp").string());
        web->attach(*rt);
        pf::services().setWeb(std::move(web));
        consts.remoteBasePath = server.base();
        consts.loadSettings(pf::Json::object());
        appsRemoteDataReader::reset();
        rt->scenes().registerScene("stage", [] { return std::make_unique<Stage>(); });
        rt->scenes().registerScene("other", [] { return std::make_unique<Stage>(); });
        go("stage");
        // Read after go, because Stage::enter is what sets currentScene.
        scene = AppState.currentScene.as<GameScene>();
        particleEffect::Begin();
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, where no runtime was started.
        if (!rt) return;
        particleEffect::End();
        rt->scenes().removeAll();
        appsRemoteDataReader::reset();
        pf::services().reset();
        close();
    }

    // Serves a data file with this boost member (none: no boost) and fetches it.
    void announce(const std::string& boost) {
        const std::string body = boost.empty() ? "{}" : "{\"boost\": " + boost + "}";
        server.put("/data/" + consts.getStoreName() + "/data.txt", body);
        bool done = false;
        appsRemoteDataReader::Load([&] { done = true; });
        // The server answers in real time, so the deadline is on the steady clock, while each turn
        // also gives the runtime 16 virtual ms. The tests therefore time the meter from update,
        // not from zero.
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (!done && std::chrono::steady_clock::now() < end) {
            rt->advance(16);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(done);
    }
    GlobalBoostMeterPtr build() {
        auto m = globalBoost::New(scene->view(), scene, 1, 80, 702);
        rt->advance(500);  // slid in
        return m;
    }
    int rewardLinesOnScreen() const {
        int n = 0;
        for (const auto& c : scene->view().children()) n += c->name == "boostReward";
        return n;
    }
};

TEST_F(GlobalBoostTest, WithoutABoostTheMeterShowsTheStoredLevelAndStays) {
    user.SetBoostVal(0.5);
    announce("");
    auto m = build();
    EXPECT_FLOAT_EQ(m->green->xScale, 0.5f);
    EXPECT_FLOAT_EQ(m->yellow->xScale, 0.5f);
    // The bars share one level but are held at their own maximum: 0.35 for red, 0.75 for yellow.
    // At 0.5 red is past its own and hidden, yellow is not.
    EXPECT_FLOAT_EQ(m->red->xScale, 0.35f);
    EXPECT_FALSE(m->red->isVisible);
    EXPECT_TRUE(m->yellow->isVisible);
    globalBoost::update(m, scene);
    rt->advance(3000);
    EXPECT_FLOAT_EQ(m->green->xScale, 0.5f);
    EXPECT_DOUBLE_EQ(user.LastBoostVal(), 0.5);
    // The meter slid in from 120 to the left and its bottom edge rests on y.
    EXPECT_FLOAT_EQ(m->x, 80);
    EXPECT_NEAR(m->contentBounds().yMax, 702, 1);
}

TEST_F(GlobalBoostTest, ItRisesOnlyForANewerBoostBeyondTheTolerance) {
    // The stored value is 0.4 and lastId is the lowest id still accepted. 0.4005 is within the
    // tolerance, id 2 is below 3, and 0.4 is no rise even with a newer id. An id equal to lastId
    // does rise, as the fourth case shows.
    const struct {
        const char* boost;
        int64_t lastId;
        bool rises;
    } cases[] = {
        {R"({"id": 1, "val": 0.4005})", 1, false},
        {R"({"id": 2, "val": 0.9})", 3, false},
        {R"({"id": 2, "val": 0.4})", 1, false},
        {R"({"id": 1, "val": 0.6})", 1, true},
        {R"({"id": 5, "val": 0.6})", 1, true},
    };
    for (const auto& c : cases) {
        user.SetBoostVal(0.4);
        user.SetBoostId(c.lastId);
        announce(c.boost);
        auto m = build();
        globalBoost::update(m, scene);
        rt->advance(1000);
        EXPECT_EQ(user.GetCurrBoost().has_value(), !c.rises) << c.boost << ": cleared only when shown";
        EXPECT_FLOAT_EQ(m->green->xScale, c.rises ? 0.6f : 0.4f) << c.boost;
        EXPECT_DOUBLE_EQ(user.LastBoostVal(), c.rises ? 0.6 : 0.4) << c.boost;
        // Takes this meter off the scene before the next turn builds another in the same place.
        m->removeSelf();
    }
}

TEST_F(GlobalBoostTest, From04To06TheYellowAndGreenBarsGrowIn400ms) {
    user.SetBoostVal(0.4);
    announce(R"({"id": 1, "val": 0.6})");
    auto m = build();
    globalBoost::update(m, scene);
    EXPECT_FALSE(m->red->isVisible) << "red is past its maximum at once";
    // A full rise takes 2000 ms, so 0.2 takes 400 ms and half of that brings both bars to 0.5. The
    // tolerance of 0.02 stands for 40 ms of movement.
    rt->advance(200);
    EXPECT_NEAR(m->yellow->xScale, 0.5f, 0.02f);
    EXPECT_NEAR(m->green->xScale, 0.5f, 0.02f);
    rt->advance(210);
    EXPECT_FLOAT_EQ(m->yellow->xScale, 0.6f);
    EXPECT_FLOAT_EQ(m->green->xScale, 0.6f);
    EXPECT_TRUE(m->yellow->isVisible);
    EXPECT_EQ(m->yellow->alpha, 1.f) << "shown yellow";
    EXPECT_FALSE(m->celebrating);
}

TEST_F(GlobalBoostTest, BarsPastTheirMaximumFadeOutWhenTheyGetThere) {
    // No level is stored here, so the bars start from 0.01. At 2000 ms for a full rise red needs
    // (0.35 - 0.01) * 2000 = 680 ms, yellow 1480 ms and green, which ends at 0.8, 1580 ms.
    announce(R"({"id": 1, "val": 0.8})");
    auto m = build();
    globalBoost::update(m, scene);
    rt->advance(660);  // red reaches 0.35 at 680 ms
    EXPECT_EQ(m->red->alpha, 1.f);
    // Now at 960 ms, past the end of red's fade at 680 + 250 = 930 ms.
    rt->advance(40 + 260);
    EXPECT_EQ(m->red->alpha, 0.f) << "red faded over 250 ms";
    EXPECT_EQ(m->yellow->alpha, 1.f);
    rt->advance(1600);  // yellow reached 0.75 at 1480 ms, green 0.8 at 1580 ms
    EXPECT_EQ(m->yellow->alpha, 0.f);
    EXPECT_FLOAT_EQ(m->green->xScale, 0.8f);
    EXPECT_EQ(m->green->alpha, 1.f);
}

TEST_F(GlobalBoostTest, AFullBoostCelebratesAndGrantsItsRewards) {
    user.SetBoostVal(0.99);
    user.SetBoostId(4);
    user.addBalls = 1;
    announce(R"({"id": 4, "val": 0.999, "xp": 500, "addBall": 2})");
    auto m = build();
    const int emitters = particleEffect::emitterCounter();
    globalBoost::update(m, scene);
    rt->advance(18);  // 0.009 of a full rise
    ASSERT_TRUE(m->celebrating) << "0.999 counts as full";
    EXPECT_EQ(user.AddBallsNum(), 3) << "boosters are granted at once";
    EXPECT_EQ(user.RemoveBallsNum(), 0);
    EXPECT_DOUBLE_EQ(AppState.bonusXP, 500) << "waiting for the level details page";
    // Completion starts the meter over at 0.01 and stores the boost's id plus one, 4 + 1 = 5, so
    // id 4 is too old from here on.
    EXPECT_DOUBLE_EQ(user.LastBoostVal(), 0.01);
    EXPECT_EQ(user.LastBoostId(), 5);
    EXPECT_FALSE(m->headline.expired());

    // Completion came at 18 ms, so the checks below fall 990, 1010, 1990 and 2010 ms after it,
    // just either side of the two lines.
    rt->advance(990);
    EXPECT_EQ(m->rewardLines, 0);
    rt->advance(20);
    EXPECT_EQ(m->rewardLines, 1) << "the first line at 1000 ms";
    EXPECT_EQ(rewardLinesOnScreen(), 1);
    rt->advance(980);
    EXPECT_EQ(m->rewardLines, 1);
    rt->advance(20);
    EXPECT_EQ(m->rewardLines, 2) << "the second at 2000 ms";
    EXPECT_EQ(particleEffect::emitterCounter() - emitters, 4) << "four fireworks, 500 ms apart";
    rt->advance(1500);
    EXPECT_EQ(m->rewardLines, 2) << "no remove-candy line without removeBall";
    EXPECT_EQ(rewardLinesOnScreen(), 0) << "each line grows, fades and goes";

    rt->advance(2100);  // 5.6 s after completion: the headline faded over 500 ms from 5 s
    EXPECT_TRUE(m->headline.expired());
    EXPECT_FALSE(m->celebrating);
    for (const auto& bar : {m->red, m->yellow, m->green}) {
        EXPECT_FLOAT_EQ(bar->xScale, 0.01f);
        EXPECT_TRUE(bar->isVisible && bar->alpha == 1.f);
    }

    // The same boost brought again by a later fetch never shows again.
    announce(R"({"id": 4, "val": 1})");
    // Id 4 is below the stored 5, so neither the bar nor the booster count moves.
    globalBoost::update(m, scene);
    rt->advance(3000);
    EXPECT_FLOAT_EQ(m->green->xScale, 0.01f);
    EXPECT_EQ(user.AddBallsNum(), 3);
}

TEST_F(GlobalBoostTest, LeavingTheSceneMidwayStopsEverything) {
    user.SetBoostVal(0.2);
    announce(R"({"id": 1, "val": 1, "xp": 50, "removeBall": 1})");
    auto m = build();
    globalBoost::update(m, scene);
    rt->advance(1000);  // the green bar is filling (0.2 to 1 takes 1600 ms)
    // With the test's own pointer dropped, expiry shows that nothing else, such as a running
    // transition or timer, keeps the meter alive.
    std::weak_ptr<GlobalBoostMeter> weak = m;
    m.reset();
    go("other");
    // 600 ms of the rise and about 5.6 s of celebration were left, so 8 s would show a callback
    // that survived.
    rt->advance(8000);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(user.RemoveBallsNum(), 0) << "the completion never ran";
    EXPECT_DOUBLE_EQ(AppState.bonusXP, 0);
}

TEST_F(GlobalBoostTest, ATapExplainsTheMeter) {
    announce("");
    auto m = build();
    const size_t before = scene->view().numChildren();
    const pf::Bounds b = m->contentBounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    ASSERT_TRUE(utils::modalBoxOpen());
    EXPECT_EQ(scene->view().numChildren(), before + 1) << "the shaded background over the meter's parent";
    auto shade = scene->view().children().back();
    EXPECT_FLOAT_EQ(shade->alpha, 0.7f);
    pf::KeyEvent enter;
    enter.keyName = "enter";
    enter.phase = pf::KeyPhase::Up;
    EXPECT_TRUE(utils::modalKey(enter));  // "Got It!"
    EXPECT_FALSE(utils::modalBoxOpen());
    EXPECT_EQ(scene->view().numChildren(), before);
}

}  // namespace
