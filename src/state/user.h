#pragma once
// The player's account record: game-network sign-in, owned boosters, the global boost meter's
// last state, the play counter, store transactions and a few flags. It also answers the lives cap.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Storage.h"

// A global boost as announced by the remote data file.
struct Boost {
    int64_t id = 0;
    double val = 0;  // meter level, 0..1
    std::optional<double> xp;
    std::optional<int> addBall;
    std::optional<int> removeBall;

    // The boost in a remote-data "boost" member; nothing when it is not an object with an id.
    static std::optional<Boost> fromJson(const pf::Json& j);
};

class AccountRecord {
public:
    std::optional<std::string> name;
    std::optional<std::string> email;
    pf::Json purchases = pf::Json::array();  // always empty; kept and saved
    // Store transactions, oldest first, each the service's fields copied as they came.
    std::vector<pf::Json> transactions;
    int playCount = 1;
    int addBalls = 0;
    int removeBalls = 0;
    double lastBoostVal = 0.01;
    int64_t lastBoostId = 0;
    std::optional<Boost> currBoost;
    std::optional<bool> postedToFacebook;  // true or unset
    bool isLoggedIn = false;
    std::function<void(bool)> loginCBFunc;

    int getLives() const;
    int AddBallsNum() const { return addBalls; }
    int RemoveBallsNum() const { return removeBalls; }
    void updateAddBalls(int amount) { addBalls += amount; }
    void updateRemoveBalls(int amount) { removeBalls += amount; }
    double LastBoostVal() const { return lastBoostVal; }
    void SetBoostVal(double v) { lastBoostVal = v; }
    int64_t LastBoostId() const { return lastBoostId; }
    void SetBoostId(int64_t id) { lastBoostId = id; }
    const std::optional<Boost>& GetCurrBoost() const { return currBoost; }
    void SetCurrBoost(std::optional<Boost> boost) { currBoost = std::move(boost); }
    bool hasPostedToFacebook() const { return postedToFacebook.value_or(false); }
    void setPostedToFacebook() { postedToFacebook = true; }
    void SetName(std::string s) { name = std::move(s); }
    void SetEMail(std::string s) { email = std::move(s); }
    // Appends the record; does not save (the store saves right after).
    void AddTransaction(pf::Json record);

    // Signs in to the game network; the callback, when given, learns the outcome. Only the
    // third argument is used. Asking while signed in returns at once without calling back.
    void Login(const pf::Json& unused1 = {}, const pf::Json& unused2 = {},
               std::function<void(bool)> callback = {});
    void SilentLogin(std::function<void(bool)> callback = {});
    // Sets the high score of a leaderboard; the answer is ignored.
    void submitHighScore(const std::string& leaderboardId, int64_t value);

    // Read and write the record's keys of the save file (DBManager only).
    void Load();
    void Save();

private:
    void loginFinished(bool ok);
};

extern AccountRecord user;
