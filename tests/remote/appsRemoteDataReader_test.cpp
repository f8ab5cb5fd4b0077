/*
 * Checks how the game fetches its remote settings file, applies it and puts up a promotion, using
 * a local data server, the real web client and virtual frames. A fetch passes through parsing,
 * then changes to `consts` and the player's boost, then, on play counts divisible by five, the
 * choice of a promotion and the download of its picture; the callback comes last. The reader keeps
 * its state outside the fixture, so it is reset around each test. `PromotionTest` starts where a
 * promotion is already on the screen and follows its two buttons.
 */
#include "remote/appsRemoteDataReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "platform/Analytics.h"
#include "platform/Links.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "platform/Web.h"
#include "state/DBManager.h"
#include "state/user.h"
#include "support/dataServer.h"
#include "support/freshSave.h"
#include "support/headlessWorld.h"
#include "ui/sceneFlow.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace reader = appsRemoteDataReader;

// A small PNG (4 x 3 pixels), as the data server would serve a promotion picture.
std::string tinyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x3b, 0x96, 0x39, 0x91, 0x00, 0x00, 0x00,
        0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xdf, 0xe0, 0x00, 0x47, 0x0c, 0x38, 0x39, 0x00, 0xa1,
        0xc0, 0x14, 0xf5, 0x82, 0xcc, 0x16, 0x25, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
        0x82};
    // The length is passed because the data contains zero bytes. Built from the pointer alone, the
    // string would end at the first of them.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Leaves the rewards `xp`, `addBall` and `removeBall` unset, as a boost with nothing but an id and
// a value would have them.
Boost boost(int64_t id, double val) {
    Boost b;
    b.id = id;
    b.val = val;
    return b;
}

// The package id of this game itself. A promotion carrying it must be passed over on Android.
const char* const kGameId = "com.radededidodoze.glimmerdew";

class RemoteDataTest : public ::testing::Test, protected support::HeadlessWorld {
protected:
    support::DataServer server;
    // Both fakes belong to `pf::services()`. The pointers are for reading what was logged or
    // opened, and end with the reset in `TearDown`.
    pf::FakeAnalytics* analytics = nullptr;
    pf::FakeLinks* links = nullptr;

    void SetUp() override {
        const fs::path res = GD_TEST_RESOURCE_DIR;
        // Skipping returns before the runtime is started, so `rt` stays null. `TearDown` still
        // runs after a skip and has to check for that.
        if (!fs::exists(res / "assets.json")) GTEST_SKIP() << "the resource folder is not built";
        open("gd_remote_");
        pf::RuntimeDef def = runtimeDef();
        def.resourceDir = res.string();
        start(def);
        assetLoader.loadTable(rt->resourcePath("assets.json"));
        support::freshSave(saveFile());
        DBManager.attach(AppState);
        DBManager.loadGame();

        pf::services().reset();
        // Downloads go into `tmp` under the test's own folder, where the tests look for promotion
        // pictures. The client is attached to the runtime before the services take it over.
        auto web = std::make_unique<pf::CurlWeb>((dir / "tmp").string());
        web->attach(*rt);
        pf::services().setWeb(std::move(web));
        auto an = std::make_unique<pf::FakeAnalytics>();
        analytics = an.get();
        pf::services().setAnalytics(std::move(an));
        auto l = std::make_unique<pf::FakeLinks>();
        links = l.get();
        pf::services().setLinks(std::move(l));

        // These facts make the reader ask for `/data/google/data.txt` and compare Android package
        // ids. The Apple test replaces them.
        PlatformFacts android;
        android.platformName = "Android";
        android.targetStore = "google";
        consts.loadPlatformFacts(android);
        // The base path must be set before the settings are loaded, or the store path would still
        // be built from the old base.
        consts.remoteBasePath = server.base();
        consts.loadSettings(pf::Json::object());  // recomputes the store path
        reader::reset();
    }
    void TearDown() override {
        if (!rt) return;
        // Taken down in reverse: the reader first, while the services and the runtime it works
        // with still exist.
        reader::reset();
        pf::services().reset();
        close();
    }

    // Steps frames of the event thread (16 ms of virtual time each, a little real time for the
    // network) until `done` holds.
    template <class Pred>
    bool pump(Pred done, std::chrono::milliseconds limit = 3000ms) {
        // The limit is real time, because the network does not follow the virtual clock. `done` is
        // tested before the first frame, so a condition that already holds costs nothing; running
        // out of time gives false.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            rt->advance(16);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Fetches once and waits for the callback; gives how often it ran.
    int fetch() {
        int calls = 0;
        reader::Load([&] { ++calls; });
        EXPECT_TRUE(pump([&] { return calls > 0; }));
        // The condition never holds, so this simply lets 60 ms of real time pass.
        pump([] { return false; }, 60ms);  // a second call would show up here
        return calls;
    }
    // Writes the file for the Google store, which is the one read under the facts set in `SetUp`.
    void serve(const std::string& json) { server.put("/data/google/data.txt", json); }
    // Ids are kept as text, so a promotion whose id is the number 7 is found under "7".
    bool shown(const std::string& id) const { return AppState.promoShown.contains(id); }
    long countOf(const std::string& name) const {
        const auto names = analytics->names();
        return std::count(names.begin(), names.end(), name);
    }
};

TEST_F(RemoteDataTest, EveryFailureLeavesTheSettingsAndRunsTheCallbackOnce) {
    // The bodies of the 404 and 500 answers are valid settings, so the status alone must refuse
    // them. The list and the string are valid JSON but not an object, and the last body lacks its
    // closing brace.
    const struct {
        const char* what;
        int status;
        const char* body;
        const char* type;
    } cases[] = {
        {"not found", 404, "{\"askreviewafterplaynum\": 3}", "application/json"},
        {"server error", 500, "{\"askreviewafterplaynum\": 3}", "application/json"},
        {"html page with 200", 200, "<html><body>Sign in to this network</body></html>", "text/html"},
        {"a list", 200, "[{\"askreviewafterplaynum\": 3}]", "application/json"},
        {"a string", 200, "\"askreviewafterplaynum\"", "application/json"},
        {"empty", 200, "", "text/plain"},
        {"cut short", 200, "{\"askreviewafterplaynum\": 3", "text/plain"},
    };
    for (const auto& c : cases) {
        // The values are set anew in each round to ones the bodies do not contain. A partly
        // applied answer would turn 17 into 3.
        consts.askReviewAfterPlayNum = 17;
        consts.showGlobalBoost = true;
        user.SetCurrBoost(boost(4, 0.5));
        server.put("/data/google/data.txt", c.body, c.status, c.type);
        EXPECT_EQ(fetch(), 1) << c.what;
        EXPECT_EQ(consts.askReviewAfterPlayNum, 17) << c.what;
        EXPECT_TRUE(consts.showGlobalBoost) << c.what;
        EXPECT_TRUE(user.GetCurrBoost().has_value()) << c.what << ": a failed fetch must not clear the boost";
    }
    // No server at all: the port refuses the connection.
    consts.remoteBasePath = "http://127.0.0.1:1/data/";
    // Carries the changed base path into the store path. Without it the fetch would still reach
    // the running server.
    consts.loadSettings(pf::Json::object());
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(consts.askReviewAfterPlayNum, 17);
}

// A null or missing setting keeps the value in use, but the boost works the other way: a file
// without one, or with null, ends the current boost.
TEST_F(RemoteDataTest, SettingsAreAppliedAndNullCountsAsAbsent) {
    serve(R"({"askreviewafterplaynum": 20, "showspecialofferafterplaynum": 4, "showspecialofferlist": [2, 4],
              "showglobalboost": true, "boost": {"id": 3, "val": 0.6, "xp": 500, "addBall": 2},
              "unknown": {"anything": 1}})");
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(consts.askReviewAfterPlayNum, 20);
    EXPECT_EQ(consts.showSpecialOfferAfterPlayNum, 4);
    EXPECT_EQ(consts.showSpecialOfferList, (std::vector<int>{2, 4}));
    EXPECT_TRUE(consts.showGlobalBoost);
    ASSERT_TRUE(user.GetCurrBoost());
    EXPECT_EQ(user.GetCurrBoost()->id, 3);
    EXPECT_DOUBLE_EQ(user.GetCurrBoost()->val, 0.6);
    EXPECT_EQ(user.GetCurrBoost()->xp, 500);
    EXPECT_EQ(user.GetCurrBoost()->addBall, 2);
    // A reward that the file does not mention stays unset instead of becoming 0.
    EXPECT_FALSE(user.GetCurrBoost()->removeBall);

    // Nulls, and a file without the switch or the boost: settings stay, the boost goes.
    serve(R"({"askreviewafterplaynum": null, "showspecialofferlist": null, "showglobalboost": null})");
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(consts.askReviewAfterPlayNum, 20);
    EXPECT_EQ(consts.showSpecialOfferList, (std::vector<int>{2, 4}));
    EXPECT_TRUE(consts.showGlobalBoost);
    EXPECT_FALSE(user.GetCurrBoost()) << "no boost in the file clears the current one";

    user.SetCurrBoost(boost(3, 0.6));
    serve(R"({"boost": null})");
    fetch();
    EXPECT_FALSE(user.GetCurrBoost());
}

TEST_F(RemoteDataTest, NumbersOutOfRangeAndUnknownOffersAreIgnored) {
    // Offers run from 1 to 5 and play counts from 1. Wrong types, such as "7" or true, are refused
    // and not converted. If no offer is left after filtering, the old list stays. `[7, 3, 99, 3]`
    // loses 7 and 99 and becomes `{3, 3}`, so order and duplicates are kept.
    const struct {
        const char* json;
        int review, phase;
        std::vector<int> offers;
    } cases[] = {
        {R"({"askreviewafterplaynum": 0, "showspecialofferafterplaynum": -3})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"askreviewafterplaynum": -1, "showspecialofferafterplaynum": 0})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"askreviewafterplaynum": 1e12, "showspecialofferafterplaynum": "7"})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"askreviewafterplaynum": true, "showspecialofferlist": [0, 6, -1, "2", 2.5e9]})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"showspecialofferlist": []})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"showspecialofferlist": {"1": 1}})", 10, 3, {1, 2, 3, 4, 5}},
        {R"({"showspecialofferlist": [7, 3, 99, 3], "askreviewafterplaynum": 1})", 1, 3, {3, 3}},
    };
    for (const auto& c : cases) {
        consts.askReviewAfterPlayNum = 10;
        consts.showSpecialOfferAfterPlayNum = 3;
        consts.showSpecialOfferList = {1, 2, 3, 4, 5};
        auto d = reader::parse(c.json);
        // A bad field does not fail the parse. Text that is an object gives a result, and the
        // field is left out and noted in `refused`.
        ASSERT_TRUE(d) << c.json;
        reader::applySettings(*d);
        EXPECT_EQ(consts.askReviewAfterPlayNum, c.review) << c.json;
        EXPECT_EQ(consts.showSpecialOfferAfterPlayNum, c.phase) << c.json;
        EXPECT_EQ(consts.showSpecialOfferList, c.offers) << c.json;
        // Holds for the last case too, where good values were applied but two offers were dropped.
        EXPECT_FALSE(d->refused.empty()) << c.json;
    }
}

TEST_F(RemoteDataTest, BoostsOutOfRangeClearTheBoostAndBadRewardsAreDropped) {
    // An id must be a number of 0 or more and `val` must lie between 0 and 1; if either is missing
    // or wrong, the whole boost is dropped. Bad rewards cost only themselves, so the last case
    // keeps its boost without them.
    const struct {
        const char* boost;
        bool kept;
    } cases[] = {
        {R"({"id": 2, "val": 1.5})", false},
        {R"({"id": 2, "val": -0.1})", false},
        {R"({"id": -1, "val": 0.5})", false},
        {R"({"id": "2", "val": 0.5})", false},
        {R"({"val": 0.5})", false},
        {R"({"id": 2})", false},
        {R"([2, 0.5])", false},
        {R"({"id": 2, "val": 0.5, "xp": -50, "addBall": 1e9, "removeBall": "3"})", true},
    };
    for (const auto& c : cases) {
        // A boost is in place beforehand, so the refused cases show that a bad one clears it, just
        // as a missing one does.
        user.SetCurrBoost(boost(1, 0.2));
        auto d = reader::parse(std::string(R"({"boost": )") + c.boost + "}");
        ASSERT_TRUE(d);
        reader::applySettings(*d);
        EXPECT_EQ(user.GetCurrBoost().has_value(), c.kept) << c.boost;
        if (c.kept) {
            EXPECT_FALSE(user.GetCurrBoost()->xp) << c.boost;
            EXPECT_FALSE(user.GetCurrBoost()->addBall) << c.boost;
            EXPECT_FALSE(user.GetCurrBoost()->removeBall) << c.boost;
        }
    }
}

TEST_F(RemoteDataTest, AtPlayCountTenThisGameIsSkippedAndTheNextPromotionShows) {
    // Ten is a multiple of five, so promotions are due on this fetch.
    user.playCount = 10;
    serve(std::string(R"({"askreviewafterplaynum": 12, "promos": [
        {"id": "self", "ios": 684213957, "android": ")") + kGameId + R"(", "im": "promos/self.png"},
        {"id": 7, "ios": 512846301, "android": "com.radededidodoze.pebblepop", "im": "promos/pebble.png"}]})");
    server.put("/data/promos/pebble.png", tinyPng(), 200, "image/png");
    EXPECT_EQ(fetch(), 1) << "the callback runs as soon as the promotion is up";
    EXPECT_EQ(consts.askReviewAfterPlayNum, 12);
    ASSERT_TRUE(reader::promoView());
    // The game's own entry is marked as shown without being displayed, so later fetches need not
    // consider it. Its picture is not even requested.
    EXPECT_TRUE(shown("self"));
    EXPECT_TRUE(shown("7"));
    EXPECT_EQ(server.hits("/data/promos/self.png"), 0);
    EXPECT_EQ(reader::dumpState()["promo"]["id"], "7");

    // The picture went to the temporary folder under a generated name.
    const pf::Json promo = reader::dumpState()["promo"];
    bool found = false;
    for (const auto& f : fs::directory_iterator(dir / "tmp"))
        found = found || f.path().filename().string().rfind("promoimage", 0) == 0;
    EXPECT_TRUE(found);

    // The shown-set goes into the save file with the next save.
    DBManager.saveGame();
    // Read back from disk, since `promoShown` in memory would look the same without a save.
    auto file = pf::Storage::readJson(saveFile());
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["promoShown"], (pf::Json{{"self", true}, {"7", true}}));
}

// The entries are crossed on purpose. "a" has this game's Apple id with a foreign package, "b" the
// reverse. On an Apple device "a" must be skipped and "b" shown; comparing packages would give the
// opposite.
TEST_F(RemoteDataTest, OnAnAppleDeviceTheAppleIdsCount) {
    PlatformFacts apple;
    apple.platformName = "iPhone OS";
    apple.model = "iPhone";
    apple.targetStore = "apple";
    consts.loadPlatformFacts(apple);
    consts.appleStoreId = "684213957";
    user.playCount = 5;
    server.put("/data/apple/data.txt", R"({"promos": [
        {"id": "a", "ios": 684213957, "android": "com.other.game", "im": "p.png"},
        {"id": "b", "ios": 512846301, "android": "com.radededidodoze.glimmerdew", "im": "p.png"}]})");
    server.put("/data/p.png", tinyPng(), 200, "image/png");
    fetch();
    EXPECT_TRUE(shown("a"));
    ASSERT_TRUE(reader::promoView());
    EXPECT_EQ(reader::dumpState()["promo"]["id"], "b");
}

TEST_F(RemoteDataTest, PromotionsComeOnlyEveryFifthPlay) {
    serve(R"({"showglobalboost": true, "promos": [{"id": 1, "android": "com.other.game", "im": "p.png"}]})");
    server.put("/data/p.png", tinyPng(), 200, "image/png");
    // Counts on both sides of five and ten, none of them a multiple of five.
    for (int count : {1, 4, 6, 7, 9, 11}) {
        // Switched off in each round, so finding it on proves that this fetch applied the file.
        consts.showGlobalBoost = false;
        user.playCount = count;
        EXPECT_EQ(fetch(), 1) << count;
        EXPECT_TRUE(consts.showGlobalBoost) << count << ": the settings are still applied";
        EXPECT_FALSE(reader::promoView()) << count;
    }
    EXPECT_EQ(server.hits("/data/p.png"), 0);
    // A promotion that was not due must not be used up, or it would be missing on the fifth play.
    EXPECT_TRUE(AppState.promoShown.empty());
}

TEST_F(RemoteDataTest, APictureThatFailsLeavesThePromotionEligible) {
    user.playCount = 5;
    serve(R"({"promos": [{"id": "x", "android": "com.other.game", "im": "promos/x.png"}]})");
    // Three ways to fail: an error status, a page sent under an image type, and data that opens
    // like a PNG but cannot be decoded. The last two arrive with status 200, so it takes decoding
    // the picture to find out.
    for (auto bad : {support::DataServer::File{404, "<html>missing</html>", "text/html"},
                     support::DataServer::File{200, "<html>not a picture</html>", "image/png"},
                     support::DataServer::File{200, "\x89PNG\r\n\x1a\n broken", "image/png"}}) {
        server.put("/data/promos/x.png", bad);
        EXPECT_EQ(fetch(), 1);
        EXPECT_FALSE(reader::promoView());
        // The mark is set once the picture is up, not when the promotion is picked. Marked
        // earlier, it would be lost to one bad download.
        EXPECT_FALSE(shown("x"));
    }
    server.put("/data/promos/x.png", tinyPng(), 200, "image/png");
    // Another multiple of five, so the same promotion is due again and now succeeds.
    user.playCount = 10;
    EXPECT_EQ(fetch(), 1);
    EXPECT_TRUE(reader::promoView());
    EXPECT_TRUE(shown("x"));
}

TEST_F(RemoteDataTest, OverlappingFetchesAnswerTheirOwnCallbacks) {
    serve(R"({"askreviewafterplaynum": 30})");
    // The server keeps the answer back, so the three fetches below are under way at the same time.
    server.hold("/data/google/data.txt");
    int first = 0, second = 0;
    reader::Load([&] { ++first; });
    pump([] { return false; }, 50ms);
    reader::Load([&] { ++second; });
    reader::Load();  // a resume passes none
    pump([] { return false; }, 50ms);
    // A callback running here would have fired without an answer from the server.
    EXPECT_EQ(first + second, 0);
    server.release("/data/google/data.txt");
    EXPECT_TRUE(pump([&] { return first > 0 && second > 0; }));
    pump([] { return false; }, 60ms);
    // One count each: a fetch must neither take over the callback of an earlier one nor run it a
    // second time.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(consts.askReviewAfterPlayNum, 30);
    // The fetch without a callback is counted as answered too.
    EXPECT_EQ(reader::dumpState()["answered"], 3);
}

TEST_F(RemoteDataTest, HostileStoreIdsAndPicturePathsAreRefused) {
    // An Apple id is digits with no leading zero, and thirteen of them are too many.
    for (const char* id : {"123456789", "1"}) EXPECT_TRUE(reader::isAppleStoreId(id)) << id;
    for (const char* id : {"", "0123", "12a", "123 456", "-5", "1234567890123", "123;rm"})
        EXPECT_FALSE(reader::isAppleStoreId(id)) << id;
    // A package id needs two or more parts joined by single dots, each starting with a letter.
    // Characters that would change the store link, such as `&`, `?` or a line break, are refused.
    for (const char* id : {"com.example.game", "a.b", "org.x_y.Z9"}) EXPECT_TRUE(reader::isPackageId(id)) << id;
    for (const char* id : {"", "game", "com..x", ".com.x", "com.x.", "com.9x", "com.x&y", "com.x y",
                           "com.x/../y", "-com.x", "com.x\nid=evil", "com.x?id=y"})
        EXPECT_FALSE(reader::isPackageId(id)) << id;
    // A picture path is joined to the data server's base, so it must be relative, without empty,
    // `.` or `..` parts. Colons, backslashes, percent codes, spaces, queries and fragments are
    // refused as well.
    for (const char* p : {"promo.png", "promos/spring-1_b.png"}) EXPECT_TRUE(reader::isSafePicturePath(p)) << p;
    for (const char* p : {"", "/etc/passwd", "../secret.png", "promos/../../x.png", "a/./b.png", "http://evil/x.png",
                          "//evil.example/x.png", "promos/%2e%2e/x.png", "a\\..\\b.png", "a b.png", "x.png?y=1",
                          "x.png#frag", "promos//x.png", "file:x.png"})
        EXPECT_FALSE(reader::isSafePicturePath(p)) << p;

    // A file made of such entries shows nothing and downloads nothing.
    user.playCount = 5;
    // One fault per entry: a malformed package, a path that climbs out of the folder, a full
    // address, no Android package, and no id.
    serve(R"({"promos": [
        {"id": "a", "android": "com.x; rm -rf ~", "im": "p.png"},
        {"id": "b", "android": "com.other.game", "im": "../../p.png"},
        {"id": "c", "android": "com.other.game", "im": "http://127.0.0.1:1/p.png"},
        {"id": "d", "ios": "684213957", "im": "p.png"},
        {"android": "com.other.game", "im": "p.png"}]})");
    server.put("/data/p.png", tinyPng(), 200, "image/png");
    EXPECT_EQ(fetch(), 1);
    EXPECT_FALSE(reader::promoView());
    EXPECT_TRUE(AppState.promoShown.empty());
    // The picture is there to be had, so zero hits mean that the entries were dropped before the
    // download.
    EXPECT_EQ(server.hits("/data/p.png"), 0);
    EXPECT_GE(reader::dumpState()["applied"]["refused"].size(), 4u);
}

class PromotionTest : public RemoteDataTest {
protected:
    void SetUp() override {
        RemoteDataTest::SetUp();
        // The base set-up skipped because the resource folder is missing, so there is no runtime
        // to fetch with.
        if (!rt) return;
        user.playCount = 5;
        serve(R"({"promos": [{"id": "spring", "ios": 512846301, "android": "com.radededidodoze.pebblepop",
                  "im": "promos/spring.png"}]})");
        server.put("/data/promos/spring.png", tinyPng(), 200, "image/png");
        // Returns once the promotion is up, because the callback waits for the picture.
        fetch();
        ASSERT_TRUE(reader::promoView());
    }
    pf::Json promo() const { return reader::dumpState()["promo"]; }
    // Taps where the reader says a button is, so the tests keep working if the layout moves.
    void tapAt(const pf::Json& where) { tap(where["x"].get<float>(), where["y"].get<float>()); }
};

TEST_F(PromotionTest, FillsTheScreenWithThePictureTryItAndClose) {
    const pf::Json p = promo();
    // 4 x 3 pixels grow to the largest size that fits 1024 x 742: 742 / 3 high.
    EXPECT_NEAR(p["picture"]["height"].get<double>(), 742, 0.01);
    // 742 / 3 * 4 is about 989, which fits into 1024. Filling the width instead would need a
    // height of 768, more than the 742 there is.
    EXPECT_NEAR(p["picture"]["width"].get<double>(), 742.0 / 3 * 4, 0.01);
    EXPECT_DOUBLE_EQ(p["picture"]["x"].get<double>(), 512);
    EXPECT_DOUBLE_EQ(p["picture"]["y"].get<double>(), 371);
    EXPECT_DOUBLE_EQ(p["tryIt"]["x"].get<double>(), 512);
    EXPECT_DOUBLE_EQ(p["tryIt"]["y"].get<double>(), 471);
    // The last child is drawn on top, so the close button lies over the picture.
    auto close = reader::promoView()->children().back();
    const pf::Bounds b = close->contentBounds();
    // Half of 989.3 to the left of 512 gives about 17.3, so the button's edge is expected near
    // 21.3, inside the picture's corner.
    const double left = 512 - 742.0 / 3 * 4 / 2;
    EXPECT_NEAR(b.xMin, left + 4, 0.5);
    EXPECT_NEAR(b.yMin, 4, 0.5);

    // It sits above every scene and swallows touches, also across a scene change.
    EXPECT_EQ(rt->stage().children().back(), reader::promoView());
    int under = 0;
    auto button = pf::newRect(100, 700, 50, 50);
    button->setTouchListener([&](const pf::TouchEvent&) { return bool(++under); });
    // A new rectangle lands in front of the promotion and would get the tap itself. Sent to the
    // back, it shows whether the promotion lets touches through.
    button->toBack();
    tap(100, 700);
    EXPECT_EQ(under, 0);
}

TEST_F(PromotionTest, CloseFadesItOutAndLogsTheDecline) {
    tapAt(promo()["close"]);
    rt->advance(150);
    ASSERT_TRUE(reader::promoView()) << "it fades over 300 ms";
    EXPECT_LT(reader::promoView()->alpha, 1.f);
    tapAt(promo()["close"]);  // a second tap during the fade changes nothing
    // 350 ms in total, just past the fade of 300 ms.
    rt->advance(200);
    EXPECT_FALSE(reader::promoView());
    // One decline for two taps: the first one settles the outcome, and the fade does not take a
    // second.
    EXPECT_EQ(countOf("Promo Decline"), 1);
    EXPECT_EQ(countOf("Promo Accept"), 0);
    EXPECT_TRUE(links->opened.empty());
    bool left = false;
    // Looks for the name prefix, since the rest of the file name is generated.
    for (const auto& f : fs::directory_iterator(dir / "tmp")) left = left || f.path().filename().string().rfind("promoimage", 0) == 0;
    EXPECT_FALSE(left) << "the downloaded picture is removed with the promotion";
}

TEST_F(PromotionTest, TryItOpensTheStorePageOfThePromotedGame) {
    tapAt(promo()["tryIt"]);
    EXPECT_TRUE(links->opened.empty()) << "links open outside the touch";
    // Past the fade of 300 ms, by which time the promotion is gone and the link has been opened.
    rt->advance(320);
    EXPECT_FALSE(reader::promoView());
    EXPECT_EQ(countOf("Promo Accept"), 1);
    ASSERT_EQ(links->opened.size(), 1u);
    // The link must carry the package of the promoted game, not the one of this game.
    EXPECT_NE(links->opened[0].find("com.radededidodoze.pebblepop"), std::string::npos) << links->opened[0];
}

}  // namespace
