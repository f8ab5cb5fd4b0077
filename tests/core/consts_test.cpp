/*
 * Pins down the game's numbers and the choices that depend on the device. The rank prices, group
 * scores, score targets and frame rate are static functions, tested against worked tables and
 * against rules that must hold over whole ranges. The rest goes through a Consts object: settings
 * come from JSON or a file, the environment may override them, and the platform facts then decide
 * which store, address, key and id is handed out. Most of these tests build their own Consts so
 * that the global consts stays as it was; the catalogue test only reads the global one.
 */
#include "core/consts.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

// Facts for a made-up device; the store is empty and the language English unless given.
PlatformFacts device(std::string platform, std::string model, std::string machine,
                     std::string store = "", std::string language = "en") {
    PlatformFacts f;
    f.platformName = std::move(platform);
    f.model = std::move(model);
    f.machineId = std::move(machine);
    f.targetStore = std::move(store);
    f.language = std::move(language);
    return f;
}

TEST(Consts, NextRankXPFollowsTheGrowingPrice) {
    // Ranks 0..20; prices 100, 350, 650, 1010, 1442, 1960, 2582 ..., increments 250, 300, 360,
    // 432, 518, 622 ... (each the previous x 1.2, rounded halves up).
    const int64_t xp[] = {0,     100,   450,   1100,  2110,  3552,   5512,   8094,   11422,  15645, 20942,
                          27528, 35661, 45650, 57866, 72754, 90848, 112789, 139346, 171442, 210185};
    // Each entry is the running sum of the prices: rank 3 needs 100 + 350 + 650 = 1100, and rank 4
    // adds 1010 to make 2110. A rounding slip in one increment would shift every later rank.
    for (int rank = 0; rank <= 20; ++rank) EXPECT_EQ(Consts::getNextRankXP(rank), xp[rank]) << "rank " << rank;
    // A rank below zero costs nothing rather than running the sum backwards.
    EXPECT_EQ(Consts::getNextRankXP(-3), 0);
}

TEST(Consts, NextRankXPGrowsStrictlyThroughHighRanks) {
    // No two neighbouring ranks may share a threshold here, or a player would pass both at once.
    for (int r = 0; r < 60; ++r) EXPECT_LT(Consts::getNextRankXP(r), Consts::getNextRankXP(r + 1));
}

TEST(Consts, NextRankXPPastSixtyFourBitsIsUnreachable) {
    // Ranks this high only come from a damaged save; the sums must neither wrap nor loop
    // a billion times, and no XP total the game can hold reaches them.
    constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
    int64_t previous = 0;
    for (int r = 0; r <= 400; ++r) {
        const int64_t xp = Consts::getNextRankXP(r);
        // Not strictly greater: once the sum has reached the top value, every further rank returns
        // that same value.
        EXPECT_GE(xp, previous) << "rank " << r;
        previous = xp;
    }
    EXPECT_EQ(Consts::getNextRankXP(400), kTop);
    EXPECT_EQ(Consts::getNextRankXP(std::numeric_limits<int>::max()), kTop);
    EXPECT_GT(Consts::getNextRankXP(150), int64_t(1'000'000'000'000'000));
}

// The numbers follow 3 x (count - 2), times 1.5 for each streak step, divided by 1.2 for each
// difficulty below Hard, with halves rounded up. Five candies at step 1 give 9 x 1.5 = 13.5, so 14
// on Hard, and 13.5 / 1.2 = 11.25, so 11 on Standard. Difficulty 1 is Hard, 2 Standard and 3 Easy.
TEST(Consts, SeqScoreTable) {
    const struct {
        int diff, step;
        int scores[7];  // groups of 3..9
    } rows[] = {
        {1, 0, {3, 6, 9, 12, 15, 18, 21}},   {1, 1, {5, 9, 14, 18, 23, 27, 32}},
        {2, 0, {3, 5, 8, 10, 13, 15, 18}},   {2, 1, {4, 8, 11, 15, 19, 23, 26}},
        {2, 2, {6, 11, 17, 23, 28, 34, 39}}, {3, 0, {2, 4, 6, 8, 10, 13, 15}},
        {3, 1, {3, 6, 9, 13, 16, 19, 22}},
    };
    // The first column is a group of three, hence the index count - 3.
    for (const auto& r : rows)
        for (int count = 3; count <= 9; ++count)
            EXPECT_EQ(Consts::calcSeqScore(count, r.step, r.diff), r.scores[count - 3])
                << "diff " << r.diff << " step " << r.step << " count " << count;
}

TEST(Consts, SeqScoreSmallGroupsAndNoStreak) {
    // The group formula would give a pair 3 x (2 - 2) = 0, so groups below three score their own
    // size instead.
    EXPECT_EQ(Consts::calcSeqScore(2, 0, 1), 2);
    EXPECT_EQ(Consts::calcSeqScore(1, std::nullopt, 1), 1);
    // No streak step means no factor at all, not the factor 1.5^0 = 1 by accident of a default.
    EXPECT_EQ(Consts::calcSeqScore(5, std::nullopt, 1), 9);
    EXPECT_EQ(Consts::calcSeqScore(3, std::nullopt, 2), 3);
}

TEST(Consts, ScoreTargetSharesAndTargets) {
    // A group of three at streak step 1 scores 5 on Hard and 4 on Standard, a group of five
    // 14 and 11; one at step 0 scores 3 on Standard and 2 on Easy.
    EXPECT_EQ(Consts::scoreTargetShare(1).num, 1);
    EXPECT_EQ(Consts::scoreTargetShare(1).den, 1);
    // 11/14 is about 0.786 and lies below the 4/5 of a group of three. The lower ratio has to be
    // the share, or a group of five would lose ground against the Standard target.
    EXPECT_EQ(Consts::scoreTargetShare(2).num, 11);
    EXPECT_EQ(Consts::scoreTargetShare(2).den, 14);
    EXPECT_EQ(Consts::scoreTargetShare(3).num, 2);
    EXPECT_EQ(Consts::scoreTargetShare(3).den, 3);
    // The shares are applied one after the other, rounding down each time: 6 x 11/14 = 4.7 gives
    // 4, then 4 x 2/3 = 2.7 gives 2. Multiplying both shares first would give 3. Zero and negative
    // targets come back unchanged, and the last row has products too large for 32 bits.
    const struct {
        int hard, standard, easy;
    } cases[] = {{50, 39, 26}, {14, 11, 7}, {6, 4, 2}, {1, 0, 0}, {0, 0, 0}, {-5, -5, -5},
                 {217, 170, 113}, {2000000000, 1571428571, 1047619047}};
    for (const auto& c : cases) {
        EXPECT_EQ(Consts::scoreTargetFor(c.hard, 1), c.hard);
        EXPECT_EQ(Consts::scoreTargetFor(c.hard, 2), c.standard) << c.hard;
        EXPECT_EQ(Consts::scoreTargetFor(c.hard, 3), c.easy) << c.hard;
    }
}

TEST(Consts, EveryRemovalKeepsItsShareOfTheTargetOnAnEasierDifficulty) {
    // Whatever removals reach a target on one difficulty reach the next easier one's target
    // (pairs are only removed by the clearance after a win):
    // each removal's score over the target never falls from Hard to Standard to Easy.
    for (int target = 1; target <= 400; target += 7) {
        // Compares neighbours only, Hard with Standard and Standard with Easy; the step from Hard
        // to Easy follows from the two.
        for (int diff = 1; diff <= 2; ++diff) {
            const int64_t harderTarget = Consts::scoreTargetFor(target, diff);
            const int64_t easierTarget = Consts::scoreTargetFor(target, diff + 1);
            // A single candy of the remove-candy booster, then groups of three or more.
            for (int count = 1; count <= 64; count += count == 1 ? 2 : 1) {
                // The count jumps from 1 to 3, which leaves pairs out, and a single candy is tried
                // without a streak only.
                for (int step = 0; step <= (count == 1 ? 0 : 12); ++step) {
                    const int64_t harder = Consts::calcSeqScore(count, step, diff);
                    const int64_t easier = Consts::calcSeqScore(count, step, diff + 1);
                    // Compares easier / easierTarget with harder / harderTarget by
                    // cross-multiplying, because small targets can round down to 0 and rounding
                    // must not blur the result. For target 50 and five candies at step 1, Hard
                    // against Standard is 11 x 50 = 550 against 14 x 39 = 546, so the rule just
                    // holds.
                    ASSERT_GE(easier * harderTarget, harder * easierTarget)
                        << "target " << target << " diff " << diff << " count " << count
                        << " step " << step;
                }
            }
        }
    }
}

// Only the first character after iPhone or iPod counts, not the whole number: iPhone1,2 and
// iPhone10,1 both read 1 and run at 30. The digit that slows a device differs by family, as
// iPhone2,1 runs at 60 but iPod2,1 at 30. A missing or non-digit character gives 60, and so does
// any platform other than iPhone OS, whatever its machine id says.
TEST(Consts, FrameRateRuleReadsOneCharacterAfterTheFamily) {
    const struct {
        const char* platform;
        const char* machine;
        int fps;
    } cases[] = {
        {"iPhone OS", "iPhone1,2", 30}, {"iPhone OS", "iPhone3,1", 60},
        {"iPhone OS", "iPhone10,1", 30}, {"iPhone OS", "iPhone2,1", 60},
        {"iPhone OS", "iPod2,1", 30},   {"iPhone OS", "iPod3,1", 60},
        {"iPhone OS", "iPod4,1", 60},   {"iPhone OS", "iPhone", 60},
        {"iPhone OS", "iPad1,1", 60},   {"iPhone OS", "iPhoneX", 60},
        {"Android", "iPhone1,2", 60},   {"Android", "GT-I9000", 60},
        {"Linux", "x86_64", 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Consts::frameRateFor(c.platform, c.machine), c.fps) << c.platform << " " << c.machine;
}

TEST(Consts, PlatformFactsDecideStoreFlagsAndFrameRate) {
    Consts c;
    // The same object takes several devices in turn, so each load has to set every flag again and
    // leave nothing over from the one before.
    c.loadPlatformFacts(device("Android", "Kindle Fire", "KFTT", "amazon", "de"));
    EXPECT_TRUE(c.isAndroid);
    EXPECT_TRUE(c.isAmazon);
    EXPECT_FALSE(c.isApple);
    EXPECT_EQ(c.getStoreName(), "amazon");
    // The device reports German, but the game stays in English.
    EXPECT_EQ(c.currentLanguage, "en");
    // The store's folder is appended straight to the base path, which therefore has to end in a
    // slash.
    EXPECT_EQ(c.remoteDataPath, c.remoteBasePath + "amazon/");

    c.loadPlatformFacts(device("Android", "Nexus 7", "grouper", "google"));
    EXPECT_EQ(c.getStoreName(), "google");
    EXPECT_EQ(c.getGameId(), "com.radededidodoze.glimmerdew");

    c.loadPlatformFacts(device("iPhone OS", "iPad", "iPad2,1", "apple"));
    EXPECT_TRUE(c.isApple);
    EXPECT_TRUE(c.isIPad);
    EXPECT_EQ(c.getStoreName(), "apple");
    EXPECT_EQ(c.gameFPS, 60);

    c.loadPlatformFacts(device("iPhone OS", "iPhone", "iPhone1,2", "apple"));
    EXPECT_EQ(c.gameFPS, 30);

    // A desktop reports neither platform: it counts as the Apple store, as on every non-Android.
    c.loadPlatformFacts(device("Linux", "desktop", "x86_64"));
    EXPECT_EQ(c.getStoreName(), "apple");
    EXPECT_FALSE(c.isApple);
}

TEST(Consts, StoreDependentIdentities) {
    Consts c;
    c.loadSettings(pf::Json::parse(R"({"appleStoreId": "684213957",
        "leaderboards": {"ranksAndroid": "CgkIu9vS8PQeEAIQAQ"},
        "appleStoreHost": "apps.example.com", "googleStoreHost": "play.example.com",
        "amazonStoreHost": "amazon.example.com"})"));

    c.loadPlatformFacts(device("iPhone OS", "iPhone", "iPhone5,1", "apple"));
    // On Apple the game id is the store number from the settings; on Android it is the package
    // name, which the settings need not supply.
    EXPECT_EQ(c.getGameId(), "684213957");
    // Only the host comes from the settings; the path and query are built per store around the
    // game id.
    EXPECT_EQ(c.FBGameURL(), "https://apps.example.com/app/id684213957?mt=8");
    // Apple's board id is built from the package name, while Android's is taken from the settings
    // as it stands.
    EXPECT_EQ(c.getLeaderboardId(&c.leaderBoards.ranks),
              std::optional<std::string>("com.radededidodoze.glimmerdew.leaderboards.ranks"));

    c.loadPlatformFacts(device("Android", "Nexus", "grouper", "google"));
    EXPECT_EQ(c.FBGameURL(),
              "https://play.example.com/store/apps/details?id=com.radededidodoze.glimmerdew");
    EXPECT_EQ(c.getLeaderboardId(&c.leaderBoards.ranks),
              std::optional<std::string>("CgkIu9vS8PQeEAIQAQ"));
    // A null board gives no id at all rather than an empty one.
    EXPECT_EQ(c.getLeaderboardId(nullptr), std::nullopt);

    c.loadPlatformFacts(device("Android", "Kindle", "KF", "amazon"));
    EXPECT_EQ(c.FBGameURL(),
              "https://amazon.example.com/gp/mas/dl/android?p=com.radededidodoze.glimmerdew");
}

TEST(Consts, AnalyticsKeyPerPlatform) {
    Consts c;
    c.loadSettings(pf::Json::parse(R"({"flurryIds": {"android": "AAAAAAAAAAAAAAAAAAA1",
        "iphone": "BBBBBBBBBBBBBBBBBBB2", "ipad": "CCCCCCCCCCCCCCCCCCC3"}})"));
    // The Amazon store has no key of its own: the choice goes by platform, and then by iPhone or
    // iPad.
    c.loadPlatformFacts(device("Android", "Kindle", "KF", "amazon"));
    EXPECT_EQ(c.analyticsKey(), "AAAAAAAAAAAAAAAAAAA1");
    c.loadPlatformFacts(device("iPhone OS", "iPhone", "iPhone5,1"));
    EXPECT_EQ(c.analyticsKey(), "BBBBBBBBBBBBBBBBBBB2");
    c.loadPlatformFacts(device("iPhone OS", "iPad", "iPad3,1"));
    EXPECT_EQ(c.analyticsKey(), "CCCCCCCCCCCCCCCCCCC3");
}

TEST(Consts, SettingsRejectMalformedValuesAndKeepThePreviousOnes) {
    Consts c;
    c.loadSettings(pf::Json::parse(R"({"fbAppId": "418263907351846", "appleStoreId": "684213957",
        "remoteBasePath": "http://data.example.com/data/"})"));
    ASSERT_EQ(c.FBGameId, "418263907351846");

    // Each value breaks its form in another way: a letter among digits, a number where a string is
    // needed, a scheme other than http, a line break in a mail address, a host with a path, and a
    // key in lower case.
    c.loadSettings(pf::Json::parse(R"({"fbAppId": "41826390735184x", "appleStoreId": 684213957,
        "remoteBasePath": "file:///etc/data/", "supportMail": "a@b.example\nBcc: x@y",
        "appleStoreHost": "evil.example/path?",
        "flurryIds": {"android": "lowercase-is-wrong-1"}})"));
    // A refused value leaves the field as it was: the first three keep what the earlier load gave
    // them, and those never set stay empty.
    EXPECT_EQ(c.FBGameId, "418263907351846");
    EXPECT_EQ(c.appleStoreId, "684213957");
    EXPECT_EQ(c.remoteBasePath, "http://data.example.com/data/");
    EXPECT_EQ(c.supportMail, "");
    EXPECT_EQ(c.appleStoreHost, "");
    EXPECT_EQ(c.flurryIds.android, "");
    // A document that is not an object is ignored as a whole.
    c.loadSettings(pf::Json::parse("[1, 2]"));
    EXPECT_EQ(c.FBGameId, "418263907351846");
}

TEST(Consts, EnvironmentOverridesTheSettingsFile) {
    Consts c;
    c.loadSettings(pf::Json::parse(R"({"fbAppId": "418263907351846",
        "remoteBasePath": "http://127.0.0.1:8080/data/"})"));
    std::map<std::string, std::string> env{
        {"GLIMMERDEW_FB_APP_ID", "999999999999999"},
        {"GLIMMERDEW_REMOTE_BASE_PATH", "https://cdn.example.org/glimmer/data/"},
        {"GLIMMERDEW_LEADERBOARD_ANDROID", "ABCDEFGHIJKLMNOPQR"},
        {"GLIMMERDEW_APPLE_STORE_ID", "12345"},  // wrong form: ignored
    };
    // The lookup is passed in, so the test need not touch the real process environment. A null
    // means the variable is not set, and the returned pointers stay good because the map is not
    // changed meanwhile.
    c.applyEnvironment([&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(c.FBGameId, "999999999999999");
    EXPECT_EQ(c.remoteBasePath, "https://cdn.example.org/glimmer/data/");
    // The path derived from the base has to follow an override. No platform facts were loaded, so
    // the store is still apple.
    EXPECT_EQ(c.remoteDataPath, "https://cdn.example.org/glimmer/data/apple/");
    EXPECT_EQ(c.leaderBoards.ranks.android, "ABCDEFGHIJKLMNOPQR");
    // Overrides pass the same kind of form check as the file, so five digits are dropped and the
    // field stays empty.
    EXPECT_EQ(c.appleStoreId, "");
}

TEST(Consts, ShippedSettingsFileHasEveryValueInItsForm) {
    Consts c;
    c.loadSettingsFile(std::string(GD_SOURCE_DIR) + "/res/settings.json");
    // A malformed value is dropped on loading, so a slip in the shipped file shows up here as a
    // wrong length or an empty string.
    EXPECT_EQ(c.appleStoreId.size(), 9u);
    EXPECT_EQ(c.FBGameId.size(), 15u);
    EXPECT_EQ(c.flurryIds.android.size(), 20u);
    EXPECT_EQ(c.flurryIds.iphone.size(), 20u);
    EXPECT_EQ(c.flurryIds.ipad.size(), 20u);
    EXPECT_EQ(c.leaderBoards.ranks.android.size(), 18u);
    EXPECT_FALSE(c.supportMail.empty());
    EXPECT_FALSE(c.appleStoreHost.empty());
    EXPECT_FALSE(c.googleStoreHost.empty());
    EXPECT_FALSE(c.amazonStoreHost.empty());
    EXPECT_EQ(c.remoteBasePath.substr(c.remoteBasePath.size() - 6), "/data/");
}

TEST(Consts, TextPresetsFollowTheScreenSize) {
    Consts c;
    c.setScreenSize(1136, 742);
    ASSERT_EQ(c.InAnimations.size(), 7u);
    ASSERT_EQ(c.OutAnimations.size(), 7u);
    // Offsets are taken from the screen: -742 starts one full height above, 1136 leaves by a full
    // width and 568 by half of it.
    EXPECT_EQ(c.InAnimations[1].y, -742.0);
    EXPECT_EQ(c.InAnimations[1].xScale, 1.25);
    EXPECT_EQ(c.InAnimations[1].time, 500);
    EXPECT_EQ(c.OutAnimations[0].x, 1136.0);
    EXPECT_EQ(c.OutAnimations[0].alpha, 0.0);
    EXPECT_EQ(c.OutAnimations[0].easing, TextEasing::InQuad);
    EXPECT_EQ(c.OutAnimations[2].x, 568.0);
    EXPECT_EQ(c.OutAnimations[2].easing, TextEasing::OutQuad);
    EXPECT_EQ(c.OutAnimations[3].x, -1136.0);
    // An unset x differs from 0: the preset says nothing about that coordinate.
    EXPECT_FALSE(c.InAnimations[6].x.has_value());
    EXPECT_EQ(c.InAnimations[6].time, 10);
    EXPECT_FALSE(c.isOldDevice);
    // A second size has to replace what the first one decided, including the old device flag.
    c.setScreenSize(320, 480);
    EXPECT_TRUE(c.isOldDevice);
}

TEST(Consts, CataloguesAndPalettes) {
    ASSERT_EQ(consts.colors.size(), 20u);
    ASSERT_EQ(consts.bgColors.size(), 7u);
    EXPECT_EQ(consts.gridBGColor, consts.bgColor(5));
    EXPECT_EQ(consts.color(1), (Rgb{0.996, 0, 0.016}));
    // Colours count from 1 and wrap round: with 20 of them, 21 is the first again.
    EXPECT_EQ(consts.color(21), consts.color(1));
    EXPECT_EQ(consts.getTitleColor(), (Rgba{0.235, 0.196, 0.196, 1}));
    ASSERT_EQ(consts.toys.size(), 17u);
    ASSERT_NE(consts.toy("candy6"), nullptr);
    EXPECT_EQ(consts.toy("candy6")->cost, 160);
    EXPECT_EQ(consts.toy("heart")->sound, "kiss");
    EXPECT_EQ(consts.toy("nothing"), nullptr);
    EXPECT_EQ(consts.moreGamesList.size(), 11u);
}

TEST(Consts, HiResImageThreshold) {
    Consts c;
    c.loadPlatformFacts(device("Android", "Nexus", "grouper"));
    // The same scale of 1.5 is enough on Android but not on Apple, where it takes 2.
    EXPECT_TRUE(c.useHiResImages(1.5));
    c.loadPlatformFacts(device("iPhone OS", "iPhone", "iPhone5,1"));
    EXPECT_FALSE(c.useHiResImages(1.5));
    EXPECT_TRUE(c.useHiResImages(2));
}

}  // namespace
