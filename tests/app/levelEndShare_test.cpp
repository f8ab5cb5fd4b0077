// The share button of the real level end page wired as start-up wires it: the bonus rises on
// the page's rank bar, the page posts once, and an answer that comes after the page has gone
// still pays the coins.
#include <gtest/gtest.h>

#include <memory>

#include "app/game.h"
#include "platform/Facebook.h"
#include "play/hud.h"
#include "remote/FacebookClient.h"
#include "screens/levelEnd.h"
#include "screens/screensEnv.h"

namespace {

// Puts a fake Facebook behind the real client and the real share handler, so that a test plays the
// service's part by sending events. The pages, the alerts and the runtime come from ScreensTest.
class LevelEndShareTest : public screensenv::ScreensTest {
protected:
    // Not owned: the services hold the fake, and this pointer is only for driving and reading it.
    pf::FakeFacebook* facebook = nullptr;

    void SetUp() override {
        ScreensTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the runtime is used.
        if (IsSkipped()) return;
        auto f = std::make_unique<pf::FakeFacebook>();
        facebook = f.get();
        pf::services().setFacebook(std::move(f));
        AppState.fb = std::make_shared<FacebookClient>("418263907351846", nullptr, std::vector<std::string>{});
        levelEndShare() = game::shareFromLevelEnd;
        AppState.hud = Hud::Init();
    }
    void TearDown() override {
        // The hook is global and would otherwise stay set for the tests that follow.
        levelEndShare() = {};
        ScreensTest::TearDown();
    }

    // A won level's end page with its buttons up and its coins credited.
    LevelEnd* wonPage(int64_t score) {
        LevelOutcome o;
        o.won = o.moved = true;
        o.score = score;
        go(consts.levelEndScreenName, o);
        rt->advance(6000);
        auto* p = page<LevelEnd>();
        // ASSERT cannot be used in a function that returns a value, so each test checks the
        // pointer itself.
        EXPECT_TRUE(p && p->shareButton);
        return p;
    }
    void press(LevelEnd& p) {
        tapCentre(*p.shareButton);
        rt->advance(50);
    }
    // A "session" event carries its text in phase, any other type in response.
    static pf::FacebookEvent answer(const char* type, const char* phaseOrResponse) {
        pf::FacebookEvent e;
        e.type = type;
        if (e.type == "session") e.phase = phaseOrResponse;
        else e.response = phaseOrResponse;
        return e;
    }
};

TEST_F(LevelEndShareTest, TheBonusRisesOnTheRankBarAndThePagePostsOnce) {
    LevelEnd* p = wonPage(180);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(character.totalxp, 180);
    press(*p);
    ASSERT_EQ(facebook->logins, 1);
    facebook->send(answer("session", "login"));
    ASSERT_EQ(facebook->dialogs.size(), 1u);
    facebook->send(answer("dialog", "fbconnect://success?post_id=7_8"));
    EXPECT_TRUE(p->shared);
    EXPECT_FALSE(p->shareButton->isEnabled()) << "spent, and it shows";
    ASSERT_TRUE(p->bonusText);
    EXPECT_LT(p->bonusText->alpha, 1.f);
    // With the page open the 50 bonus coins are not paid at once: the total stays at 180 until the
    // bar has run, then reads 230.
    EXPECT_EQ(character.totalxp, 180) << "the bar counts the bonus in";
    rt->advance(1500);
    EXPECT_EQ(character.totalxp, 230);
    EXPECT_EQ(p->sBar->xp->text(), "230");
    alerts->answer(1);
    press(*p);
    press(*p);
    EXPECT_EQ(facebook->dialogs.size(), 1u) << "one bonus per visit";
    EXPECT_EQ(p->dumpState()->at("shareState"), "posted");
}

// After the scene change p no longer points to a living page, so only the globals are checked. The
// total is 230 without advancing the runtime, as no bar is left to count it in.
TEST_F(LevelEndShareTest, AnAnswerAfterThePageHasGoneStillPays) {
    LevelEnd* p = wonPage(180);
    ASSERT_NE(p, nullptr);
    press(*p);
    facebook->send(answer("session", "login"));
    ASSERT_EQ(facebook->dialogs.size(), 1u);
    go("plain");
    rt->advance(100);
    ASSERT_EQ(page<LevelEnd>(), nullptr);
    facebook->send(answer("dialog", "fbconnect://success?post_id=7_9"));
    EXPECT_EQ(character.totalxp, 230);
    EXPECT_TRUE(user.hasPostedToFacebook());
    EXPECT_EQ(rt->errorCount(), 0);
}

}  // namespace
