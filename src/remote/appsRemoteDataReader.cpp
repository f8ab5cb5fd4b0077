/*
 * Fetches the game server's JSON file, checks it and acts on what passed. Load starts the request
 * and handle takes the answer: parse runs a Reader over the body, applySettings copies the
 * accepted values into consts and user, and duePromo picks a promotion whose picture showDue
 * downloads before it goes on the stage. One shared Fetch travels through these callbacks, so the
 * caller's function runs at the end of whichever path is taken. The counters and the last applied
 * settings are function-local statics and carry over from fetch to fetch until reset.
 */
#include "remote/appsRemoteDataReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "platform/Web.h"
#include "remote/appsRemoteDataPromo.h"
#include "state/DBManager.h"

namespace appsRemoteDataReader {

namespace {
using namespace savefile;

// The special offers the store sells: the five combination products.
constexpr int kOfferCount = 5;
// Counted in bytes, as std::string::size does, so an id with multi-byte characters reaches the
// limit sooner.
constexpr size_t kMaxIdLength = 100;
constexpr size_t kMaxPathLength = 512;
constexpr double kPictureDelayMs = 1;

// A member that is present but null counts as absent, so it produces no refusal line. The result
// is a copy and does not depend on the parsed tree.
std::optional<pf::Json> member(const pf::Json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return *it;
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    // The bytes are read as unsigned char because isdigit is undefined for the negative values a
    // plain char can have.
    for (unsigned char c : s)
        if (!std::isdigit(c)) return false;
    return true;
}

// Writes accepted values to out and a line to out.refused for each rejected one. Both members are
// references, so a Reader must not outlive the tree and the RemoteData it was given; parse uses it
// as a temporary.
struct Reader {
    const pf::Json& file;
    RemoteData& out;

    void refuse(const std::string& what, const pf::Json& value, const char* why) {
        out.refused.push_back(what + " = " + value.dump() + ": " + why);
    }

    // A whole number in [lo, hi]; refused otherwise.
    std::optional<int64_t> whole(const std::string& what, const pf::Json& v, int64_t lo, int64_t hi, const char* why) {
        auto n = asIntIn(v, lo, hi);
        if (!n) refuse(what, v, why);
        return n;
    }

    // The members are independent of each other: a refused one leaves its optional empty and the
    // rest are still read. Names not listed here are ignored without a refusal line.
    void settings() {
        if (auto v = member(file, "askreviewafterplaynum"))
            if (auto n = whole("askreviewafterplaynum", *v, 1, kMaxPlayNum, "not a play count from 1 to 1000000"))
                out.askReviewAfterPlayNum = int(*n);
        if (auto v = member(file, "showspecialofferafterplaynum"))
            if (auto n = whole("showspecialofferafterplaynum", *v, 1, kMaxPlayNum,
                               "not a play count from 1 to 1000000"))
                out.showSpecialOfferAfterPlayNum = int(*n);
        if (auto v = member(file, "showspecialofferlist")) offerList(*v);
        if (auto v = member(file, "showglobalboost")) {
            if (v->is_boolean()) out.showGlobalBoost = v->get<bool>();
            else refuse("showglobalboost", *v, "not true or false");
        }
        if (auto v = member(file, "boost")) boost(*v);
        if (auto v = member(file, "promos")) promos(*v);
    }

    // Bad entries are dropped one by one and the good ones keep their order and duplicates. [2, 9,
    // 5] becomes [2, 5] with one refusal line, while [9] gives two lines, one for the entry and
    // one for the list, and leaves the setting absent.
    void offerList(const pf::Json& v) {
        if (!v.is_array()) return refuse("showspecialofferlist", v, "not a list");
        std::vector<int> list;
        for (const pf::Json& e : v) {
            if (auto n = asIntIn(e, 1, kOfferCount)) list.push_back(int(*n));
            else refuse("showspecialofferlist entry", e, "not an offer (1 to 5)");
        }
        // An empty list would leave the offer nothing to choose from.
        if (list.empty()) return refuse("showspecialofferlist", v, "no known offer in it");
        out.showSpecialOfferList = std::move(list);
    }

    // id and val are required, and failing either drops the whole boost; xp, addBall and
    // removeBall are optional, and a bad one loses only itself. A dropped boost has the same
    // effect as none in the file: applySettings then clears the current one.
    void boost(const pf::Json& v) {
        if (!v.is_object()) return refuse("boost", v, "not an object");
        auto id = member(v, "id");
        auto val = member(v, "val");
        if (!id || !asIntIn(id, 0, kMaxXP)) return refuse("boost", v, "no whole-number id of 0 or more");
        if (!val || !asNumber(val) || *asNumber(val) < 0 || *asNumber(val) > 1)
            return refuse("boost", v, "no val from 0 to 1");
        Boost b;
        // These dereferences rely on the checks above having returned for any id or val that does
        // not convert.
        b.id = *asInt(id);
        b.val = *asNumber(val);
        if (auto x = member(v, "xp")) {
            auto n = asNumber(x);
            if (n && *n >= 0 && *n <= kMaxBoostXP) b.xp = *n;
            else refuse("boost.xp", *x, "not a number from 0 to 1000000");
        }
        if (auto x = member(v, "addBall"))
            if (auto n = whole("boost.addBall", *x, 0, kMaxBoostBalls, "not a whole number from 0 to 1000"))
                b.addBall = int(*n);
        if (auto x = member(v, "removeBall"))
            if (auto n = whole("boost.removeBall", *x, 0, kMaxBoostBalls, "not a whole number from 0 to 1000"))
                b.removeBall = int(*n);
        out.boost = b;
    }

    // Only an unusable id drops an entry. A bad ios, android or im just leaves that field empty,
    // and duePromo later passes over the entry if it needs the field. The file's order is kept
    // because duePromo takes the first match.
    void promos(const pf::Json& v) {
        if (!v.is_array()) return refuse("promos", v, "not a list");
        for (const pf::Json& e : v) {
            if (!e.is_object()) {
                refuse("promos entry", e, "not an object");
                continue;
            }
            RemotePromo p;
            auto id = member(e, "id");
            // A number becomes its decimal text, so 7 and "7" share one key in the shown-set. The
            // floor comparison turns down a fraction such as 7.5.
            if (id && id->is_string() && !id->get<std::string>().empty() && id->get<std::string>().size() <= kMaxIdLength)
                p.id = id->get<std::string>();
            else if (id && id->is_number() && asIntIn(id, 0, kMaxXP) && std::floor(id->get<double>()) == id->get<double>())
                p.id = std::to_string(*asInt(id));
            else {
                refuse("promos entry", e, "no id (text or whole number)");
                continue;
            }
            // Names the entry in refusal lines, for example promos[7].ios.
            const std::string where = "promos[" + p.id + "].";
            if (auto ios = member(e, "ios")) {
                std::string s;
                // The first test takes integers stored as unsigned, the second positive ones
                // stored as signed. Negative numbers, fractions and other types leave s empty,
                // which isAppleStoreId turns down.
                if (ios->is_number_unsigned() || (ios->is_number_integer() && ios->get<int64_t>() > 0))
                    s = std::to_string(ios->get<uint64_t>());
                else if (ios->is_string())
                    s = ios->get<std::string>();
                if (isAppleStoreId(s)) p.ios = s;
                else refuse(where + "ios", *ios, "not an Apple store id (digits)");
            }
            if (auto android = member(e, "android")) {
                if (android->is_string() && isPackageId(android->get<std::string>()))
                    p.android = android->get<std::string>();
                else
                    refuse(where + "android", *android, "not a package id");
            }
            if (auto im = member(e, "im")) {
                if (im->is_string() && isSafePicturePath(im->get<std::string>())) p.im = im->get<std::string>();
                else refuse(where + "im", *im, "not a picture path under the data server's base path");
            }
            out.promos.push_back(std::move(p));
        }
    }
};

// The last fetch's applied settings, for the dump.
pf::Json& lastApplied() {
    // Null until a file has been applied. A later fetch that fails leaves the previous value in
    // place.
    static pf::Json j;
    return j;
}

// A setting absent from the file gets no key, but an absent boost is written as null because its
// absence has an effect of its own.
pf::Json describe(const RemoteData& d) {
    pf::Json j = pf::Json::object();
    if (d.askReviewAfterPlayNum) j["askReviewAfterPlayNum"] = *d.askReviewAfterPlayNum;
    if (d.showSpecialOfferAfterPlayNum) j["showSpecialOfferAfterPlayNum"] = *d.showSpecialOfferAfterPlayNum;
    if (d.showSpecialOfferList) j["showSpecialOfferList"] = *d.showSpecialOfferList;
    if (d.showGlobalBoost) j["showGlobalBoost"] = *d.showGlobalBoost;
    j["boost"] = d.boost ? pf::Json{{"id", d.boost->id}, {"val", d.boost->val}} : pf::Json();
    j["promos"] = d.promos.size();
    j["refused"] = d.refused;
    return j;
}

// Fetches answered so far and fetches started, for the dump.
struct Counts {
    // answered rises in Fetch::finish, so a fetch with a due promotion counts only after its
    // picture has been dealt with.
    int started = 0, answered = 0;
};
Counts& counts() {
    static Counts c;
    return c;
}

// Runs a fetch's callback at most once, whatever path the fetch takes.
struct Fetch {
    std::function<void()> done;
    bool finished = false;
    void finish() {
        // The flag is set before the callback runs, so a callback that leads back here returns at
        // once.
        if (std::exchange(finished, true)) return;
        counts().answered += 1;
        if (auto fn = std::exchange(done, nullptr)) fn();
    }
};

std::string storeIdOf(const RemotePromo& p) { return consts.isApple ? p.ios : p.android; }

// The busy mark goes up before the timer starts, so another fetch answered during the delay or the
// download shows no second promotion. The lambdas copy promo because the reference points into
// handle's local RemoteData, which is gone by the time they run.
void showDue(const RemotePromo& promo, std::shared_ptr<Fetch> fetch) {
    promotion::setBusy(true);
    // The picture is fetched outside the web answer that brought the file.
    pf::rt().timers().performWithDelay(kPictureDelayMs, [promo, fetch] {
        const std::string url = consts.remoteBasePath + promo.im;
        // The clock time gives pictures downloaded at different times different file names.
        const std::string name = "promoimage" + std::to_string(pf::wallClockSeconds());
        pf::services().web().download(url, name, [promo, fetch](const pf::DownloadResult& r) {
            // A picture that fails shows nothing and leaves the promotion eligible.
            if (r.ok() && promotion::show(promo, r.path)) AppState.promoShown[promo.id] = true;
            else promotion::setBusy(false);
            // Runs whether or not the picture came up, and last, so the caller's function finds
            // promoShown already updated.
            fetch->finish();
        });
    });
}

void handle(const pf::HttpResponse& r, const std::shared_ptr<Fetch>& fetch) {
    // Only status 200 counts; another success code such as 204 is treated as a failure. Settings
    // and the current boost then stay as they are.
    if (!r.ok() || r.status != 200) {
        if (AppState.debug) std::fprintf(stderr, "Remote data: no answer (%d %s)\n", r.status, r.error.c_str());
        return fetch->finish();
    }
    auto data = parse(r.body);
    if (!data) {
        if (AppState.debug) std::fprintf(stderr, "Remote data: the answer is not a JSON object\n");
        return fetch->finish();
    }
    if (AppState.debug)
        for (const std::string& line : data->refused) std::fprintf(stderr, "Remote data refused: %s\n", line.c_str());
    applySettings(*data);
    lastApplied() = describe(*data);
    // One promotion at a time: a fetch that overlaps one on its way or on screen shows none.
    if (!promotion::busy())
        if (const RemotePromo* p = duePromo(*data, user.playCount, AppState.promoShown))
            return showDue(*p, fetch);
    fetch->finish();
}

}  // namespace

// Accepts 1 to 12 digits without a leading zero, so "0" fails. An empty text already fails in
// allDigits.
bool isAppleStoreId(const std::string& s) { return s.size() <= 12 && allDigits(s) && s[0] != '0'; }

// Checks the segments between dots: each starts with a letter and goes on with letters, digits or
// underscores, and there must be at least two. "com.a_1" passes, "com" has one segment only, and
// "com..x" fails at the empty one.
bool isPackageId(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    int segments = 0;
    size_t start = 0;
    // The comparison includes the end so that a trailing dot is caught: in "com.x." start reaches
    // 6, the size, and the empty segment there is refused. After a proper last segment start is
    // size + 1 and the loop ends.
    while (start <= s.size()) {
        size_t end = s.find('.', start);
        if (end == std::string::npos) end = s.size();
        if (end == start) return false;
        if (!std::isalpha(static_cast<unsigned char>(s[start]))) return false;
        for (size_t i = start; i < end; ++i) {
            const unsigned char c = s[i];
            if (!std::isalnum(c) && c != '_') return false;
        }
        ++segments;
        start = end + 1;
    }
    return segments >= 2;
}

// Splits at '/' and tests each segment, because showDue appends the path to the base URL.
// "img/a.png" passes; "img/" and "img//a.png" fail at an empty segment and "../a.png" at its
// first. Dots inside a longer name, as in "a..b", are allowed.
bool isSafePicturePath(const std::string& s) {
    if (s.empty() || s.size() > kMaxPathLength || s.front() == '/') return false;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        const std::string seg = s.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (unsigned char c : seg)
            // ':' would let a segment read as a scheme; '%' could spell a hidden "..".
            if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
        start = end + 1;
    }
    return true;
}

// An object without usable members still gives a result, unlike a body that is no object. Applying
// the result of {} keeps the settings but clears the boost.
std::optional<RemoteData> parse(const std::string& body) {
    auto j = pf::Storage::parseJson(body);
    if (!j || !j->is_object()) return std::nullopt;
    RemoteData d;
    Reader{*j, d}.settings();
    return d;
}

// An absent setting keeps what consts holds now, which may come from an earlier fetch.
void applySettings(const RemoteData& d) {
    if (d.askReviewAfterPlayNum) consts.askReviewAfterPlayNum = *d.askReviewAfterPlayNum;
    if (d.showSpecialOfferAfterPlayNum) consts.showSpecialOfferAfterPlayNum = *d.showSpecialOfferAfterPlayNum;
    if (d.showSpecialOfferList) consts.showSpecialOfferList = *d.showSpecialOfferList;
    if (d.showGlobalBoost) consts.showGlobalBoost = *d.showGlobalBoost;
    // Applied also when absent: no boost in the file clears the current one.
    user.SetCurrBoost(d.boost);
}

const RemotePromo* duePromo(const RemoteData& d, int playCount, pf::Json& shown) {
    const int every = consts.showPromoAfterPlayNum;
    // With a period of 5, plays 5, 10 and 15 qualify. Play 0 needs the second test because 0 % 5
    // is also 0, and the first test prevents a division by zero.
    if (every <= 0 || playCount < every || playCount % every != 0) return nullptr;
    // The lookups below need an object; anything else is replaced by an empty one.
    if (!shown.is_object()) shown = pf::Json::object();
    const std::string self = consts.getGameId();
    for (const RemotePromo& p : d.promos) {
        const std::string storeId = storeIdOf(p);
        // Without a store id of this device's form there is nothing to link to.
        if (storeId.empty()) continue;
        // Marked before the next test, so the game's own entry is passed over now and in later
        // calls with the same set. That test looks for the key alone, not its value.
        if (storeId == self) shown[p.id] = true;
        if (shown.contains(p.id) || p.im.empty()) continue;
        // Points into d.promos, so it is valid only as long as d is.
        return &p;
    }
    return nullptr;
}

void Load(std::function<void()> done) {
    counts().started += 1;
    auto fetch = std::make_shared<Fetch>();
    fetch->done = std::move(done);
    const std::string url = consts.remoteDataPath + consts.remoteDataFileName;
    // The shared pointer held by the lambda keeps the Fetch alive after Load returns.
    pf::services().web().get(url, [fetch](const pf::HttpResponse& r) { handle(r, fetch); });
}

pf::GroupPtr promoView() { return promotion::view(); }
void acceptPromo() { promotion::accept(); }
void declinePromo() { promotion::decline(); }

pf::Json dumpState() {
    pf::Json j;
    j["fetches"] = counts().started;
    j["answered"] = counts().answered;
    j["applied"] = lastApplied();
    j["promo"] = promotion::dumpState();
    // These are the values in force now. They can hold more than "applied" shows, since members
    // absent from the last file keep their older values.
    j["settings"] = {{"askReviewAfterPlayNum", consts.askReviewAfterPlayNum},
                     {"showSpecialOfferAfterPlayNum", consts.showSpecialOfferAfterPlayNum},
                     {"showSpecialOfferList", consts.showSpecialOfferList},
                     {"showGlobalBoost", consts.showGlobalBoost}};
    return j;
}

// Settings already copied into consts and the boost given to user are not undone here.
void reset() {
    counts() = {};
    lastApplied() = pf::Json();
    promotion::reset();
}

}  // namespace appsRemoteDataReader
