#include "platform/Facebook.h"

#include "ServiceFixture.h"

namespace {

class FacebookTest : public pf::test::ServiceFixture {
protected:
    pf::Facebook& fb() { return pf::services().facebook(); }
    void login(int button) {
        fb().login("418263907351846", [this](const pf::FacebookEvent& e) { events.push_back(e); },
                   {"basic_info", "publish_stream", "user_likes"});
        frame();
        if (button) press(button);
        frame();
    }
    void feed() {
        fb().showDialog("feed", {{"name", "Glimmerdew"}, {"caption", "Level 7"}, {"description", "4210 points"},
                                 {"link", "https://play.google.com/store/apps/details?id=com.radededidodoze.glimmerdew"}});
        frame();
    }
    std::vector<pf::FacebookEvent> events;
};

}  // namespace

TEST_F(FacebookTest, LogInThenPost) {
    login(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "session");
    EXPECT_EQ(events[0].phase, "login");
    EXPECT_TRUE(fb().isLoggedIn());
    feed();
    EXPECT_EQ(events.size(), 1u) << "no answer before the player chooses";
    press(2);
    frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, "dialog");
    EXPECT_FALSE(events[1].isError);
    EXPECT_NE(events[1].response.find("post_id="), std::string::npos) << events[1].response;
}

TEST_F(FacebookTest, ACancelledFeedDialogPostsNothing) {
    login(2);
    feed();
    press(1);
    frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, "dialog");
    EXPECT_FALSE(events[1].isError);
    EXPECT_EQ(events[1].response.find("post_id="), std::string::npos);
}

TEST_F(FacebookTest, LogInCancelledOrFailedAndPostsWithoutLogIn) {
    login(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginCancelled");
    EXPECT_FALSE(fb().isLoggedIn());
    feed();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError) << "a feed dialog needs a log-in";
    EXPECT_FALSE(pf::Dialog::top());

    events.clear();
    dynamic_cast<pf::SimulatedFacebook&>(fb()).setFailLogin(true);
    login(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginFailed");
    EXPECT_FALSE(pf::Dialog::top());
}

TEST_F(FacebookTest, AFailingServiceReportsAnError) {
    dynamic_cast<pf::SimulatedFacebook&>(fb()).setFailPosts(true);
    login(2);
    feed();
    press(2);
    frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
    EXPECT_FALSE(events[1].errorMessage.empty());
}

TEST(FakeFacebook, RecordsDialogsAndPlaysEvents) {
    pf::FakeFacebook fb;
    std::vector<std::string> phases;
    fb.login("1", [&](const pf::FacebookEvent& e) { phases.push_back(e.phase); }, {"basic_info"});
    pf::FacebookEvent login;
    login.type = "session";
    login.phase = "login";
    fb.send(login);
    fb.showDialog("feed", {{"name", "n"}});
    EXPECT_TRUE(fb.isLoggedIn());
    EXPECT_EQ(phases, std::vector<std::string>{"login"});
    ASSERT_EQ(fb.dialogs.size(), 1u);
    EXPECT_EQ(fb.dialogs[0].params.at("name"), "n");
}
