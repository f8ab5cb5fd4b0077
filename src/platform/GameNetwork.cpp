/*
 * Keeps leaderboard scores in a local JSON file and shows them in a dialog, and also provides a
 * scripted double for tests. The file maps board id to player id to an object of alias, score and
 * date, and it is read afresh for each use. Requests to the local network build an event and post
 * it to the runtime, so a callback does not run inside the call that asked. A successful init has
 * to name the provider before login can succeed, and scores are accepted only while signed in. The
 * double records requests and answers at once or on flush.
 */
#include "platform/GameNetwork.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/Alert.h"
#include "platform/Runtime.h"

namespace pf {

namespace {

// Typed reads of the leaderboard file, which a player can edit: a member of the wrong type
// reads as absent.
std::optional<std::string> textMember(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> numberMember(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    const double d = it->get<double>();
    // A NaN would break the strict ordering that the sort in board() needs, so a number that is
    // not finite also reads as absent.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::string isoNow() {
    const std::time_t t = std::time_t(wallClockSeconds());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The desktop user's name, reduced to what any board can show.
std::string localAlias() {
    const char* user = std::getenv("USER");
    std::string out;
    // The limit counts kept characters, not those read: "ann.lee" becomes "annlee". The cast is
    // needed because isalnum is undefined for negative char values.
    for (const char* p = user ? user : ""; *p && out.size() < 24; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-') out += *p;
    return out.empty() ? "Player" : out;
}

std::string scoreText(double v) {
    char buf[32];
    // Rounds to a whole number, so 1234.6 reads "1235".
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The scope as the player reads it; the service's own tokens are names for programs.
std::string scopeText(const std::string& timeScope) {
    if (timeScope.empty() || timeScope == "AllTime") return "All time";
    if (timeScope == "Week") return "This week";
    return timeScope;
}

}  // namespace

LocalGameNetwork::LocalGameNetwork(Runtime& rt, std::string boardsFile)
    : m_rt(rt), m_file(std::move(boardsFile)), m_alias(localAlias()) {
    // This id is the key of the player's entry in every board, so running under another USER
    // starts a separate entry.
    m_playerId = "local:" + m_alias;
    if (const char* v = std::getenv("GLIMMERDEW_GAMENETWORK")) m_offline = std::string(v) == "offline";
}

// Clears the flag that posted answers check, then answers an overlay that still exists, but only
// while the runtime is there too.
LocalGameNetwork::~LocalGameNetwork() {
    *m_alive = false;
    if (auto d = m_overlay.lock(); d && m_rt.get()) d->answer(0);
}

void LocalGameNetwork::answer(GameNetworkCallback done, GameNetworkEvent e) {
    Runtime* rt = m_rt.get();
    if (!rt || !done) return;
    // The task may run after this object is gone, so it holds the flag weakly, owns copies of the
    // callback and event, and tests the flag only when it runs.
    rt->post([alive = std::weak_ptr<bool>(m_alive), done = std::move(done), e] {
        if (auto a = alive.lock(); a && *a) done(e);
    });
}

void LocalGameNetwork::init(const std::string& provider, GameNetworkCallback done) {
    GameNetworkEvent e;
    e.type = "init";
    if (provider != "gamecenter" && provider != "google") {
        e.isError = true;
        e.errorMessage = "unknown provider " + provider;
        answer(std::move(done), e);
        return;
    }
    // Stored even when offline, so a later login can succeed once setOffline(false) is called. An
    // unknown provider returned above and changed nothing.
    m_provider = provider;
    if (provider == "gamecenter") {
        m_signedIn = !m_offline;
        e.data = m_signedIn;
        if (m_signedIn) {
            e.playerId = m_playerId;
            e.alias = m_alias;
        } else {
            e.isError = true;
            e.errorMessage = "The game network is offline";
        }
    } else {
        e.data = true;  // Google's service only starts here; signing in is login's part
    }
    answer(std::move(done), e);
}

void LocalGameNetwork::login(bool, GameNetworkCallback done) {
    GameNetworkEvent e;
    e.type = "login";
    if (m_provider.empty() || m_offline) {
        // A failed login also ends an earlier sign-in.
        m_signedIn = false;
        e.isError = true;
        e.errorMessage = m_provider.empty() ? "The game network was not started" : "The game network is offline";
    } else {
        m_signedIn = true;
        e.data = true;
        e.playerId = m_playerId;
        e.alias = m_alias;
    }
    answer(std::move(done), e);
}

Json LocalGameNetwork::loadBoards() const {
    auto j = Storage::readJson(m_file);
    // Callers index and iterate the result by key, so anything but a JSON object is replaced by an
    // empty one.
    return j && j->is_object() ? *j : Json::object();
}

void LocalGameNetwork::setHighScore(const std::string& leaderboardId, double value, GameNetworkCallback done) {
    GameNetworkEvent e;
    e.type = "setHighScore";
    if (!m_signedIn || leaderboardId.empty()) {
        e.isError = true;
        e.errorMessage = m_signedIn ? "no leaderboard" : "not signed in";
        answer(std::move(done), e);
        return;
    }
    Json boards = loadBoards();
    Json& board = boards[leaderboardId];
    if (!board.is_object()) board = Json::object();
    // Refers into boards, so assigning to it changes what is dumped below. It must be taken after
    // the board has been made an object, since that assignment replaces the contents.
    Json& mine = board[m_playerId];
    // The very low default lets a first score of 0 or less be stored. With 500 on file, another
    // 500 changes nothing and keeps its date, while 501 replaces it; both answer without error.
    const double old = mine.is_object() ? numberMember(mine, "score").value_or(-1e300) : -1e300;
    if (value > old) {
        mine = Json{{"alias", m_alias}, {"score", value}, {"date", isoNow()}};
        const std::filesystem::path p(m_file);
        if (p.has_parent_path()) Storage::makeDirs(p.parent_path().string());
        if (!Storage::atomicReplace(m_file, boards.dump(2))) {
            e.isError = true;
            e.errorMessage = "cannot write the leaderboard";
        }
    }
    e.playerId = m_playerId;
    answer(std::move(done), e);
}

std::vector<LocalGameNetwork::Entry> LocalGameNetwork::board(const std::string& leaderboardId) const {
    std::vector<Entry> out;
    const Json boards = loadBoards();
    auto it = boards.find(leaderboardId);
    if (it == boards.end() || !it->is_object()) return out;
    for (const auto& [player, v] : it->items()) {
        if (!v.is_object()) continue;
        const auto score = numberMember(v, "score");
        if (!score) continue;
        out.push_back({player, textMember(v, "alias").value_or(player), *score, textMember(v, "date").value_or("")});
    }
    // Stable, so equal scores stay in the order in which the file's object was iterated.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
    return out;
}

void LocalGameNetwork::showLeaderboards(const std::string& timeScope) {
    Runtime* rt = m_rt.get();
    if (!rt || overlay()) return;
    DialogDef d;
    d.title = "Leaderboards";
    d.caption = (m_signedIn ? "Signed in as " + m_alias : std::string("Not signed in")) + "  ·  " +
                scopeText(timeScope);
    const Json boards = loadBoards();
    for (const auto& [id, _] : boards.items()) {
        const auto entries = board(id);
        if (entries.empty()) continue;
        // The game's name for the board; else a dotted id reads best by its last part
        // ("...leaderboards.ranks" is "ranks").
        const size_t dot = id.rfind('.');
        // The last part is used only if something follows the dot: "a.b" gives "b", but "a.b." is
        // shown whole rather than as an empty heading.
        const auto named = m_titles.find(id);
        d.rows.push_back({named != m_titles.end()               ? named->second
                          : dot == std::string::npos || dot + 1 == id.size() ? id
                                                                            : id.substr(dot + 1),
                          ""});
        int rank = 0;
        for (const auto& e : entries) {
            // Shows at most eight entries per board. Rank is the position, so scores 500, 500 and
            // 300 are numbered 1, 2 and 3.
            if (++rank > 8) break;
            d.rows.push_back({"  " + std::to_string(rank) + ".  " + e.alias, scoreText(e.score)});
        }
    }
    if (d.rows.empty()) d.message = "No scores yet.";
    d.buttons = {"Close"};
    d.width = 600;
    m_overlay = Dialog::open(*rt, std::move(d));
}

void LocalGameNetwork::nameLeaderboard(const std::string& leaderboardId, const std::string& title) {
    if (!leaderboardId.empty() && !title.empty()) m_titles[leaderboardId] = title;
}

std::shared_ptr<Dialog> LocalGameNetwork::overlay() const {
    auto d = m_overlay.lock();
    // A closed dialog counts as none even if something still holds it, which lets showLeaderboards
    // open a new one.
    return d && d->isOpen() ? d : nullptr;
}

void FakeGameNetwork::answer(GameNetworkCallback done, GameNetworkEvent e) {
    if (!done) return;
    if (answerAtOnce)
        done(e);
    else
        m_waiting.push_back([done = std::move(done), e] { done(e); });
}

void FakeGameNetwork::init(const std::string& provider, GameNetworkCallback done) {
    providers.push_back(provider);
    GameNetworkEvent e;
    e.type = "init";
    if (provider == "gamecenter") {
        m_signedIn = signInSucceeds;
        e.data = signInSucceeds;
        e.isError = !signInSucceeds;
    } else {
        e.data = true;
    }
    answer(std::move(done), e);
}

void FakeGameNetwork::login(bool, GameNetworkCallback done) {
    ++logins;
    m_signedIn = signInSucceeds;
    GameNetworkEvent e;
    e.type = "login";
    e.isError = !signInSucceeds;
    e.data = signInSucceeds;
    answer(std::move(done), e);
}

void FakeGameNetwork::setHighScore(const std::string& leaderboardId, double value, GameNetworkCallback done) {
    // Every call is recorded and answered without error, whether or not the fake is signed in or
    // the value beats an earlier one.
    scores.push_back({leaderboardId, value});
    GameNetworkEvent e;
    e.type = "setHighScore";
    answer(std::move(done), e);
}

void FakeGameNetwork::flush() {
    // Taken out before the calls because a callback may make a new request, which would grow
    // m_waiting during the loop. Such answers wait for the next flush.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& fn : waiting) fn();
}

}  // namespace pf
