#include "platform/GameNetwork.h"

#include "ServiceFixture.h"

namespace {

const std::string kBoard = "com.radededidodoze.glimmerdew.leaderboards.ranks";

class GameNetworkTest : public pf::test::ServiceFixture {
protected:
    pf::LocalGameNetwork& net() { return dynamic_cast<pf::LocalGameNetwork&>(pf::services().gameNetwork()); }
    std::vector<pf::GameNetworkEvent> events;
    pf::GameNetworkCallback record() {
        return [this](const pf::GameNetworkEvent& e) { events.push_back(e); };
    }
};

}  // namespace

TEST_F(GameNetworkTest, BothProvidersSignInTheLocalPlayer) {
    net().init("gamecenter", record());
    EXPECT_TRUE(events.empty()) << "answered inside the call";
    frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "init");
    EXPECT_TRUE(events[0].data);
    EXPECT_TRUE(net().isSignedIn());

    startRuntime();
    events.clear();
    net().init("google", record());
    frame();
    EXPECT_FALSE(net().isSignedIn());
    net().login(true, record());
    frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, "login");
    EXPECT_FALSE(events[1].isError);
    EXPECT_TRUE(net().isSignedIn());
}

TEST_F(GameNetworkTest, OfflineSignInsFail) {
    net().setOffline(true);
    net().init("google", record());
    net().login(true, record());
    net().init("nonsense", record());
    frame();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[1].isError);
    EXPECT_TRUE(events[2].isError);
    EXPECT_FALSE(net().isSignedIn());
}

TEST_F(GameNetworkTest, TheBoardKeepsTheBestScoreAcrossRuns) {
    net().init("gamecenter", {});
    net().setHighScore(kBoard, 500);
    net().setHighScore(kBoard, 300);
    startRuntime();
    net().init("gamecenter", {});
    net().setHighScore(kBoard, 800, record());
    frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].isError);
    const auto board = net().board(kBoard);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].score, 800);
    EXPECT_TRUE(std::filesystem::exists(docs() + "/platform/leaderboards.json"));
}

TEST_F(GameNetworkTest, WrongTypedMembersOfTheBoardFileAreSkippedNotFatal) {
    net().init("gamecenter", {});
    net().setHighScore(kBoard, 10, record());
    frame();
    ASSERT_EQ(events.size(), 1u);
    const std::string me = events[0].playerId;
    const std::string file = docs() + "/platform/leaderboards.json";
    pf::Json boards;
    boards[kBoard][me] = {{"alias", 3}, {"score", "lots"}};
    boards[kBoard]["other"] = {{"alias", 7}, {"score", 50}, {"date", pf::Json::array()}};
    boards[kBoard]["broken"] = {{"score", nullptr}};
    boards["another"] = pf::Json::array({1, 2});
    ASSERT_TRUE(pf::Storage::writeFile(file, boards.dump()));

    net().setHighScore(kBoard, 20, record());
    frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].isError);
    const auto board = net().board(kBoard);
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].playerId, "other");
    EXPECT_EQ(board[0].alias, "other") << "an alias that is no text reads as absent";
    EXPECT_EQ(board[0].date, "");
    EXPECT_EQ(board[1].score, 20);
    net().showLeaderboards();
    EXPECT_TRUE(net().overlay());
}

TEST_F(GameNetworkTest, ABoardIsHeadedByTheNameTheGameGaveIt) {
    const std::string opaque = "CgkIu9vS8PQeEAIQAQ";
    net().init("gamecenter", {});
    net().setHighScore(opaque, 90);
    net().setHighScore(kBoard, 80);
    net().nameLeaderboard(opaque, "Ranks");
    net().showLeaderboards();
    ASSERT_TRUE(net().overlay());
    std::vector<std::string> headings;
    for (const auto& row : net().overlay()->def().rows)
        if (row.second.empty()) headings.push_back(row.first);
    std::sort(headings.begin(), headings.end());
    EXPECT_EQ(headings, (std::vector<std::string>{"Ranks", "ranks"}));
}

TEST_F(GameNetworkTest, TheOverlayNamesItsScopeInWords) {
    net().init("gamecenter", {});
    const struct {
        std::string scope, shown;
    } cases[] = {{"AllTime", "All time"}, {"", "All time"}, {"Week", "This week"}, {"Today", "Today"}};
    for (const auto& c : cases) {
        net().showLeaderboards(c.scope);
        ASSERT_TRUE(net().overlay());
        const std::string caption = net().overlay()->def().caption;
        EXPECT_EQ(caption.substr(caption.rfind("  ") + 2), c.shown) << "scope \"" << c.scope << "\"";
        key("back");
    }
}

TEST_F(GameNetworkTest, ScoresNeedASignIn) {
    net().setHighScore(kBoard, 500, record());
    frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isError);
    EXPECT_TRUE(net().board(kBoard).empty());
}

TEST_F(GameNetworkTest, TheOverlayShowsTheBoardAndClosesWithEscapeOrItsButton) {
    net().init("gamecenter", {});
    net().setHighScore(kBoard, 1234);
    for (bool byKey : {true, false}) {
        net().showLeaderboards();
        auto overlay = net().overlay();
        ASSERT_TRUE(overlay);
        const auto& rows = overlay->def().rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].second, "1234");
        if (byKey)
            key("back");
        else
            press(1);
        EXPECT_FALSE(net().overlay());
        EXPECT_FALSE(rt().quitting()) << "the back key closed the overlay, not the app";
    }
}
