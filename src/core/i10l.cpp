/*
 * Parses a table of English texts held as JSON in the program itself and answers lookups in it by
 * key. The constructor files each text as key, then language code, then value, and the lookups by
 * key go through entry(), which applies the current language. Values are not all plain strings:
 * some are lists, lists of rows or records, so there is one reader for each shape, and a reader
 * that meets the wrong shape falls back instead of throwing. format() and rankName() build on
 * getString(), so they share its fallback of showing the key itself.
 */
#include "core/i10l.h"

#include <algorithm>

#include "core/consts.h"

// Built during static initialisation, before main. It can stand above kEnglish because that
// pointer is set from a literal, which happens before any constructor runs. The order against
// globals of other source files is not fixed, so a constructor of another global must not read
// texts from here.
StringTable i10l;

namespace {

// Texts drawn in the bitmap fonts (level titles, rank text, tutorial lines) are written in
// capitals: the glyph sets hold only upper-case letters, digits and a little punctuation.
const char* const kEnglish = R"json({
  "gameName": "Glimmerdew",
  "OKButtonText": "OK",
  "CancelButtonText": "Cancel",
  "loading": "Loading...",
  "ResetButtonText": "Reset Activity",
  "ResetScoreTitle": "Reset Activity?",
  "ResetScoreText": "This action will erase all your achievements!",
  "music": "Music",
  "sfx": "SFX",
  "showNumbers": "Show Numbers",
  "play": "Play",
  "reviewRequestDesc": "Like this game?\nPlease rate us. 5 stars rating is highly appreciated and it helps us!",
  "agree": "Sure",
  "delay": "Maybe Later",
  "decline": "No Thanks",
  "promoGo": "Try It!",
  "newRecord": "NEW RECORD!",
  "level": "LEVEL",
  "globalBoostDescTitle": "The Global Boost!",
  "globalBoostDescText": "The global boost meter rises as more players purchase items in the game. when the bar fills completely, every player in the game will win a bonus!",
  "global": "Global",
  "boost": "Boost",

  "gameNetworkLoginFailTitle": "Sign-In Failed",
  "gameNetworkLoginFailText": "We could not sign you in to the leaderboards. You can keep playing and try again later.",
  "newUserTitle": "Welcome to Glimmerdew!",

  "addBallPopupTitle": "Pick a Candy",
  "buyBallsTitle": "Add Candy Boosters",
  "buyBallsText": "Get 3 Add Candy boosters and drop the candy you choose into the queue!",
  "buyRemoveBallTitle": "Remove Candy Boosters",
  "buyRemoveBallText": "Get 3 Remove Candy boosters and smash any candy on the board!",
  "buyTimeTitle": "Out of Time!",
  "buyTimeText": "So close! Get 30 more seconds and finish this level.",
  "buyStepsTitle": "Out of Moves!",
  "buyStepsText": "So close! Get 5 more moves and finish this level.",
  "buyOKText": "Buy",
  "buyCancelText": "No Thanks",

  "bonus": "BONUS",

  "RankTitle": "RANK",
  "saveFailedTitle": "Progress not saved",
  "saveFailedText": "The game cannot write its save file:",
  "leaderboardRanks": "Ranks",
  "rankTitleText": "You reached rank ",
  "rankName1": "Sugar Sprout",
  "rankName2": "Gumdrop Scout",
  "rankName3": "Taffy Tinkerer",
  "rankName4": "Lollipop Learner",
  "rankName5": "Caramel Keeper",
  "rankName6": "Toffee Trailblazer",
  "rankName7": "Bonbon Builder",
  "rankName8": "Praline Pathfinder",
  "rankName9": "Nougat Navigator",
  "rankName10": "Fudge Forager",
  "rankName11": "Marzipan Mender",
  "rankName12": "Truffle Tracker",
  "rankName13": "Meringue Mage",
  "rankName14": "Brittle Baron",
  "rankName15": "Sorbet Sage",
  "rankName16": "Candied Captain",
  "rankName17": "Glimmer Knight",
  "rankName18": "Dewdrop Duke",
  "rankName19": "Sugarplum Sovereign",
  "rankName20": "Glimmerdew Legend",
  "levelSalutations": ["Well Done!", "Sweet!", "Splendid!", "Delicious!", "Marvellous!",
                       "Fantastic!", "Sugar Rush!"],

  "levelDetailsTitle": "Clear every stain!",
  "levelScoreLimitTitle": "Score at least %d points",
  "levelStepsLimitTitle": "Finish within %d moves",
  "levelTimeLimitTitle": "Finish within %d seconds",
  "buyExtendLifeTitle": "Out of Lives!",
  "buyMoreLifeText": "Refill all 8 lives now and jump right back in!",

  "gameEndTitle": "You Did It!",
  "gameEndText": "You have cleared every level of Glimmerdew! Thank you for playing. New packs are on their way.",
  "levelEndSuccess": "WELL DONE!",
  "levelEndFail": "OUT OF LUCK!",
  "levelEndQuit": "LEVEL LEFT",

  "packageNames": ["Morning Meadow", "Citrus Grove", "Honey Hollow", "Bluebell Bay",
                   "Rosewater Garden", "Lavender Lanes", "Cherry Summit", "Glimmer Peak"],

  "tutorialTitle": "HOW TO PLAY",
  "tutText1": "SWIPE A CANDY ONTO ITS NEIGHBOUR TO MAKE A LINE OF THREE!",
  "tutText2": "TAP AN EMPTY CELL TO DROP THE NEXT CANDY OF THE QUEUE!",
  "tutText1Desktop": "DRAG A CANDY WITH THE MOUSE ONTO ITS NEIGHBOUR TO MAKE A LINE OF THREE!",
  "tutText2Desktop": "CLICK AN EMPTY CELL TO DROP THE NEXT CANDY OF THE QUEUE!",
  "skip": "Skip",

  "keyHelpTitle": "Keys",
  "keyHelpBoard": "On the board",
  "keyHelpPages": "On every page",
  "keyHelpBoardRows": [
    ["Arrows / W A S D", "Move the cursor"],
    ["Space / Enter", "Pick up a candy; an arrow then swaps it"],
    ["Space / Enter", "Drop the next candy into an empty cell"],
    ["1  2  3  4", "Boosters: remove, add, time, moves"]
  ],
  "keyHelpRoom": "In the room",
  "keyHelpRoomRows": [
    ["Shift+Arrows", "Move the toy the ring is on"],
    ["Enter twice", "Edit mode: change its size"],
    ["+  -", "Bigger or smaller, in edit mode"]
  ],
  "keyHelpPageRows": [
    ["Tab / Shift+Tab", "Next or previous button"],
    ["Arrows", "Move between buttons"],
    ["Enter / Space", "Press the button"],
    ["Esc", "Back (on the main menu: quit)"],
    ["F11 / Alt+Enter", "Full screen"],
    ["Ctrl+Q", "Quit (your progress is kept)"],
    ["F1 / ?", "Show or hide these keys"]
  ],

  "unlockFail": "Purchase Failed",
  "purchaseDisabledAlert": "Purchases are not available right now. Please check your store settings and try again.",

  "coin1": "%d Coins",
  "coin2": "%d Coins",
  "coin3": "%d Coins",
  "puzmoreballs": "%d Add Candy Boosters",
  "puzremoveball": "%d Remove Candy Boosters",
  "puzmoreactions": "%d Extra Moves",
  "puzmoretime": "%d Extra Seconds",
  "puzfilllife": "Life Refill",
  "storeComboTitle": "%s + %s",
  "storeCoinDesc": "Coins to spend on toys for your room.",
  "storeMoreBallsDesc": "Drop the candy you choose into the queue, whenever you like.",
  "storeRemoveBallsDesc": "Smash any candy on the board, wherever it stands.",
  "storeMoreActionsDesc": "More moves for a level that is running out of them.",
  "storeMoreTimeDesc": "More seconds on the clock of a timed level.",
  "storeFillLifeDesc": "All 8 lives back at once, ready to play.",
  "storeComboDesc": "%s and %s together in one sweet pack.",

  "buySpecialOfferTitle": "Special Offer!",
  "buySpecialOfferText": [
    ["1000 Coins", "3 Add Candy Boosters"],
    ["3000 Coins", "3 Remove Candy Boosters"],
    ["3000 Coins", "A Full Set of Lives"],
    ["3000 Coins", "3 Add Candy Boosters"],
    ["10000 Coins", "A Full Set of Lives"]
  ],
  "specialOfferPrice": "All for only %s",
  "plus": "Plus",

  "coin": "Coins",
  "balls": "Add Candy Boosters",
  "removeballs": "Remove Candy Boosters",
  "boost2": "Global Boost!",
  "gotit": "Got It!",

  "toys": {
    "candy1": "Cherry Drop",
    "candy2": "Lollipop",
    "candy3": "Cupcake",
    "candy4": "Ice Cream",
    "candy5": "Candy Cane",
    "candy6": "Blue Gummy",
    "candy7": "Star Candy",
    "candy8": "Jelly Cube",
    "candy9": "Orange Drop",
    "candy10": "Grape Jelly",
    "candy11": "Crystal Mint",
    "candy12": "Bonbon",
    "candy13": "Moon Mallow",
    "candy14": "Sugar Flower",
    "candy15": "Lime Jelly",
    "candy16": "Donut",
    "heart": "Sweetheart"
  },
  "getGold": "Not enough coins yet! Win more levels to earn them.",
  "spendTitle": "Coins to spend",
  "tut1Msg": "WELCOME TO YOUR ROOM!",
  "tut2Msg": "TAP THE TAB TO OPEN THE SHELF",
  "tut3Msg": "HERE ARE ALL THE TOYS",
  "tut4Msg": "TAP GET IT TO TAKE ONE",
  "tut5Msg": "DRAG A TOY TO MOVE IT",
  "tut6Msg": "TAP A TOY TO MAKE IT HOP",
  "tut7Msg": "DOUBLE TAP A TOY TO RESIZE IT",
  "tut8Msg": "YOUR COINS BUY MORE TOYS",
  "tut9Msg": "HAVE FUN!",
  "tut2MsgDesktop": "CLICK THE TAB TO OPEN THE SHELF",
  "tut4MsgDesktop": "CLICK GET IT TO TAKE ONE",
  "tut6MsgDesktop": "CLICK A TOY TO MAKE IT HOP",
  "tut7MsgDesktop": "DOUBLE-CLICK A TOY TO RESIZE IT",
  "getit": "Get It",
  "getmore": "Get More",

  "noNetworkTitle": "Not Signed In",
  "noNetworkText": "The leaderboards need a connection to the game network. Please check your connection and try again.",

  "fbPostTitle": "Shared!",
  "fbPostFailedTitle": "Sharing Failed",
  "fbPostCaption": "A sweet board puzzle of candies and stains",
  "fbPostScore": "I just scored %d points in Glimmerdew! ",
  "fbPostRank": "I am a %s of rank %d with %d coins. ",
  "fbPostJoin": "Come and play with me!",
  "fbPostSuccessTextBonus": "Thanks for sharing! You earned %d bonus coins.",

  "settingsHeading": "Settings",
  "diffLevelTitle": "Difficulty:",
  "diffLevels": ["Hard", "Standard", "Easy"],

  "aboutHeading": "About",
  "aboutTitle": "Glimmerdew",
  "aboutDetails": [
    ["Game Design", "Radededidodoze"],
    ["Code, Art and Sound", "The Glimmerdew Team"],
    ["Built with", "SDL2, SDL2_image: zlib licence", "SDL2_mixer, SDL2_ttf: zlib licence",
     "Box2D: MIT licence", "libcurl: curl licence", "libpng: libpng licence",
     "nlohmann/json: MIT licence"],
    ["Typeface", "Comfortaa by Johan Aakerlund", "SIL Open Font License 1.1"],
    ["Special Thanks", "Every player of Glimmerdew"]
  ],
  "copyright": "Glimmerdew (c) Radededidodoze. All rights reserved. The libraries and the typeface are used under their own licences, whose full texts come with the game in its LICENSES folder.",
  "feedbackPageTitle": "Do you enjoy Glimmerdew?",
  "feedbackPageYesButton": "Yes, I love it!",
  "feedbackPageNoButton": "Not really",
  "feedbackPageThanks": "Thank you for playing Glimmerdew!",
  "feedbackPageYesTitle": "Wonderful!",
  "feedbackPageYesSubTitle": "Would you rate us in the store?",
  "feedbackPageYesText": "A 5 stars rating is highly appreciated and helps us make more levels!",
  "feedbackPageRateButton": "Rate Glimmerdew",
  "feedbackPageNoTitle": "We are sorry!",
  "feedbackPageNoSubTitle": "Please tell us what went wrong.",
  "feedbackPageNoText": "We read every message. Tell us what spoiled your fun and we will do our best to make Glimmerdew a game you enjoy.",
  "feedbackPageMailButton": "Write to Us",
  "moreGames": {
    "game1": {"title": "Pebble Pop", "desc": "Pop the river pebbles in chains of three before the tide comes in."},
    "game2": {"title": "Lantern Lane", "desc": "Light every lantern of the night market by linking flames of one colour."},
    "game3": {"title": "Mossy Knots", "desc": "Untangle the green vines of the old forest, one knot at a time."},
    "game4": {"title": "Tide Tiles", "desc": "Slide the sea tiles into place and rebuild the sunken harbour."},
    "game5": {"title": "Fern Fold", "desc": "Fold paper leaves into shapes and grow a whole paper garden."},
    "game6": {"title": "Honeycomb Hop", "desc": "Guide the little bee across the comb without stepping twice."},
    "game7": {"title": "Pipsqueak Path", "desc": "Lay the path that leads the mice home to their cheese."},
    "game8": {"title": "Cloud Crumbs", "desc": "Catch the falling crumbs of sky and bake the fluffiest clouds."},
    "game9": {"title": "Marble Drift", "desc": "Tilt the board and drift every marble into its matching cup."},
    "game10": {"title": "Starling Sort", "desc": "Sort the chattering starlings onto their wires by colour."},
    "game11": {"title": "Puddle Jump", "desc": "Hop from puddle to puddle and splash the whole town clean."}
  },

  "tooltips": {
    "cart": "Shop",
    "rateus": "Tell us what you think",
    "settings": "Settings",
    "cup": "Leaderboards",
    "orbelwickIcon": "More games",
    "back": "Back",
    "erase": "Close",
    "about": "About",
    "musicOn": "Music is on",
    "musicOff": "Music is off",
    "sfxOn": "Sounds are on",
    "sfxOff": "Sounds are off",
    "goL": "Next level",
    "backL": "Play again",
    "smash": "Remove a candy",
    "moreballs": "Add a candy of your choice",
    "timeIcon": "More time",
    "stepIcon": "More moves"
  },

  "MailTitle": "Feedback for ",
  "problemDesc": "Please describe the problem you met:",
  "AppVersion": "App version: ",
  "userLocale": "Locale: ",
  "userOperatingSystem": "Operating system: ",
  "userDevice": "Device: ",
  "userDeviceDesc": "Device model: "
})json";

}  // namespace

// The table starts as an empty object rather than null, so the lookups and keys() work on it even
// when no text could be read.
StringTable::StringTable() : m_table(pf::Json::object()) {
    // With exceptions off, a syntax error in kEnglish gives a discarded value instead of a throw.
    // A throw here would leave the constructor of a global, where nothing can catch it, and end
    // the program before main.
    pf::Json english = pf::Json::parse(kEnglish, nullptr, /*allow_exceptions=*/false);
    // A discarded value is not an object, so this also catches the failed parse. The table then
    // stays empty and getString() answers with keys, which makes one misplaced comma in kEnglish
    // show up as key names across the whole interface.
    if (!english.is_object()) return;
    // Each value is wrapped under its language code: "play" becomes {"en": "Play"}. The double
    // braces matter, since a list holding one pair that starts with a string is read as an object.
    // The value keeps its own shape, so a list such as "packageNames" sits whole under "en".
    for (auto& [key, value] : english.items()) m_table[key] = pf::Json{{"en", value}};
}

// Gives null both for an unknown key and for a key without a text in the current language; there
// is no fall-back to English. The pointer leads into the table itself, so use it at once and don't
// keep it across a change of the table. The public readers copy what they need out of it.
const pf::Json* StringTable::entry(const std::string& key) const {
    auto it = m_table.find(key);
    if (it == m_table.end()) return nullptr;
    auto lang = it->find(currentLanguage);
    return lang == it->end() ? nullptr : &*lang;
}

// True for a value of any shape, so it does not promise that getString() finds text:
// "levelSalutations" is present, yet being a list it makes getString() return its key.
bool StringTable::has(const std::string& key) const { return entry(key) != nullptr; }

// The fallback is the key, never an empty string, so a forgotten text is visible on screen. A
// caller that must tell a missing text from a real one has to ask has() first.
std::string StringTable::getString(const std::string& key) const {
    const pf::Json* e = entry(key);
    return e && e->is_string() ? e->get<std::string>() : key;
}

// Returns a copy in whatever shape the table holds. A missing key comes back as a JSON string
// holding the key, not as null, so a caller that expects rows, as in "aboutDetails", must check
// for an array before walking it.
pf::Json StringTable::getValue(const std::string& key) const {
    const pf::Json* e = entry(key);
    return e ? *e : pf::Json(key);
}

// Items that are not strings are skipped, which closes the gap they leave, so positions in the
// result match getListItem() only for lists made of strings alone. A list of rows such as
// "buySpecialOfferText" gives an empty result; read it with getValue().
std::vector<std::string> StringTable::getList(const std::string& key) const {
    std::vector<std::string> out;
    const pf::Json* e = entry(key);
    if (!e || !e->is_array()) return out;
    for (const pf::Json& item : *e)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Counts from 1, to fit the numbering in consts: "diffLevels" holds Hard, Standard, Easy in the
// order of DiffLevels 1, 2, 3, so reordering that text would mislabel the difficulties. Anything
// that can't be found gives an empty string, not the key.
std::string StringTable::getListItem(const std::string& key, int n) const {
    const pf::Json* e = entry(key);
    // The n < 1 test is needed for 0, which would pass the size test and then wrap to a huge index
    // at n - 1. For the seven "levelSalutations", 1 gives "Well Done!", 7 gives "Sugar Rush!", and
    // 0 or 8 gives an empty string.
    if (!e || !e->is_array() || n < 1 || size_t(n) > e->size()) return {};
    const pf::Json& item = (*e)[size_t(n - 1)];
    return item.is_string() ? item.get<std::string>() : std::string();
}

// Looks one level deeper, into a record: "toys" with "candy4" gives "Ice Cream", while "moreGames"
// with "game1" gives an object with a title and a desc. Missing keys, missing members and values
// that are not records all give JSON null, unlike getValue(), so check the type before converting.
pf::Json StringTable::getRecordItem(const std::string& key, const std::string& member) const {
    const pf::Json* e = entry(key);
    if (!e || !e->is_object()) return {};
    auto it = e->find(member);
    return it == e->end() ? pf::Json() : *it;
}

// Lists the keys whatever languages they have, so a key from here can still fail has() when the
// current language lacks it.
std::vector<std::string> StringTable::keys() const {
    std::vector<std::string> out;
    for (auto& [key, value] : m_table.items()) out.push_back(key);
    return out;
}

// A missing key becomes its own pattern, so the key is shown and the arguments are dropped. With
// an argument whose text is 500, "coin1" gives "500 Coins".
std::string StringTable::format(const std::string& key, std::initializer_list<FormatArg> args) const {
    return formatPattern(getString(key), args);
}

// Fills placeholders in one pass from left to right, each taking the next argument, so a
// translation can't change their order. Inserted text is not scanned again, and a % inside an
// argument stays as it is. "%s + %s" with A and B gives "A + B"; with A alone it gives "A + ".
// Surplus arguments are ignored.
std::string StringTable::formatPattern(const std::string& pattern,
                                       std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A % at the very end has no letter after it and is kept, so "50%" stays "50%".
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char conv = pattern[i + 1];
        // Skipping the second % keeps it from opening a placeholder of its own: "%%d" gives the
        // text "%d" and uses no argument.
        if (conv == '%') {
            out += '%';
            ++i;
        } else if (conv == 'd' || conv == 'i' || conv == 's') {
            // The three letters behave alike, since the argument brings its own text and its type
            // is not checked against the letter. When the arguments have run out the placeholder
            // disappears, because the letter is skipped either way.
            if (next != args.end()) out += (next++)->text();
            ++i;
        } else {
            // Only the % is copied, and the next character is handled in the next round as
            // ordinary text. Widths and precisions are therefore not understood: "%5d" comes out
            // unchanged and takes no argument.
            out += c;
        }
    }
    return out;
}

// Ranks outside the named range borrow the nearest name: 0 gives "Sugar Sprout" and 27 gives
// "Glimmerdew Legend". topNamedRank must be at least 1 for the clamp to be valid, and must match
// the rankName entries in kEnglish; raised to 21 without a new text, rank 21 would show as
// "rankName21".
std::string StringTable::rankName(int rank) const {
    return getString("rankName" + std::to_string(std::clamp(rank, 1, consts.topNamedRank)));
}
