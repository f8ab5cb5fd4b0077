/*
 * Checks the account record: play count and booster counts, boosts read from remote data, sign-in
 * per platform, store transactions and scores sent to the ranks board. The fixture puts fake
 * network and alert services in place, so a sign-in or score runs through the real record code and
 * ends in lists the tests can read. The platform name in consts decides which provider and which
 * board id are used, and the attached debug flag decides whether messages appear as alerts.
 */
#include "state/user.h"

#include <gtest/gtest.h>

#include "StateFixture.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/GameNetwork.h"
#include "platform/Services.h"

namespace {

// Extends the save-file fixture with fake services and a switchable platform. Since consts and the
// services are global, SetUp keeps a copy of the first and TearDown puts both back.
class UserTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        m_consts = consts;
        auto network = std::make_unique<pf::FakeGameNetwork>();
        // The raw pointer is taken before ownership moves to the services. It stays usable until
        // they are reset in TearDown.
        m_network = network.get();
        pf::services().setGameNetwork(std::move(network));
        auto alerts = std::make_unique<pf::FakeAlerts>();
        m_alerts = alerts.get();
        pf::services().setAlerts(std::move(alerts));
    }
    void TearDown() override {
        pf::services().reset();
        // The manager may still point at m_shared, which dies with this fixture, so it is detached
        // before the rest of the cleanup.
        DBManager.detach();
        consts = m_consts;
        StateTest::TearDown();
    }
    void onDevice(const char* platform) {
        PlatformFacts f;
        f.platformName = platform;
        consts.loadPlatformFacts(f);
    }
    // Turns the debug switch on for the code that reports through alerts.
    void debugOn() {
        m_shared.debug = true;
        DBManager.attach(m_shared, &m_shared.debug);
    }

    struct Shared : SavedSettings {
        bool debug = false;
    } m_shared;
    Consts m_consts;
    pf::FakeGameNetwork* m_network = nullptr;
    pf::FakeAlerts* m_alerts = nullptr;
};

TEST_F(UserTest, PlayCountAndBoosterDefaults) {
    writeFile(R"({"userPlayCount": 9})");
    DBManager.loadGame();
    // The saved 9 becomes 10 because loading counts the launch.
    EXPECT_EQ(user.playCount, 10);
    EXPECT_EQ(user.getLives(), 8);
    user.updateAddBalls(-1);
    // A negative count is kept as it stands, with no clamp at zero.
    EXPECT_EQ(user.AddBallsNum(), -1);
    user.updateRemoveBalls(3);
    EXPECT_EQ(user.RemoveBallsNum(), 3);
}

// The optional rewards stay empty when the data leaves them out, which differs from a reward of 0.
// Data without an id, or data that is not an object, gives no boost at all.
TEST_F(UserTest, BoostFromRemoteData) {
    auto b = Boost::fromJson(pf::Json::parse(R"({"id": 4, "val": 0.6, "xp": 50, "removeBall": 2})"));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->id, 4);
    EXPECT_DOUBLE_EQ(b->val, 0.6);
    EXPECT_EQ(b->xp, std::optional<double>(50));
    EXPECT_FALSE(b->addBall.has_value());
    EXPECT_EQ(b->removeBall, std::optional<int>(2));
    EXPECT_FALSE(Boost::fromJson(pf::Json::parse(R"({"val": 0.6})")).has_value());
    EXPECT_FALSE(Boost::fromJson(pf::Json::parse("[1]")).has_value());
}

// On iPhone OS setting up the provider already signs the player in, so no separate login call
// follows; Android needs exactly one. Either way the callback is answered once and then released.
TEST_F(UserTest, SignInUsesEachPlatformsProvider) {
    const struct {
        const char* platform;
        const char* provider;
        int logins;
    } cases[] = {{"iPhone OS", "gamecenter", 0}, {"Android", "google", 1}};
    for (const auto& c : cases) {
        onDevice(c.platform);
        // A record that is already signed in would return without contacting the service, so each
        // row starts with a new one.
        user = AccountRecord{};
        m_network->providers.clear();
        m_network->logins = 0;
        std::vector<bool> answers;
        user.Login({}, {}, [&](bool ok) { answers.push_back(ok); });
        EXPECT_EQ(m_network->providers, std::vector<std::string>{c.provider}) << c.platform;
        EXPECT_EQ(m_network->logins, c.logins) << c.platform;
        EXPECT_EQ(answers, std::vector<bool>{true}) << c.platform;
        EXPECT_TRUE(user.isLoggedIn) << c.platform;
        EXPECT_FALSE(user.loginCBFunc) << c.platform;
    }
}

// Failure reaches the caller through the callback in any case; the alert is an extra that needs
// the debug flag.
TEST_F(UserTest, FailedSignInAnswersFalseAndAlertsOnlyInDebug) {
    m_network->signInSucceeds = false;
    for (const char* platform : {"iPhone OS", "Android"}) {
        onDevice(platform);
        std::vector<bool> answers;
        user.SilentLogin([&](bool ok) { answers.push_back(ok); });
        EXPECT_EQ(answers, std::vector<bool>{false}) << platform;
        EXPECT_FALSE(user.isLoggedIn);
    }
    EXPECT_TRUE(m_alerts->shown.empty());

    debugOn();
    // No callback is given here, so a failed sign-in must also cope with having nobody to answer.
    user.SilentLogin();
    ASSERT_EQ(m_alerts->shown.size(), 1u);
    EXPECT_EQ(m_alerts->shown[0].title, i10l.getString("gameNetworkLoginFailTitle"));
    EXPECT_EQ(m_alerts->shown[0].message, i10l.getString("gameNetworkLoginFailText"));
    EXPECT_EQ(m_alerts->shown[0].buttons, std::vector<std::string>{"OK"});
}

// A second sign-in stops early: it contacts no provider and does not call the callback. A caller
// that waits for an answer must therefore check isLoggedIn first.
TEST_F(UserTest, SignInWhileSignedInReturnsWithoutAnswering) {
    onDevice("Android");
    user.SilentLogin();
    ASSERT_TRUE(user.isLoggedIn);
    m_network->providers.clear();
    bool called = false;
    user.Login({}, {}, [&](bool) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(m_network->providers.empty());
    EXPECT_TRUE(m_alerts->shown.empty());
    debugOn();
    user.SilentLogin();
    ASSERT_EQ(m_alerts->shown.size(), 1u);
    EXPECT_EQ(m_alerts->shown[0].title, "User Already logged in");
}

TEST_F(UserTest, ALaterSignInReplacesThePendingCallback) {
    onDevice("iPhone OS");
    // Holding back the answers leaves the first sign-in pending while the second one starts. There
    // is room for one callback, so the first is dropped without an answer and the second gets
    // exactly one.
    m_network->answerAtOnce = false;
    int first = 0, second = 0;
    user.Login({}, {}, [&](bool) { ++first; });
    user.Login({}, {}, [&](bool) { ++second; });
    m_network->flush();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(user.isLoggedIn);
}

TEST_F(UserTest, TransactionsAreKeptInOrderAndCountedInDebug) {
    user.AddTransaction({{"state", "purchased"}, {"identifier", "t1"}});
    EXPECT_TRUE(m_alerts->shown.empty());
    debugOn();
    user.AddTransaction({{"state", "refunded"}, {"identifier", "t2"}});
    ASSERT_EQ(user.transactions.size(), 2u);
    EXPECT_EQ(user.transactions[0]["identifier"], "t1");
    ASSERT_EQ(m_alerts->shown.size(), 1u);
    EXPECT_EQ(m_alerts->shown[0].title, "Store Transactions");
    // The count is taken after the new entry is added and includes the one added before debugging
    // was on.
    EXPECT_EQ(m_alerts->shown[0].message, "Number is 2");
}

TEST_F(UserTest, SignInNamesTheRanksBoardForTheService) {
    consts.leaderBoards.ranks.android = "CgkIu9vS8PQeEAIQAQ";
    onDevice("Android");
    user.SilentLogin();
    EXPECT_EQ(m_network->titles["CgkIu9vS8PQeEAIQAQ"], i10l.getString("leaderboardRanks"));
    // If the text equalled its key, the comparison above would pass while the board showed the
    // bare key as its title.
    EXPECT_NE(i10l.getString("leaderboardRanks"), "leaderboardRanks");
}

// The total is saved whether or not the player is signed in, but a score set while signed out is
// not sent later: after the sign-in only 450 arrives, not 300.
TEST_F(UserTest, TotalXPGoesToTheRanksBoardOnlyWhenSignedIn) {
    consts.leaderBoards.ranks.android = "CgkIu9vS8PQeEAIQAQ";
    onDevice("Android");
    DBManager.loadGame();
    character.SetTotalXP(300);
    EXPECT_TRUE(m_network->scores.empty());

    user.SilentLogin();
    character.SetTotalXP(450);
    ASSERT_EQ(m_network->scores.size(), 1u);
    EXPECT_EQ(m_network->scores[0].leaderboardId, "CgkIu9vS8PQeEAIQAQ");
    EXPECT_DOUBLE_EQ(m_network->scores[0].value, 450);

    // The board is looked up for each score, so a changed platform takes effect without a new
    // sign-in.
    onDevice("iPhone OS");
    character.SetTotalXP(500);
    ASSERT_EQ(m_network->scores.size(), 2u);
    EXPECT_EQ(m_network->scores[1].leaderboardId, "com.radededidodoze.glimmerdew.leaderboards.ranks");
    EXPECT_EQ(readBack()["characterTotalXP"], 500);
}

}  // namespace
