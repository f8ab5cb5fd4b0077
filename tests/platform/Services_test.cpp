/*
 * Checks which implementation the service hub hands out: the desktop ones under a running runtime,
 * fakes where there is no runtime, and a test's own replacement once it is set. The tests reach
 * the hub through pf::services(), so a replacement lasts beyond the call that set it, until it is
 * cleared or a new runtime starts. The last tests drive quitting and the screen-awake request
 * through the fixture's runtime.
 */
#include "platform/Services.h"

#include "ServiceFixture.h"
#include "platform/Analytics.h"
#include "platform/Facebook.h"
#include "platform/GameNetwork.h"
#include "platform/Links.h"
#include "platform/Purchases.h"
#include "platform/Web.h"

namespace {

class ServicesTest : public pf::test::ServiceFixture {};

// The pointer form of dynamic_cast gives null on a mismatch, so a wrong service fails the
// expectation instead of throwing.
template <class T, class S>
bool is(S& s) {
    return dynamic_cast<T*>(&s) != nullptr;
}

}  // namespace

TEST_F(ServicesTest, TheDesktopServicesComeFirstAndFakesReplaceThem) {
    auto& hub = pf::services();
    EXPECT_TRUE(is<pf::CurlWeb>(hub.web()));
    EXPECT_TRUE(is<pf::InGameAlerts>(hub.alerts()));
    EXPECT_TRUE(is<pf::StoreSimulator>(hub.purchases()));
    EXPECT_TRUE(is<pf::LocalGameNetwork>(hub.gameNetwork()));
    EXPECT_TRUE(is<pf::JsonLinesAnalytics>(hub.analytics()));
    EXPECT_TRUE(is<pf::SimulatedFacebook>(hub.facebook()));
    EXPECT_TRUE(is<pf::DesktopLinks>(hub.links()));

    hub.setPurchases(std::make_unique<pf::FakePurchases>());
    hub.setAnalytics(std::make_unique<pf::FakeAnalytics>());
    EXPECT_TRUE(is<pf::FakePurchases>(hub.purchases()));
    hub.analytics().logEvent("Session Start");
    EXPECT_EQ(dynamic_cast<pf::FakeAnalytics&>(hub.analytics()).names(), std::vector<std::string>{"Session Start"});
    // Null takes the fake out, and the hub falls back to the desktop service.
    hub.setPurchases(nullptr);
    EXPECT_TRUE(is<pf::StoreSimulator>(hub.purchases()));
}

TEST_F(ServicesTest, ANewRuntimeStartsTheHubOver) {
    pf::services().setAlerts(std::make_unique<pf::FakeAlerts>());
    startRuntime();
    EXPECT_TRUE(is<pf::InGameAlerts>(pf::services().alerts()));
}

TEST_F(ServicesTest, TheDesktopWebAnswersOnTheEventThread) {
    std::optional<pf::HttpResponse> got;
    pf::services().web().get("file:///etc/passwd", [&](const pf::HttpResponse& r) { got = r; });
    // Even a refused URL must not be answered inside get(); the callback waits for the next frame.
    EXPECT_FALSE(got.has_value());
    frame();
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->ok());
}

TEST_F(ServicesTest, AnalyticsGoToThePlatformsLogNotTheSaveFile) {
    auto& a = pf::services().analytics();
    a.init("GD5HB1VC8YJ2QE6SKF9D");
    a.logEvent("Session Start");
    EXPECT_EQ(dynamic_cast<pf::JsonLinesAnalytics&>(a).path(), docs() + "/logs/analytics.jsonl");
    EXPECT_TRUE(std::filesystem::exists(docs() + "/logs/analytics.jsonl"));
}

TEST(ServicesWithoutRuntime, HandOutFakes) {
    // The fakes are expected only while no runtime exists, so one left alive by another test would
    // spoil the checks below.
    ASSERT_EQ(pf::Runtime::current(), nullptr);
    EXPECT_TRUE(is<pf::FakeWeb>(pf::services().web()));
    EXPECT_TRUE(is<pf::FakeLinks>(pf::services().links()));
    pf::services().reset();
}

TEST_F(ServicesTest, EndingTheAppQuitsTheRuntime) {
    pf::keepScreenAwake(true);
    EXPECT_FALSE(rt().quitting());
    pf::exitApp(0);
    EXPECT_TRUE(rt().quitting());
}

// The game asks for the screen to stay awake; as on a phone that holds only for the app in
// front, so the screen saver may run while the window is behind another or minimised.
TEST_F(ServicesTest, TheScreenIsKeptAwakeOnlyWhileTheWindowIsInFront) {
    pf::keepScreenAwake(true);
    EXPECT_TRUE(pf::screenKeptAwake());
    // The rows run in order on one runtime, each starting from the state the last one left. Focus
    // and suspension count separately: after FocusLost and Suspend, Resume undoes only one of
    // them, so the answer stays false until FocusGained.
    const struct {
        pf::SystemEvent event;
        bool awake;
    } steps[] = {
        {pf::SystemEvent::FocusLost, false},  {pf::SystemEvent::FocusGained, true},
        {pf::SystemEvent::Suspend, false},    {pf::SystemEvent::Resume, true},
        {pf::SystemEvent::FocusLost, false},  {pf::SystemEvent::Suspend, false},
        {pf::SystemEvent::Resume, false},     {pf::SystemEvent::FocusGained, true},
    };
    for (const auto& s : steps) {
        rt().injectSystem(s.event);
        EXPECT_EQ(pf::screenKeptAwake(), s.awake) << "after event " << int(s.event);
    }
    // The last event gave the window its focus back, so only the withdrawn request can make this
    // false.
    pf::keepScreenAwake(false);
    EXPECT_FALSE(pf::screenKeptAwake()) << "the game let it go";
}
