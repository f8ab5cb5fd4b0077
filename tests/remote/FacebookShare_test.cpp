// The share flow of a won level against the recording Facebook and alert fakes: log-in when
// needed, one post per press however often the button is pressed, the bonus of a confirmed
// post (50 the first time ever, 25 after), and nothing for a closed dialog or a failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/Facebook.h"
#include "platform/Services.h"
#include "remote/FacebookClient.h"
#include "remote/FacebookShare.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/freshSave.h"
#include "support/headlessWorld.h"

namespace {

// Stands in for the answer to a log-in. The tests use the phases "login", "loginCancelled" and
// "loginFailed".
pf::FacebookEvent session(const char* phase) {
    pf::FacebookEvent e;
    e.type = "session";
    e.phase = phase;
    return e;
}

// Stands in for the answer to the feed dialog. An error carries its own message, which the player
// is expected to see in the alert.
pf::FacebookEvent dialogAnswer(const std::string& response, bool error = false) {
    pf::FacebookEvent e;
    e.type = "dialog";
    e.response = response;
    e.isError = error;
    if (error) e.errorMessage = "The post could not be published";
    return e;
}

// Both answers use the success address. What tells a published post from a closed dialog is the
// `post_id` parameter, so success alone must not earn a bonus.
const pf::FacebookEvent kPosted = dialogAnswer("fbconnect://success?post_id=1_2");
const pf::FacebookEvent kClosed = dialogAnswer("fbconnect://success");

class FacebookShareTest : public ::testing::Test, protected support::HeadlessWorld {
protected:
    // `pf::services()` owns both fakes. These plain pointers serve to send answers and read what
    // was recorded, and may not be used after the services are reset in `TearDown`.
    pf::FakeFacebook* facebook = nullptr;
    pf::FakeAlerts* alerts = nullptr;
    FacebookClientPtr fb;
    // One level end page: its bonuses and its posted-here flag.
    struct Page {
        // A list rather than a sum, so that a bonus credited twice shows up as two entries.
        std::vector<int> credited;
        bool posted = false;
    };

    // The save file is made fresh before `loadGame`, so no earlier test's first-post mark leaks
    // in. The fakes are installed before the client is made and before anything is pressed.
    void SetUp() override {
        open("gd_fbshare_");
        start(runtimeDef());
        support::freshSave(saveFile());
        DBManager.attach(AppState);
        DBManager.loadGame();
        pf::services().reset();
        auto f = std::make_unique<pf::FakeFacebook>();
        // The address is taken before the move, since the unique pointer is empty afterwards.
        facebook = f.get();
        pf::services().setFacebook(std::move(f));
        auto a = std::make_unique<pf::FakeAlerts>();
        alerts = a.get();
        pf::services().setAlerts(std::move(a));
        consts.FBGameId = "418263907351846";
        fb = std::make_shared<FacebookClient>(consts.FBGameId, nullptr,
                                              std::vector<std::string>{"basic_info", "publish_stream", "user_likes"});
    }
    void TearDown() override {
        pf::services().reset();
    }

    // The callbacks hold `page` by reference, so the page must outlive the share it starts. The
    // flow learns through `postedHere` whether this page has earned its bonus, and reports back
    // through `credit` and `markPosted`.
    ShareRequest request(Page& page, int64_t score = 180) {
        ShareRequest r;
        r.score = score;
        r.postedHere = [&page] { return page.posted; };
        r.credit = [&page](int bonus) { page.credited.push_back(bonus); };
        r.markPosted = [&page] { page.posted = true; };
        return r;
    }
    // Presses the button of `page` and goes through log-in (when asked) and the feed dialog,
    // answering the dialog with `answer` and dismissing the alert that follows.
    void share(Page& page, const pf::FacebookEvent& answer) {
        // A rise in the log-in count shows that this press asked for one. Later shares in the same
        // test are already logged in, and then no session event is sent.
        const int logins = facebook->logins;
        facebookShare::press(*fb, request(page));
        if (facebook->logins > logins) facebook->send(session("login"));
        // A failed assertion here leaves this helper but not the calling test, which goes on with
        // its own checks.
        ASSERT_FALSE(facebook->dialogs.empty());
        facebook->send(answer);
        // A closed dialog raises no alert, hence the test. Answering the alert is also what ends
        // the external action and lets the next press through.
        if (alerts->isShowing()) alerts->answer(1);
    }
};

// Three separate pages show that the size of the bonus hangs on the player's own mark and not on
// the page: each page earns one, but only the first post ever is worth 50.
TEST_F(FacebookShareTest, FirstConfirmedPostGivesFiftyAndMarksThePlayerLaterOnesTwentyFive) {
    Page first, second, third;
    share(first, kPosted);
    EXPECT_EQ(first.credited, std::vector<int>{50});
    EXPECT_TRUE(first.posted);
    EXPECT_TRUE(user.hasPostedToFacebook());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, i10l.getString("fbPostTitle"));
    EXPECT_EQ(alerts->shown[0].message, i10l.format("fbPostSuccessTextBonus", {50}));
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"Ok"});
    EXPECT_FALSE(AppState.externalActionActive) << "cleared when the alert is dismissed";

    share(second, kPosted);
    share(third, kPosted);
    EXPECT_EQ(second.credited, std::vector<int>{25});
    EXPECT_EQ(third.credited, std::vector<int>{25});
    EXPECT_EQ(facebook->logins, 1) << "one log-in serves the run";

    // The first-post mark is saved with the account record.
    user = AccountRecord{};
    // The record was blanked just above, so a mark found after loading can only have come from the
    // file.
    DBManager.loadGame();
    EXPECT_TRUE(user.hasPostedToFacebook());
}

// Presses are held off at four points: during the log-in, while the dialog is open, while the
// alert is up, and afterwards because this page has already posted.
TEST_F(FacebookShareTest, PressesWhileFacebookHasTheScreenPostOnce) {
    Page page;
    facebookShare::press(*fb, request(page));
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->logins, 1);
    EXPECT_TRUE(AppState.externalActionActive);
    facebook->send(session("login"));
    // The dialog opens by itself once the log-in succeeds. The second press made meanwhile was
    // dropped, not queued, so there is one dialog and not two.
    ASSERT_EQ(facebook->dialogs.size(), 1u);
    facebookShare::press(*fb, request(page));
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->dialogs.size(), 1u) << "the dialog is open: presses are ignored";
    facebook->send(kPosted);
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(page.credited, std::vector<int>{50});
    // Dismissing the alert clears `externalActionActive`, so from here it is the page's posted
    // flag that stops the next press.
    alerts->answer(1);
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->dialogs.size(), 1u) << "this page has earned its bonus";
    EXPECT_EQ(page.credited.size(), 1u);
}

TEST_F(FacebookShareTest, TheFeedPostDescribesScoreRankAndCoinsAndLinksToTheStore) {
    // Rank 23 lies past the last named rank, so the text must join the name of rank 20 with the
    // true number 23.
    character.rank = 23;
    character.totalxp = 123456;
    Page page;
    facebookShare::press(*fb, request(page, 4321));
    facebook->send(session("login"));
    ASSERT_EQ(facebook->dialogs.size(), 1u);
    const auto& call = facebook->dialogs[0];
    EXPECT_EQ(call.action, "feed");
    EXPECT_EQ(facebook->appId, "418263907351846");
    EXPECT_EQ(facebook->permissions, (std::vector<std::string>{"basic_info", "publish_stream", "user_likes"}));
    const auto& p = call.params;
    EXPECT_EQ(p.at("link"), consts.FBGameURL());
    EXPECT_EQ(p.at("name"), "Glimmerdew");
    EXPECT_EQ(p.at("caption"), i10l.getString("fbPostCaption"));
    // The post carries neither a picture nor a recipient, so the keys must be absent rather than
    // empty.
    EXPECT_EQ(p.count("picture"), 0u);
    EXPECT_EQ(p.count("to"), 0u);
    EXPECT_EQ(p.at("description"), i10l.format("fbPostScore", {4321}) +
                                       i10l.format("fbPostRank", {i10l.getString("rankName20"), 23, 123456}) +
                                       i10l.getString("fbPostJoin"));
}

// Ranks are clamped to 1 to 20 before the name is looked up: 23 gives the name of 20, and 0 gives
// that of 1.
TEST_F(FacebookShareTest, RankNames) {
    struct Case {
        int rank;
        const char* key;
    };
    // Ranks past the last named one keep its name; a player below rank 1 gets the first name
    // rather than a key shown as text.
    for (const Case& c : {Case{23, "rankName20"}, Case{20, "rankName20"}, Case{7, "rankName7"}, Case{1, "rankName1"},
                          Case{0, "rankName1"}}) {
        EXPECT_EQ(facebookShare::rankName(c.rank), i10l.getString(c.key)) << c.rank;
        // If a string were missing and its key came back instead, the comparison above would still
        // hold. This one makes sure a real name was found.
        EXPECT_NE(facebookShare::rankName(c.rank), c.key);
    }
    EXPECT_NE(facebookShare::description(10, 23, 5).find(i10l.getString("rankName20") + " of rank 23"),
              std::string::npos);
}

// Closing the dialog must leave the player's first-post mark unset. The second share then opens a
// new dialog without another log-in and still earns 50.
TEST_F(FacebookShareTest, AClosedDialogGivesNothingAndTheButtonWorksAgain) {
    Page page;
    share(page, kClosed);
    EXPECT_TRUE(page.credited.empty());
    EXPECT_FALSE(page.posted);
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_FALSE(AppState.externalActionActive);
    EXPECT_FALSE(user.hasPostedToFacebook());
    share(page, kPosted);
    EXPECT_EQ(facebook->dialogs.size(), 2u);
    EXPECT_EQ(page.credited, std::vector<int>{50}) << "the first post ever still counts double";
}

// An error differs from a closed dialog in that it raises an alert, and presses stay blocked until
// that is answered. The next press goes straight to the dialog, because the log-in still holds.
TEST_F(FacebookShareTest, AFailedPostShowsTheErrorAndMayBeTriedAgain) {
    Page page;
    facebookShare::press(*fb, request(page));
    facebook->send(session("login"));
    facebook->send(dialogAnswer("", true));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, i10l.getString("fbPostFailedTitle"));
    EXPECT_EQ(alerts->shown[0].message, "The post could not be published");
    EXPECT_TRUE(AppState.externalActionActive) << "until the alert is dismissed";
    alerts->answer(1);
    EXPECT_FALSE(AppState.externalActionActive);
    EXPECT_TRUE(page.credited.empty());
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->dialogs.size(), 2u);
}

// The two outcomes differ in `canLogIn`. After a cancel it stays true and the next press asks
// again. After a failure it is false, so the third press neither logs in nor opens a dialog.
TEST_F(FacebookShareTest, AFailedLogInLeavesTheButtonInertForTheRunACancelledOneMayBeRetried) {
    Page page;
    facebookShare::press(*fb, request(page));
    facebook->send(session("loginCancelled"));
    EXPECT_FALSE(AppState.externalActionActive);
    EXPECT_TRUE(facebook->dialogs.empty());
    EXPECT_TRUE(fb->canLogIn());

    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->logins, 2);
    facebook->send(session("loginFailed"));
    EXPECT_FALSE(fb->canLogIn());
    facebookShare::press(*fb, request(page));
    EXPECT_EQ(facebook->logins, 2);
    EXPECT_TRUE(facebook->dialogs.empty());
    EXPECT_TRUE(alerts->shown.empty()) << "no message for the log-in itself";
}

TEST_F(FacebookShareTest, AListenerSeesEveryEventFirstAndMayConsumeIt) {
    std::vector<std::string> seen;
    // Returning true consumes the event, which here happens for "loginFailed" alone.
    fb->listener = [&seen](const pf::FacebookEvent& e) {
        seen.push_back(e.type + ":" + e.phase);
        return e.phase == "loginFailed";
    };
    int answers = 0;
    fb->login([&answers](const pf::FacebookEvent&) { ++answers; });
    facebook->send(session("loginFailed"));
    // The consumed failure neither answers the waiting callback nor drops it: the callback is
    // still there for the "login" that follows.
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(fb->canLogIn()) << "a consumed event changes nothing";
    facebook->send(session("login"));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(fb->isLoggedIn());
    facebook->send(session("login"));
    EXPECT_EQ(answers, 1) << "the log-in callback runs once";
    // The listener saw the consumed event and the repeated log-in as well, though the callback ran
    // for just one of the three.
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
