/*
 * Checks the table of the game's texts and the ways it is read. A key gives a plain text, a list,
 * a record or a pattern with holes for arguments, and an unknown key gives itself back. Because of
 * that fallback a missing text raises no error, so much of the code here goes through the keys,
 * toys, other games and ranks the game uses and demands an entry for each. The last tests cover
 * filling patterns, ranks beyond the named ones and a foreign device language.
 */
#include "core/i10l.h"
#include "core/consts.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(I10l, FixedTexts) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"gameName", "Glimmerdew"},
        {"OKButtonText", "OK"},
        {"CancelButtonText", "Cancel"},
        {"loading", "Loading..."},
        {"ResetButtonText", "Reset Activity"},
        {"ResetScoreTitle", "Reset Activity?"},
        {"ResetScoreText", "This action will erase all your achievements!"},
        {"music", "Music"},
        {"sfx", "SFX"},
        {"showNumbers", "Show Numbers"},
        {"play", "Play"},
        {"reviewRequestDesc",
         "Like this game?\nPlease rate us. 5 stars rating is highly appreciated and it helps us!"},
        {"agree", "Sure"},
        {"delay", "Maybe Later"},
        {"decline", "No Thanks"},
        {"promoGo", "Try It!"},
        {"newRecord", "NEW RECORD!"},
        {"level", "LEVEL"},
        {"globalBoostDescTitle", "The Global Boost!"},
        {"globalBoostDescText",
         "The global boost meter rises as more players purchase items in the game. when the bar "
         "fills completely, every player in the game will win a bonus!"},
        {"global", "Global"},
        {"boost", "Boost"},
    };
    for (const auto& c : cases) EXPECT_EQ(i10l.getString(c.key), c.text) << c.key;
}

TEST(I10l, UnknownKeyComesBackUnchanged) {
    // Handing the key back lets callers pass a number or a finished caption through the same call.
    // rankName0 is unknown because rank names start at 1.
    for (const char* key : {"209", "Already Translated Caption", "", "rankName0"})
        EXPECT_EQ(i10l.getString(key), key);
    EXPECT_EQ(i10l.getValue("209"), pf::Json("209"));
}

TEST(I10l, EveryKeyTheGameLooksUpHasAText) {
    const char* const textKeys[] = {
        "gameNetworkLoginFailTitle", "gameNetworkLoginFailText", "newUserTitle", "addBallPopupTitle",
        "buyBallsTitle", "buyBallsText", "buyRemoveBallTitle", "buyRemoveBallText", "buyTimeTitle",
        "buyTimeText", "buyStepsTitle", "buyStepsText", "buyOKText", "buyCancelText", "bonus",
        "RankTitle", "rankTitleText", "levelDetailsTitle", "levelScoreLimitTitle",
        "levelStepsLimitTitle", "levelTimeLimitTitle", "buyExtendLifeTitle", "buyMoreLifeText",
        "gameEndTitle", "gameEndText", "levelEndSuccess", "levelEndFail", "levelEndQuit",
        "tutorialTitle", "tutText1", "tutText2", "skip", "unlockFail", "purchaseDisabledAlert",
        "coin1", "coin2", "coin3", "puzmoreballs", "puzremoveball", "buySpecialOfferTitle",
        "specialOfferPrice", "plus", "coin", "balls", "removeballs", "boost2", "gotit", "getGold",
        "spendTitle", "getit", "getmore", "noNetworkTitle", "noNetworkText", "fbPostTitle",
        "fbPostFailedTitle", "fbPostCaption", "fbPostScore", "fbPostRank", "fbPostJoin",
        "fbPostSuccessTextBonus", "settingsHeading", "diffLevelTitle", "aboutHeading", "aboutTitle",
        "copyright", "feedbackPageTitle", "feedbackPageYesButton", "feedbackPageNoButton",
        "feedbackPageThanks", "feedbackPageYesTitle", "feedbackPageYesSubTitle",
        "feedbackPageYesText", "feedbackPageRateButton", "feedbackPageNoTitle",
        "feedbackPageNoSubTitle", "feedbackPageNoText", "feedbackPageMailButton", "MailTitle",
        "problemDesc", "AppVersion", "userLocale", "userOperatingSystem", "userDevice",
        "userDeviceDesc"};
    for (const char* key : textKeys) {
        // Being a string proves little, as an unknown key also comes back as one. The comparison
        // with the key below is what shows that a text exists.
        ASSERT_TRUE(i10l.getValue(key).is_string()) << key;
        EXPECT_FALSE(i10l.getString(key).empty()) << key;
        EXPECT_NE(i10l.getString(key), key) << key;
    }
    // The numbered families are asked through has, which needs no comparison with the key.
    for (int n = 1; n <= 9; ++n) EXPECT_TRUE(i10l.has("tut" + std::to_string(n) + "Msg")) << n;
    for (int n = 1; n <= 20; ++n) EXPECT_TRUE(i10l.has("rankName" + std::to_string(n))) << n;
}

TEST(I10l, ListsAndRecords) {
    pf::Json diff = i10l.getValue("diffLevels");
    ASSERT_TRUE(diff.is_array());
    ASSERT_EQ(diff.size(), 3u);
    // Items count from 1, in step with the difficulty numbers of Consts: 1 is Hard and 2 is
    // Standard. An index past the end gives an empty string.
    EXPECT_EQ(i10l.getListItem("diffLevels", 2), "Standard");
    EXPECT_EQ(i10l.getListItem("diffLevels", 1), "Hard");
    EXPECT_EQ(i10l.getListItem("diffLevels", 4), "");
    EXPECT_EQ(i10l.getList("packageNames").size(), 8u);
    EXPECT_FALSE(i10l.getList("levelSalutations").empty());

    pf::Json offers = i10l.getValue("buySpecialOfferText");
    ASSERT_EQ(offers.size(), 5u);
    for (const pf::Json& pair : offers) {
        // The size is asserted first, since the next line reads both halves of the pair.
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_TRUE(pair[0].is_string() && pair[1].is_string());
    }
    for (const pf::Json& row : i10l.getValue("aboutDetails")) {
        ASSERT_TRUE(row.is_array());
        EXPECT_FALSE(row.empty());
    }
}

TEST(I10l, EveryToyAndOtherGameHasItsTexts) {
    // Ties the catalogues in consts to the texts: a toy or game added there without its wording
    // fails here under its own key.
    for (const ToyInfo& toy : consts.toys)
        EXPECT_TRUE(i10l.getRecordItem("toys", toy.key).is_string()) << toy.key;
    for (const OtherGame& game : consts.moreGamesList) {
        pf::Json texts = i10l.getRecordItem("moreGames", game.key);
        EXPECT_TRUE(texts["title"].is_string()) << game.key;
        EXPECT_TRUE(texts["desc"].is_string()) << game.key;
    }
}

TEST(I10l, BitmapFontTextsUseOnlyTheGlyphSet) {
    // The only small letters in the set are a, o and u, so these texts have to be written in
    // capitals: LEVEL passes, while Level would fail on its first e. There is no line break in the
    // set either.
    const std::string_view glyphs = "0123456789AaBCDEFGHIJKLMNOoPQRSTUuVWXYZ'*@():,$.!-%+?;#/_ ";
    std::vector<std::string> keys = {"level", "RankTitle", "bonus", "newRecord", "tutorialTitle",
                                     "tutText1", "tutText2", "levelEndSuccess", "levelEndFail",
                                     "levelEndQuit"};
    for (int n = 1; n <= 9; ++n) keys.push_back("tut" + std::to_string(n) + "Msg");
    for (const std::string& key : keys)
        for (char c : i10l.getString(key))
            EXPECT_NE(glyphs.find(c), std::string_view::npos) << key << " has '" << c << "'";
}

TEST(I10l, FormatPatternsTakeTheirArguments) {
    // Numbers go in as plain digits, without a separator for thousands.
    EXPECT_EQ(i10l.format("coin1", {1000}), "1000 Coins");
    EXPECT_EQ(i10l.format("puzremoveball", {3}), "3 Remove Candy Boosters");
    EXPECT_EQ(i10l.format("specialOfferPrice", {"0.99$"}), "All for only 0.99$");
    // Arguments fill the holes from left to right, so the name, rank and coins have to be passed
    // in the order the text uses them.
    EXPECT_EQ(i10l.format("fbPostRank", {"Taffy Tinkerer", 3, 1200}),
              "I am a Taffy Tinkerer of rank 3 with 1200 coins. ");
    EXPECT_EQ(i10l.format("levelTimeLimitTitle", {90}), "Finish within 90 seconds");
    // The heading gets the move limit too, and needs none of it.
    EXPECT_EQ(i10l.format("levelDetailsTitle", {25}), i10l.getString("levelDetailsTitle"));

    // Formatting drops spare arguments and leaves a hole without one empty, so a text with the
    // wrong number of holes would go unnoticed in the game. Counting them here is what reveals it.
    const struct {
        const char* key;
        size_t args;
    } patterns[] = {{"coin1", 1},        {"coin2", 1},        {"coin3", 1},
                    {"puzmoreballs", 1}, {"puzremoveball", 1}, {"fbPostScore", 1},
                    {"fbPostRank", 3},   {"fbPostSuccessTextBonus", 1},
                    {"specialOfferPrice", 1}, {"levelScoreLimitTitle", 1},
                    {"levelStepsLimitTitle", 1}, {"levelTimeLimitTitle", 1},
                    {"puzmoreactions", 1}, {"puzmoretime", 1}, {"puzfilllife", 0},
                    {"storeComboTitle", 2}, {"storeComboDesc", 2}};
    for (const auto& p : patterns) {
        std::string text = i10l.getString(p.key);
        size_t holes = 0;
        // Stops one short of the end, because each step also reads the character after the percent
        // sign. Only %d, %i and %s count as holes.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '%' && std::string_view("dis").find(text[i + 1]) != std::string_view::npos)
                ++holes;
        EXPECT_EQ(holes, p.args) << p.key;
    }
}

TEST(I10l, FormatPatternEdgeCases) {
    // A doubled percent sign prints one and uses up no argument, so the text after it still gets
    // its own.
    EXPECT_EQ(StringTable::formatPattern("%d%% of %s", {50, "all"}), "50% of all");
    // A hole with no argument left becomes empty, and the text around it stays, including the
    // space at the end.
    EXPECT_EQ(StringTable::formatPattern("a %d b %d", {1}), "a 1 b ");
    // An unknown letter after the percent sign, or a percent sign at the very end, is copied as it
    // stands.
    EXPECT_EQ(StringTable::formatPattern("%x and %", {1}), "%x and %");
}

TEST(I10l, RankNamesStopAtTheLastNamedRank) {
    EXPECT_EQ(i10l.rankName(20), i10l.getString("rankName20"));
    // Ranks go on past the twentieth but names do not, so rank 37 keeps the last one instead of
    // showing a raw key.
    EXPECT_EQ(i10l.rankName(37), i10l.getString("rankName20"));
    EXPECT_EQ(i10l.rankName(3), i10l.getString("rankName3"));
}

TEST(I10l, ForeignDeviceLanguageStillReadsEnglish) {
    Consts c;
    PlatformFacts f;
    f.platformName = "Android";
    f.language = "fr";
    c.loadPlatformFacts(f);
    // A table of its own, so switching its language leaves the shared i10l alone. The language
    // takes the same path as in the other checks of Consts: from the device facts to
    // currentLanguage, and from there into the table.
    StringTable table;
    table.useLanguage(c.currentLanguage);
    EXPECT_EQ(table.getString("play"), "Play");
}

}  // namespace
