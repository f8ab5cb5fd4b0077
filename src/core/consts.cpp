/*
 * Holds the game's shared settings and works out values from them, such as platform flags, text
 * presets, store addresses, XP totals and score targets. The constructor sets defaults;
 * loadPlatformFacts, setScreenSize and the settings loaders then overwrite fields and rebuild what
 * derives from them. Values from the settings file and the environment pass through the same two
 * field tables and validators, so a bad value keeps the old one. Code that changes remoteBasePath,
 * isAndroid or isAmazon must call updateRemotePath afterwards, as remoteDataPath is a stored
 * result.
 */
#include "core/consts.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

Consts consts;

namespace {

// An empty string passes, so callers test the length themselves. The unsigned char loop variable
// keeps bytes above 127 from reaching the ctype functions as negative values, which would be
// undefined behaviour.
bool allOf(const std::string& s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (!pred(c)) return false;
    return true;
}

int isUpperOrDigit(int c) { return std::isupper(c) || std::isdigit(c); }
int isAlnum(int c) { return std::isalnum(c); }
int isHostChar(int c) { return std::isalnum(c) || c == '.' || c == '-'; }
int isDigit(int c) { return std::isdigit(c); }

bool digitsOfLength(const std::string& s, size_t n) { return s.size() == n && allOf(s, isDigit); }
bool isAnalyticsKey(const std::string& s) { return s.size() == 20 && allOf(s, isUpperOrDigit); }
bool isLeaderboardId(const std::string& s) { return s.size() == 18 && allOf(s, isAlnum); }
bool isHost(const std::string& s) { return !s.empty() && allOf(s, isHostChar); }

bool isMailAddress(const std::string& s) {
    auto at = s.find('@');
    if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : s)
        if (std::isspace(c) || std::iscntrl(c) || c == '<' || c == '>' || c == '"') return false;
    return isHost(s.substr(at + 1));
}

// The data server speaks plain HTTP (or HTTPS) and serves its files under "/data/".
bool isRemoteBase(const std::string& s) {
    const std::string tail = "/data/";
    bool scheme = s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
    // The length test must come before compare: for a shorter string the unsigned subtraction
    // would wrap round and compare would throw std::out_of_range. The closing slash matters too,
    // since updateRemotePath appends the store name directly.
    if (!scheme || s.size() < tail.size() ||
        s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (unsigned char c : s)
        if (std::isspace(c) || std::iscntrl(c)) return false;
    return true;
}

using Check = bool (*)(const std::string&);

struct SettingField {
    const char* member;
    const char* envName;
    std::string Consts::*target;
    Check valid;
};

bool checkFbId(const std::string& s) { return digitsOfLength(s, 15); }
bool checkAppleId(const std::string& s) { return digitsOfLength(s, 9); }

const SettingField kSettingFields[] = {
    {"appleStoreId", "GLIMMERDEW_APPLE_STORE_ID", &Consts::appleStoreId, checkAppleId},
    {"fbAppId", "GLIMMERDEW_FB_APP_ID", &Consts::FBGameId, checkFbId},
    {"remoteBasePath", "GLIMMERDEW_REMOTE_BASE_PATH", &Consts::remoteBasePath, isRemoteBase},
    {"supportMail", "GLIMMERDEW_SUPPORT_MAIL", &Consts::supportMail, isMailAddress},
    {"appleStoreHost", "GLIMMERDEW_APPLE_STORE_HOST", &Consts::appleStoreHost, isHost},
    {"googleStoreHost", "GLIMMERDEW_GOOGLE_STORE_HOST", &Consts::googleStoreHost, isHost},
    {"amazonStoreHost", "GLIMMERDEW_AMAZON_STORE_HOST", &Consts::amazonStoreHost, isHost},
};

struct NestedField {
    const char* member;
    const char* sub;
    const char* envName;
    // A function rather than a member pointer, because the field lies inside a nested struct of
    // Consts, which a plain std::string Consts::* cannot reach.
    std::string* (*target)(Consts&);
    Check valid;
};

const NestedField kNestedFields[] = {
    {"flurryIds", "android", "GLIMMERDEW_FLURRY_ANDROID",
     [](Consts& c) { return &c.flurryIds.android; }, isAnalyticsKey},
    {"flurryIds", "iphone", "GLIMMERDEW_FLURRY_IPHONE",
     [](Consts& c) { return &c.flurryIds.iphone; }, isAnalyticsKey},
    {"flurryIds", "ipad", "GLIMMERDEW_FLURRY_IPAD",
     [](Consts& c) { return &c.flurryIds.ipad; }, isAnalyticsKey},
    {"leaderboards", "ranksAndroid", "GLIMMERDEW_LEADERBOARD_ANDROID",
     [](Consts& c) { return &c.leaderBoards.ranks.android; }, isLeaderboardId},
};

void assignIfValid(std::string& field, const pf::Json* value, Check valid) {
    if (!value || !value->is_string()) return;
    std::string s = value->get<std::string>();
    if (valid(s)) field = std::move(s);
}

// Halves up; the small allowance absorbs binary representation error, which would otherwise
// turn an exact half such as 18 / 1.44 = 12.5 into 12.4999...
int64_t roundHalfUp(double v) { return int64_t(std::floor(v + 0.5 + 1e-9)); }

}  // namespace

Consts::Consts() {
    // Built from packageId once; a later change of packageId does not reach it.
    leaderBoards.ranks.ios = packageId + ".leaderboards.ranks";
    moreGamesList = {
        {"game1", "512846301", "com.radededidodoze.pebblepop"},
        {"game2", "512846302", "com.radededidodoze.lanternlane"},
        {"game3", "512846303", "com.radededidodoze.mossyknots"},
        {"game4", "512846304", "com.radededidodoze.tidetiles"},
        {"game5", "512846305", "com.radededidodoze.fernfold"},
        {"game6", "512846306", "com.radededidodoze.honeycombhop"},
        {"game7", "512846307", "com.radededidodoze.pipsqueakpath"},
        {"game8", "512846308", "com.radededidodoze.cloudcrumbs"},
        {"game9", "512846309", "com.radededidodoze.marbledrift"},
        {"game10", "512846310", "com.radededidodoze.starlingsort"},
        {"game11", "512846311", "com.radededidodoze.puddlejump"},
    };
    buildTextPresets();
    updateRemotePath();
}

const Rgb& Consts::color(int n) const {
    int size = int(colors.size());
    // C++ remainders keep the sign of the dividend, so size is added before the second remainder.
    // With 20 colours, 21 gives index 0, while 0 gives -1 and then 19, the last entry.
    return colors[size_t(((n - 1) % size + size) % size)];
}

const Rgb& Consts::bgColor(int n) const {
    int size = int(bgColors.size());
    return bgColors[size_t(((n - 1) % size + size) % size)];
}

const ToyInfo* Consts::toy(const std::string& key) const {
    for (const ToyInfo& t : toys)
        if (t.key == key) return &t;
    return nullptr;
}

void Consts::loadPlatformFacts(const PlatformFacts& facts) {
    platformName = facts.platformName;
    deviceModel = facts.model;
    deviceModelSpecific = facts.machineId;
    platformversion = facts.osVersion;
    isSimulator = facts.isSimulator;
    isAndroid = facts.platformName == "Android";
    isApple = facts.platformName == "iPhone OS";
    isIPad = facts.model == "iPad";
    isAmazon = facts.targetStore == "amazon";
    localeID = facts.locale;
    // The first supported language is the fallback when the device's own is not in the list, so
    // supportLangs must not be empty.
    currentLanguage = supportLangs.front();
    for (const std::string& lang : supportLangs)
        if (lang == facts.language) currentLanguage = lang;
    gameFPS = frameRateFor(platformName, deviceModelSpecific);
    // Has to follow the isAndroid and isAmazon assignments, which pick the store folder.
    updateRemotePath();
}

void Consts::setScreenSize(double width, double height) {
    screenWidth = width;
    screenHeight = height;
    isOldDevice = isOldDeviceFor(height);
    buildTextPresets();
}

// Presets store distances as plain numbers taken from the screen size, so they are rebuilt when it
// is set. The order of the entries is their numbering, and an entry that sets x or y to 0 differs
// from one that leaves it unset.
void Consts::buildTextPresets() {
    const double W = screenWidth, H = screenHeight;
    using E = TextEasing;
    auto scale = [](double s) {
        TextAnimPreset p;
        p.xScale = s;
        p.yScale = s;
        return p;
    };
    auto with = [](TextAnimPreset p, int time, E easing) {
        p.time = time;
        p.easing = easing;
        return p;
    };
    TextAnimPreset p;

    // Cleared first because setScreenSize runs this again after the constructor; otherwise a
    // second set would be appended behind the first seven.
    InAnimations.clear();
    InAnimations.push_back(with(scale(1.25), 500, E::OutQuad));
    p = scale(1.25), p.y = -H;
    InAnimations.push_back(with(p, 500, E::OutQuad));
    p = scale(0.1), p.x = 0, p.y = 0;
    InAnimations.push_back(with(p, 750, E::OutQuad));
    p = {}, p.y = H, p.rotation = 360;
    InAnimations.push_back(with(p, 750, E::OutQuad));
    p = {}, p.y = -H, p.xScale = -1;
    InAnimations.push_back(with(p, 750, E::OutQuad));
    p = {}, p.xScale = -4, p.yScale = 4, p.y = -H;
    InAnimations.push_back(with(p, 750, E::OutQuad));
    InAnimations.push_back(with(scale(1), 10, E::OutQuad));

    OutAnimations.clear();
    p = {}, p.alpha = 0, p.x = W;
    OutAnimations.push_back(with(p, 750, E::InQuad));
    p = scale(4), p.x = 0, p.y = -H;
    OutAnimations.push_back(with(p, 500, E::InQuad));
    p = scale(1.25), p.alpha = 0, p.x = W / 2, p.y = H / 2;
    OutAnimations.push_back(with(p, 500, E::OutQuad));
    p = scale(4), p.x = -W, p.y = H;
    OutAnimations.push_back(with(p, 500, E::InQuad));
    p = {}, p.y = H, p.rotation = 180;
    OutAnimations.push_back(with(p, 750, E::InQuad));
    OutAnimations.push_back(with(scale(1), 10, E::OutQuad));
    p = {}, p.xScale = -4, p.yScale = 4, p.x = -W;
    OutAnimations.push_back(with(p, 1000, E::InQuad));
}

void Consts::updateRemotePath() { remoteDataPath = remoteBasePath + getStoreName() + "/"; }

void Consts::loadSettings(const pf::Json& settings) {
    if (!settings.is_object()) return;
    for (const SettingField& f : kSettingFields) {
        auto it = settings.find(f.member);
        assignIfValid(this->*f.target, it != settings.end() ? &*it : nullptr, f.valid);
    }
    for (const NestedField& f : kNestedFields) {
        auto outer = settings.find(f.member);
        if (outer == settings.end() || !outer->is_object()) continue;
        auto inner = outer->find(f.sub);
        assignIfValid(*f.target(*this), inner != outer->end() ? &*inner : nullptr, f.valid);
    }
    updateRemotePath();
}

void Consts::applyEnvironment(const std::function<const char*(const char*)>& lookup) {
    for (const SettingField& f : kSettingFields) {
        const char* v = lookup(f.envName);
        if (v) {
            // Wrapped as a JSON string so that the value goes through the same check as one from
            // the file; an invalid variable leaves the earlier value in force.
            pf::Json value = std::string(v);
            assignIfValid(this->*f.target, &value, f.valid);
        }
    }
    for (const NestedField& f : kNestedFields) {
        const char* v = lookup(f.envName);
        if (v) {
            pf::Json value = std::string(v);
            assignIfValid(*f.target(*this), &value, f.valid);
        }
    }
    updateRemotePath();
}

void Consts::applyEnvironment() {
    applyEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

void Consts::loadSettingsFile(const std::string& path) {
    if (auto json = pf::Storage::readJson(path)) loadSettings(*json);
    // Comes last so that the environment wins, and runs even if the file cannot be read.
    applyEnvironment();
}

std::string Consts::getStoreName() const {
    // Everything but Android counts as apple, desktop systems included; isAmazon matters only on
    // Android.
    if (!isAndroid) return "apple";
    return isAmazon ? "amazon" : "google";
}

std::string Consts::getGameId() const { return isApple ? appleStoreId : packageId; }

std::string Consts::FBGameURL() const {
    const std::string store = getStoreName();
    if (store == "apple") return "https://" + appleStoreHost + "/app/id" + appleStoreId + "?mt=8";
    if (store == "amazon")
        return "https://" + amazonStoreHost + "/gp/mas/dl/android?p=" + packageId;
    return "https://" + googleStoreHost + "/store/apps/details?id=" + packageId;
}

std::vector<std::string> Consts::settingsAddressHosts() const {
    std::vector<std::string> hosts;
    const std::string& url = remoteBasePath;
    const size_t start = url.find("://");
    if (start == std::string::npos) return hosts;
    const size_t from = start + 3;
    // The host ends at a port, path, query or fragment. If none follows, find_first_of gives npos
    // and substr cuts the huge count to what remains.
    std::string host = url.substr(from, url.find_first_of(":/?#", from) - from);
    if (!host.empty() && std::isdigit(static_cast<unsigned char>(host.back()))) hosts.push_back(host);
    return hosts;
}

std::optional<std::string> Consts::getLeaderboardId(const LeaderboardInfo* board) const {
    if (!board) return std::nullopt;
    return isApple ? board->ios : board->android;
}

std::string Consts::analyticsKey() const {
    if (!isApple) return flurryIds.android;
    return isIPad ? flurryIds.ipad : flurryIds.iphone;
}

bool Consts::useHiResImages(double deviceScale) const {
    return deviceScale >= (isAndroid ? 1.5 : 2.0);
}

// Adds up the price of each rank, where the price rise itself grows by a fifth. Ranks 1, 2 and 3
// cost 100, 350 and 650, giving totals of 100, 450 and 1100; rank 0 or below gives 0.
int64_t Consts::getNextRankXP(int rank) {
    constexpr int64_t kUnreachable = std::numeric_limits<int64_t>::max();
    int64_t total = 0, price = 100, increment = 250;
    for (int n = rank; n > 0; --n) {
        // Some two hundred ranks in, the sums leave 64 bits: no XP total reaches such a rank,
        // and a rank read from a damaged save must not cost a billion rounds.
        if (price > kUnreachable - total || increment > kUnreachable / 12 - price) return kUnreachable;
        total += price;
        price += increment;
        increment = (increment * 12 + 5) / 10;  // x 1.2, halves up, in whole numbers
    }
    return total;
}

// Groups of three or more earn 3 points per candy beyond the second, smaller ones 1 per candy. The
// streak factor and the difficulty divisor are applied before a single rounding: five candies at
// step 2 on Standard give 9 * 2.25 / 1.2 = 16.875, so 17.
int Consts::calcSeqScore(int count, std::optional<int> mult, int diff) {
    double s = count >= 3 ? (count - 2) * 3.0 : double(count);
    if (mult) s *= std::pow(1.5, *mult);
    return int(roundHalfUp(s / std::pow(1.2, diff - 1)));
}

Consts::Share Consts::scoreTargetShare(int diff) {
    // The removals that count towards a target: groups of three or more at any streak step,
    // and the single candy of the remove-candy booster, scored at step 0. Pairs are removed
    // only by the clearance after a win. Past a few dozen points the half point of rounding is
    // under 2 % of a score, so the ratio of two difficulties' scores stays close to 1 / 1.2,
    // far above the worst small removals; groups of up to 100 and steps up to 20 cover them.
    auto search = [](int d) {
        Share worst;
        auto meet = [&](int count, int step) {
            const int64_t easier = calcSeqScore(count, step, d);
            const int64_t harder = calcSeqScore(count, step, d - 1);
            // Compares easier / harder with num / den by cross-multiplying whole numbers, so no
            // rounding creeps in. Four candies at step 2 score 11 on Standard and 14 on Hard, and
            // 11 / 14 is the smallest share found for Standard.
            if (harder > 0 && easier * worst.den < worst.num * harder) worst = {easier, harder};
        };
        meet(1, 0);
        for (int count = 3; count <= 100; ++count)
            for (int step = 0; step <= 20; ++step) meet(count, step);
        return worst;
    };
    if (diff <= DiffLevels::Hard) return {};
    // Searched once and kept, as each search scores some two thousand removals on two
    // difficulties.
    static const Share standard = search(DiffLevels::Standard), easy = search(DiffLevels::Easy);
    if (diff == DiffLevels::Standard) return standard;
    if (diff == DiffLevels::Easy) return easy;
    return search(diff);
}

int Consts::scoreTargetFor(int hardTarget, int diff) {
    // A target at or below 0 is met before the first move on every difficulty.
    int64_t t = hardTarget;
    for (int d = DiffLevels::Hard + 1; d <= diff && t > 0; ++d) {
        const Share s = scoreTargetShare(d);
        // Multiplies before dividing, since the share alone would truncate to 0. With shares of 11
        // / 14 for Standard and 2 / 3 for Easy, a Hard target of 1000 becomes 785 and then 523.
        t = t * s.num / s.den;
    }
    return int(t);
}

int Consts::frameRateFor(const std::string& platformName, const std::string& machineId) {
    if (platformName != "iPhone OS") return 60;
    // Only the one character after the family name is read: "iPhone10,1" counts as an early 1.
    auto earlyModel = [&](const std::string& family, char below) {
        // Searching backwards from position 0 makes rfind a prefix test; the length test ensures
        // that a character follows the family name.
        if (machineId.rfind(family, 0) != 0 || machineId.size() <= family.size()) return false;
        char c = machineId[family.size()];
        return std::isdigit(static_cast<unsigned char>(c)) && c < below;
    };
    // By these limits iPhone1,2 and iPod2,1 run at 30, while iPhone3,1 and iPod4,1 run at 60.
    return earlyModel("iPhone", '2') || earlyModel("iPod", '3') ? 30 : 60;
}
