// Pictures of the platform's dialogs, written to <build>/screenshots/ for a look by eye.
#include <filesystem>

#include "ServiceFixture.h"
#include "platform/Facebook.h"
#include "platform/GameNetwork.h"
#include "platform/Purchases.h"

namespace {

// Each test opens a dialog over a coloured backdrop and takes its picture. The picture itself is
// checked only for being written and for exceeding 1000 bytes, so a dialog that merely looks wrong
// does not fail.
class ServiceScreens : public pf::test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The base SetUp starts its runtime with the software renderer off, so it is started again
        // with it on. The backdrop must come after this, since it has to belong to the new
        // runtime.
        startRuntime(/*screenshots=*/true);
        // Something of a scene beneath, so the dimming shows.
        auto bg = pf::newRect(512, 371, 1024, 742);
        bg->setFillColor(0.77f, 0.24f, 0.24f);
        // Circles run from x = 120 to 920 in steps of 160, with y switching between 200 and 260,
        // while green falls from 0.8 to 0.3 and blue rises from 0.3 to 0.8.
        for (int i = 0; i < 6; ++i) {
            auto c = pf::newCircle(120.f + 160.f * float(i), 200.f + 60.f * float(i % 2), 50);
            c->setFillColor(0.98f, 0.8f - 0.1f * float(i), 0.3f + 0.1f * float(i));
        }
    }
    void shoot(const std::string& name) {
        // Gives a dialog opened just before one frame to run ahead of the picture.
        frame();
        std::filesystem::path dir;
#ifdef GD_TEST_RESOURCE_DIR
        // parent_path() drops the last folder, so the pictures land beside the resource folder.
        dir = std::filesystem::path(GD_TEST_RESOURCE_DIR).parent_path() / "screenshots";
#else
        dir = std::filesystem::temp_directory_path() / "gd-screenshots";
#endif
        std::filesystem::create_directories(dir);
        const auto path = dir / ("services_" + name + ".png");
        // Needed before file_size, which throws when the file does not exist. A failure leaves
        // shoot() only; the calling test goes on.
        ASSERT_TRUE(rt().screenshot(path.string())) << path;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
};

}  // namespace

TEST_F(ServiceScreens, Alert) {
    pf::services().alerts().show({"Glimmerdew",
                                  "Like this game?\nPlease rate us. 5 stars rating is highly appreciated and it helps us!",
                                  {"Sure", "Maybe Later", "No Thanks"},
                                  {}});
    shoot("alert");
}

TEST_F(ServiceScreens, PurchaseSheet) {
    auto& store = pf::services().purchases();
    ASSERT_TRUE(store.init("apple", [](const pf::Transaction&) {}));
    // purchase() is given only the product's id, so title, text and price are described
    // beforehand.
    store.describeProducts({{"com.radededidodoze.glimmerdew.coin2", "3000 Coins",
                             "Coins to spend on toys for your room.", "1.99$", 1.99}});
    store.purchase({"com.radededidodoze.glimmerdew.coin2"});
    shoot("purchase");
}

TEST_F(ServiceScreens, Leaderboards) {
    auto& net = pf::services().gameNetwork();
    net.init("gamecenter", {});
    // A frame runs after init and again after the score, so that anything those calls put off is
    // done before the list opens.
    frame();
    net.setHighScore("com.radededidodoze.glimmerdew.leaderboards.ranks", 12450);
    frame();
    net.showLeaderboards();
    shoot("leaderboards");
}

TEST_F(ServiceScreens, FeedDialog) {
    auto& fb = pf::services().facebook();
    fb.login("418263907351846", [](const pf::FacebookEvent&) {}, {"basic_info", "publish_stream", "user_likes"});
    shoot("facebook_login");
    // Taps a button of the login dialog so that it is answered before the feed dialog is
    // requested.
    press(2);
    fb.showDialog("feed", {{"name", "Glimmerdew"},
                           {"caption", "A candy board puzzle"},
                           {"description", "I scored 4210 points on level 7! I am a Sweet Apprentice 5 with 12450 coins."},
                           {"link", "https://itunes.apple.com/app/id684213957"}});
    shoot("feed");
}
