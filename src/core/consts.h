#pragma once
// The one table of numbers, names and rules that the rest of the game reads. Most of it is
// fixed; the platform facts are filled once at start, the screen facts by start-up, and the
// fields marked (R) may be replaced by the remote data file at run time. Nothing here is saved.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Storage.h"

// Red, green, blue, alpha as fractions 0..1.
using Rgba = std::array<double, 4>;
// Red, green, blue as fractions 0..1.
using Rgb = std::array<double, 3>;

// What the platform says about the device; filled from the platform's device profile so that
// tests can pose as any device.
struct PlatformFacts {
    std::string platformName;  // "iPhone OS", "Android", "Linux", ...
    std::string model;         // "iPhone", "iPad", "Kindle Fire", ...
    std::string machineId;     // "iPhone3,1", "iPod4,1", ...
    std::string osVersion;     // "7.0.4"
    std::string targetStore;   // "apple", "google", "amazon"
    std::string locale;        // "en_US"
    std::string language;      // "en"
    bool isSimulator = false;
};

// One entry of the room's toy catalogue.
struct ToyInfo {
    std::string key;    // "candy1" ... "candy16", "heart"
    std::string sheet;  // image sheet id
    int frame = 1;      // frame within the sheet, from 1
    int cost = 0;       // coins
    int minRank = 0;    // lowest rank that may buy it
    std::string sound;  // sound id played by the toy, empty for none
};

// Quadratic easing curves of the text-animation presets.
enum class TextEasing { OutQuad, InQuad };

// A state from which bitmap-text characters animate in, or to which they animate out.
// Unset properties are left as they are.
struct TextAnimPreset {
    std::optional<double> xScale, yScale, x, y, alpha, rotation;
    int time = 0;  // milliseconds
    TextEasing easing = TextEasing::OutQuad;
};

// One leaderboard: its id on Apple's service and on Google's.
struct LeaderboardInfo {
    std::string ios;
    std::string android;
};

// One of the maker's other games, shown on the more-games page.
struct OtherGame {
    std::string key;      // "game1"...: also the key of its texts and its picture name
    std::string ios;      // Apple store id (digits)
    std::string android;  // package id
};

struct Consts {
    // Content settings.
    static constexpr int contentWidth = 1024;
    static constexpr int contentHeight = 742;
    int gameFPS = 60;

    // Platform facts.
    std::string platformName, deviceModel, deviceModelSpecific, platformversion;
    bool isSimulator = false;
    bool isAndroid = false;
    bool isApple = false;
    bool isIPad = false;
    bool isAmazon = false;
    std::string localeID;
    std::vector<std::string> supportLangs{"en"};
    std::string currentLanguage = "en";
    // Screen facts, set by start-up from the window (content units).
    double screenWidth = contentWidth;
    double screenHeight = contentHeight;
    bool isOldDevice = false;

    // Identity.
    std::string packageId = "com.radededidodoze.glimmerdew";
    std::string appleStoreId;  // settings file
    std::string FBGameId;      // settings file
    std::string gameVersion = "1.0.2";
    std::string dbName = "glimmerdewDB";

    // Hosts of the store pages and the support address (settings file).
    std::string appleStoreHost, googleStoreHost, amazonStoreHost;
    std::string supportMail;

    // Remote data.
    std::string remoteBasePath = "http://127.0.0.1:8080/data/";
    std::string remoteDataPath;  // remoteBasePath + store name + "/"
    std::string remoteDataFileName = "data.txt";

    // Analytics.
    struct FlurryIds {
        std::string android, iphone, ipad;
    } flurryIds;
    struct AnalyticsEvents {
        std::string sessionStart = "Session Start";
        std::string sessionSuspend = "Session Suspend";
        std::string sessionResume = "Session Resume";
        std::string sessionExit = "Session Exit";
        std::string activityStart = "Activity Start";
        std::string activityEnd = "Activity End";
        std::string reviewAgree = "Review Agree";
        std::string reviewDelay = "Review Delay";
        std::string reviewDecline = "Review Decline";
        std::string promoAccept = "Promo Accept";
        std::string promoDecline = "Promo Decline";
        std::string purchaseLoad = "Purchase Load";
        std::string purchaseOK = "Purchase OK";
        std::string purchaseCancel = "Purchase Cancel";
        std::string purchaseSuccess = "Purchase Success";
        std::string purchaseFail = "Purchase Fail";
        std::string moreGamesOpen = "More Games Open";
        std::string moreGamesClick = "More Games Click";
    } analyticsEvents;

    // Reviews, promotions, offers.
    struct ReviewResponse {
        static constexpr int None = 0, Agree = 1, Delay = 2, Decline = 3;
    };
    static constexpr ReviewResponse reviewResponse{};
    int askReviewAfterPlayNum = 10;  // (R)
    int showPromoAfterPlayNum = 5;
    int fbPostBonusGoldNum = 25;
    int showSpecialOfferAfterPlayNum = 3;                 // (R)
    std::vector<int> showSpecialOfferList{1, 2, 3, 4, 5};  // (R)
    bool showGlobalBoost = false;                          // (R)

    // Folders in the resource folder.
    std::string controlsDir = "res/controls/";
    std::string levelsDir = "res/levels/";
    std::string moreGamesDir = "res/moregames/";

    // Fonts.
    std::string fontName = "Lemon";
    std::string gameFontName = "Lemon";
    std::string headingFontName = "Lemon";

    // Button images.
    std::string ButtonImageName = "buttonTemplate";
    std::string ButtonOverImageName = "buttonTemplateOver";
    std::string ButtonDisabledImageName = "buttonTemplateDisable";
    std::string ButtonSelectedImageName = "buttonTemplateSelect";
    std::string RoundButtonImageName = "roundButton";
    std::string RoundButtonOverImageName = "roundButtonOver";
    std::string RoundButtonSelectedImageName = "roundButtonSelect";
    std::string LargeButtonImageName = "buttonTemplate2";
    std::string LargeButtonOverImageName = "buttonTemplateOver2";
    std::string RectButtonImageName = "rectButton2";
    std::string RectButtonOverImageName = "rectButtonOver2";

    // Interface colours.
    Rgba ColorWhite{1, 1, 1, 1};
    Rgba headerColor{0.176, 0.157, 0.157, 1};
    Rgba titleColor{0.235, 0.196, 0.196, 1};
    Rgba textBoxTextColor{1, 0.902, 0.588, 1};
    Rgba headerTextColor{1, 0.902, 0.588, 1};
    Rgba darkGreenColor{0.09, 0.157, 0.043, 1};
    Rgba darkRedColor{0.24, 0.04, 0.04, 1};
    Rgb bgFillColor{0.771, 0.235, 0.235};
    Rgb gridStrokeColor{0.235, 0.167, 0.167};
    Rgb gridBGColor{0.988, 0.586, 0.59};

    Rgba getColorWhite() const { return ColorWhite; }
    Rgba getHeaderColor() const { return headerColor; }
    Rgba getTitleColor() const { return titleColor; }
    Rgba getTextBoxTextColor() const { return textBoxTextColor; }
    Rgba getHeaderTextColor() const { return headerTextColor; }
    Rgba getIntroGoColor() const { return {0.2, 0.373, 0.455, 1}; }
    Rgba getDarkGreenColor() const { return darkGreenColor; }
    Rgba getDarkRedColor() const { return darkRedColor; }
    Rgba getTransparentOverlayColor() const { return {0.086, 0.157, 0.192, 0.627}; }

    // Candy palette, 20 entries: entry n (from 1) is colors[n - 1], or color(n).
    std::vector<Rgb> colors{
        {0.996, 0, 0.016},     {0, 0.498, 0.016},     {0.961, 0.753, 0},     {0.106, 0.361, 0.922},
        {1, 0.361, 0},         {0.518, 0.275, 0.902}, {0.98, 0.039, 1},      {0.314, 0.314, 0.314},
        {0.941, 0.941, 0.941}, {0.518, 0.02, 0.333},  {0, 0.706, 1},         {0.941, 0.62, 0.863},
        {0.647, 0.157, 0.157}, {0.047, 0.255, 0.047}, {0.039, 0.706, 0.039}, {0, 0, 0.996},
        {0.471, 0, 0},         {0.059, 0.059, 0.059}, {0.039, 0.039, 0.314}, {1, 0.725, 0.471},
    };
    // Page and pack colours, 7 entries: entry n (from 1) is bgColors[n - 1], or bgColor(n).
    std::vector<Rgb> bgColors{
        {0.616, 0.78, 0.255}, {0.929, 0.396, 0.2},  {0.941, 0.788, 0.212}, {0.235, 0.659, 0.973},
        {0.988, 0.586, 0.59}, {0.706, 0.588, 0.925}, {0.771, 0.235, 0.235},
    };
    // Entry n counted from 1; out-of-range numbers wrap around the palette.
    const Rgb& color(int n) const;
    const Rgb& bgColor(int n) const;

    // Sizes in content units, and one delay in milliseconds.
    int headerFontSize = 64;
    int titleFontSize = 48;
    int messageTitleFontSize = 40;
    int messageTextFontSize = 24;
    int textFontSize = 24;
    int buttonFontSize = 32;
    int buttonWidth = 256;
    int buttonHeight = 80;
    int largeButtonWidth = 400;
    int rectButtonSize = 64;
    int gridOffset = 24;
    int gridLineHeight = 4;
    int screenEdge = 40;
    int defaultPageExitDelay = 300;

    // Game rules.
    int packNum = 8;
    int levelNumInPack = 30;
    int userExtendedLives = 8;
    int timeToLife = 1800;  // seconds
    int DefaultRemoveBallsNum = 0;
    int DefaultAddBallsNum = 0;
    int allowAddTimeFromLevel = 3;
    int allowAddStepsFromLevel = 4;
    int allowAddBallsFromLevel = 5;
    int allowRemoveBallsFromLevel = 6;
    int swipeThresh = 32;
    double scoreMultiplayer = 1.5;
    int topNamedRank = 20;
    double ZERO = 0.01;
    double MATH_SMALL = 0.001;
    double BarRedMax = 0.35;
    double BarYelloMax = 0.75;

    // Enumerations.
    struct StopConds {
        static constexpr int Steps = 1, Time = 2, Score = 3;
    };
    static constexpr StopConds stopConds{};
    struct CellType {
        static constexpr int Point = 1, Route = 2, Block = 3;
    };
    static constexpr CellType cellType{};
    struct SeqMode {
        static constexpr int Numbers = 1, EnABC = 2;
    };
    static constexpr SeqMode seqMode{};
    static constexpr int DefaultSeqMode = SeqMode::Numbers;
    struct DiffLevels {
        static constexpr int Easy = 3, Standard = 2, Hard = 1;
    };
    static constexpr DiffLevels diffLevels{};
    static constexpr int DefaultDiffLevel = DiffLevels::Standard;
    struct Directions {
        static constexpr int top = 1, right = 2, bottom = 3, left = 4;
    };
    static constexpr Directions directions{};

    // Toy catalogue, in catalogue order.
    std::vector<ToyInfo> toys{
        {"candy1", "res", 1, 0, 0, ""},     {"candy2", "res", 2, 40, 0, ""},
        {"candy3", "res", 3, 80, 0, ""},    {"candy4", "res", 4, 120, 0, ""},
        {"candy5", "res", 5, 200, 0, ""},   {"candy6", "res", 6, 160, 0, ""},
        {"candy7", "res", 7, 400, 0, ""},   {"candy8", "res", 8, 1000, 0, ""},
        {"candy9", "res", 9, 350, 0, ""},   {"candy10", "res", 10, 500, 0, ""},
        {"candy11", "res", 11, 250, 0, ""}, {"candy12", "res", 12, 300, 0, ""},
        {"candy13", "res", 13, 600, 0, ""}, {"candy14", "res", 14, 700, 0, ""},
        {"candy15", "res", 15, 800, 0, ""}, {"candy16", "res", 16, 900, 0, ""},
        {"heart", "heart", 1, 1000, 0, "kiss"},
    };
    // The catalogue entry of a toy key, or null.
    const ToyInfo* toy(const std::string& key) const;

    // Text animation presets 1..7 (entry n is InAnimations[n - 1]); built from the screen size.
    std::vector<TextAnimPreset> InAnimations;
    std::vector<TextAnimPreset> OutAnimations;
    std::vector<std::string> modes{"LEFT_RIGHT", "RIGHT_LEFT", "RANDOM", "ALL"};

    // Scene names.
    std::string MenuScreenName = "menu";
    std::string aboutName = "about";
    std::string FeedbackScreenName = "feedbackPage";
    std::string MoreGamesScreenName = "moreGamesPage";
    std::string LevelSelectScreenName = "LevelSelectPage";
    std::string SettingsScreenName = "settingsPage";
    std::string levelEndScreenName = "levelEnd";
    std::string GameScreenName = "scene1";
    std::string sizeSelectScreenName = "sizeSelectPage";
    std::string gameStoreView = "gameStoreView";
    std::string LevelDetailsPage = "LevelDetailsPage";
    std::string TutorialPage = "tutorial";
    std::string roomPageScreenName = "roomPage";

    std::string audioExt = ".mp3";

    struct LeaderBoards {
        LeaderboardInfo ranks;
    } leaderBoards;

    // The maker's other games, in page order.
    std::vector<OtherGame> moreGamesList;

    Consts();

    // Fills the platform facts, the frame rate, the language and the store-dependent paths.
    void loadPlatformFacts(const PlatformFacts& facts);
    // Sets the visible content size (W, H) and what depends on it: isOldDevice, text presets.
    void setScreenSize(double width, double height);
    // Takes the implementer-chosen keys, ids, hosts and the server address from the settings
    // file's JSON object. A missing or malformed value leaves the field as it was.
    void loadSettings(const pf::Json& settings);
    // Lets environment variables (GLIMMERDEW_...) override the settings; `lookup` stands in for
    // getenv so tests need not touch the process environment.
    void applyEnvironment(const std::function<const char*(const char*)>& lookup);
    void applyEnvironment();
    // loadSettings from the file (when it reads as JSON), then applyEnvironment.
    void loadSettingsFile(const std::string& path);

    std::string getStoreName() const;
    std::string getGameId() const;
    std::string FBGameURL() const;
    // The id of `board` on this platform's game network; nothing without a board.
    std::optional<std::string> getLeaderboardId(const LeaderboardInfo* board) const;
    // The hosts of the settings' server addresses that are numeric (e.g. "127.0.0.1").
    std::vector<std::string> settingsAddressHosts() const;
    // The analytics application key of this device.
    std::string analyticsKey() const;
    // Whether "@2x" images replace the plain ones at this device scale over the content area.
    bool useHiResImages(double deviceScale) const;

    // Total XP at which `rank` is reached.
    static int64_t getNextRankXP(int rank);
    // Score of one removal of `count` candies at streak step `mult` (none: no streak factor)
    // on difficulty `diff`.
    static int calcSeqScore(int count, std::optional<int> mult, int diff);
    // How much of the score target of difficulty `diff` + 1 (one step harder) difficulty
    // `diff` asks for: the smallest share any one removal keeps of its score from the harder
    // difficulty to this one, as a fraction num / den. Scores shrink by 1.2 per step and are
    // rounded, so a removal can lose a third of its score (a group of three: 3 on Standard, 2
    // on Easy); a target that shrinks by no more than the worst removal would leave some plays
    // short on the easier difficulty. With this share, whatever removals reach a harder target
    // reach every easier one. {1, 1} on Hard.
    struct Share {
        int64_t num = 1, den = 1;
    };
    static Share scoreTargetShare(int diff);
    // The score target on difficulty `diff` of a level whose Hard target is `hardTarget`: the
    // shares applied one step at a time from Hard, each rounded down.
    static int scoreTargetFor(int hardTarget, int diff);
    // The frame-rate rule: 30 on early iPhones and iPods, else 60.
    static int frameRateFor(const std::string& platformName, const std::string& machineId);
    static bool isOldDeviceFor(double screenHeight) { return screenHeight <= 480; }

private:
    void buildTextPresets();
    void updateRemotePath();
};

extern Consts consts;
