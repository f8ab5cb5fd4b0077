/*
 * Holds the single account record in memory, moves it to and from DBManager keys, and turns the
 * game network's answers into one sign-in result. Login parks the caller's callback in the record,
 * and loginFinished later sets the flag and hands the result over. Load and Save use the same set
 * of keys, so a field added to one needs the other. Setters and AddTransaction change memory only,
 * until Save runs. The sign-in state and the current boost are not saved.
 */
#include "state/user.h"

#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/GameNetwork.h"
#include "platform/Services.h"
#include "state/DBManager.h"

AccountRecord user;

namespace {
using namespace savefile;

void showAlert(const std::string& title, const std::string& message) {
    pf::AlertDef def;
    def.title = title;
    def.message = message;
    def.buttons = {"OK"};
    pf::services().alerts().show(std::move(def));
}

// A missing key and an explicit JSON null both come back as nullopt, so the parser below treats
// them alike.
std::optional<pf::Json> member(const pf::Json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return *it;
}
}  // namespace

std::optional<Boost> Boost::fromJson(const pf::Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto id = asInt(member(j, "id"));
    if (!id) return std::nullopt;
    Boost b;
    b.id = *id;
    b.val = asNumber(member(j, "val")).value_or(0);
    // Unlike val, which falls back to 0, the optional fields stay unset when absent, so a reader
    // can tell "not given" from a given 0.
    b.xp = asNumber(member(j, "xp"));
    if (auto v = asInt(member(j, "addBall"))) b.addBall = int(*v);
    if (auto v = asInt(member(j, "removeBall"))) b.removeBall = int(*v);
    return b;
}

int AccountRecord::getLives() const { return consts.userExtendedLives; }

void AccountRecord::AddTransaction(pf::Json record) {
    transactions.push_back(std::move(record));
    if (DBManager.debug())
        showAlert("Store Transactions", "Number is " + std::to_string(transactions.size()));
}

void AccountRecord::Login(const pf::Json&, const pf::Json&, std::function<void(bool)> callback) {
    loginCBFunc = std::move(callback);
    if (isLoggedIn) {
        if (DBManager.debug()) showAlert("User Already logged in", "");
        return;
    }
    pf::GameNetwork& network = pf::services().gameNetwork();
    // The service shows the board under the game's name for it, not its opaque id.
    if (auto ranks = consts.getLeaderboardId(&consts.leaderBoards.ranks))
        network.nameLeaderboard(*ranks, i10l.getString("leaderboardRanks"));
    // The answers go to the one account record, which lives as long as the program.
    if (consts.isApple) {
        // Here the init answer itself carries the outcome in its data; on the other branch init
        // only leads to a separate login call, whose outcome is the absence of an error.
        network.init("gamecenter", [](const pf::GameNetworkEvent& e) { user.loginFinished(e.data); });
        return;
    }
    network.init("google", [](const pf::GameNetworkEvent&) {
        pf::services().gameNetwork().login(true, [](const pf::GameNetworkEvent& e) {
            user.loginFinished(!e.isError);
        });
    });
}

void AccountRecord::SilentLogin(std::function<void(bool)> callback) {
    Login({}, {}, std::move(callback));
}

void AccountRecord::loginFinished(bool ok) {
    isLoggedIn = ok;
    if (!ok && DBManager.debug())
        showAlert(i10l.getString("gameNetworkLoginFailTitle"), i10l.getString("gameNetworkLoginFailText"));
    // The callback is moved out and the member cleared before the call, so it runs at most once,
    // and a callback that calls Login again can store a new one without losing it here.
    auto cb = std::move(loginCBFunc);
    loginCBFunc = nullptr;
    if (cb) cb(ok);
}

void AccountRecord::submitHighScore(const std::string& leaderboardId, int64_t value) {
    pf::services().gameNetwork().setHighScore(leaderboardId, double(value));
}

void AccountRecord::Load() {
    purchases = asArray(DBManager.get("userPurchases")).value_or(pf::Json::array());
    name = asString(DBManager.get("userName"));
    email = asString(DBManager.get("userEmail"));
    // Loading appends below, so without this a second Load would double the list.
    transactions.clear();
    if (auto list = asArray(DBManager.get("userTransactions")))
        for (const pf::Json& t : *list)
            if (t.is_object()) transactions.push_back(t);
    auto stored = asIntIn(DBManager.get("userPlayCount"), 0, kMaxCount);
    // Counts this load as a play: a stored 4 becomes 5, while a missing or rejected value starts
    // at 1.
    playCount = stored ? int(*stored) + 1 : 1;
    // The default stands in only for a missing or rejected value; a stored 0 stays 0, so used-up
    // boosters are not refilled.
    removeBalls = int(asIntIn(DBManager.get("userRemoveBalls"), 0, kMaxCount).value_or(consts.DefaultRemoveBallsNum));
    addBalls = int(asIntIn(DBManager.get("userAddBalls"), 0, kMaxCount).value_or(consts.DefaultAddBallsNum));
    lastBoostVal = asNumber(DBManager.get("userLastBoostVal")).value_or(consts.ZERO);
    lastBoostId = asInt(DBManager.get("userLastBoostId")).value_or(0);
    postedToFacebook = asBool(DBManager.get("userPostedToFacebook"));
}

void AccountRecord::Save() {
    // Passes an unset field on as nullopt instead of dereferencing an empty optional.
    auto opt = [](const auto& v) -> std::optional<pf::Json> {
        if (!v) return std::nullopt;
        return pf::Json(*v);
    };
    DBManager.store("userName", opt(name));
    DBManager.store("userEmail", opt(email));
    DBManager.store("userPurchases", purchases);
    DBManager.store("userTransactions", pf::Json(transactions));
    DBManager.store("userPlayCount", playCount);
    DBManager.store("userRemoveBalls", removeBalls);
    DBManager.store("userAddBalls", addBalls);
    DBManager.store("userLastBoostVal", lastBoostVal);
    DBManager.store("userLastBoostId", lastBoostId);
    DBManager.store("userPostedToFacebook", opt(postedToFacebook));
}
