#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/Storage.h"

namespace pf {

class Dialog;

// An answer of the game network.
struct GameNetworkEvent {
    std::string type;          // "init", "login", "setHighScore"
    bool data = false;         // "init" of "gamecenter": true when a player is signed in
    bool isError = false;
    std::string errorMessage;
    std::string playerId;      // the signed-in player, when there is one
    std::string alias;
};

using GameNetworkCallback = std::function<void(const GameNetworkEvent&)>;

// Sign-in and leaderboards (Game Center on Apple devices, Google's service elsewhere).
// Answers arrive later, on the event thread.
class GameNetwork {
public:
    virtual ~GameNetwork() = default;
    // Starts the service of `provider` ("gamecenter" or "google") and answers with "init";
    // Game Center signs in right away and sets `data` when it did.
    virtual void init(const std::string& provider, GameNetworkCallback done) = 0;
    // Google's sign-in; answers with "login", isError when it failed.
    virtual void login(bool userInitiated, GameNetworkCallback done) = 0;
    virtual bool isSignedIn() const = 0;
    // Sets the player's score on a board when it beats the one there. The callback may be empty.
    virtual void setHighScore(const std::string& leaderboardId, double value, GameNetworkCallback done = {}) = 0;
    // Shows the leaderboards over the game; `timeScope`: "AllTime", "Week" or "Today".
    virtual void showLeaderboards(const std::string& timeScope = "AllTime") = 0;
    // The name the player reads over a board (the services that show boards know it already).
    virtual void nameLeaderboard(const std::string& leaderboardId, const std::string& title) {
        (void)leaderboardId;
        (void)title;
    }
};

// The desktop's game network: the local player signs in, boards are kept in a file of the
// platform's own data folder, and shown as an overlay in the runtime's system layer.
// GLIMMERDEW_GAMENETWORK=offline makes every sign-in fail.
class LocalGameNetwork : public GameNetwork {
public:
    struct Entry {
        std::string playerId, alias;
        double score = 0;
        std::string date;  // ISO 8601, UTC
    };

    LocalGameNetwork(Runtime& rt, std::string boardsFile);
    ~LocalGameNetwork() override;
    void init(const std::string& provider, GameNetworkCallback done) override;
    void login(bool userInitiated, GameNetworkCallback done) override;
    bool isSignedIn() const override { return m_signedIn; }
    void setHighScore(const std::string& leaderboardId, double value, GameNetworkCallback done = {}) override;
    void showLeaderboards(const std::string& timeScope = "AllTime") override;
    void nameLeaderboard(const std::string& leaderboardId, const std::string& title) override;

    void setOffline(bool offline) { m_offline = offline; }
    // A board's entries, best first.
    std::vector<Entry> board(const std::string& leaderboardId) const;
    // The overlay on screen, or null.
    std::shared_ptr<Dialog> overlay() const;

private:
    void answer(GameNetworkCallback done, GameNetworkEvent e);
    Json loadBoards() const;
    RuntimeLink m_rt;
    std::string m_file;
    std::string m_provider;
    std::string m_playerId, m_alias;
    bool m_signedIn = false;
    bool m_offline = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::weak_ptr<Dialog> m_overlay;
    std::map<std::string, std::string> m_titles;  // board id -> the name shown over it
};

// Records calls; sign-in answers are scripted.
class FakeGameNetwork : public GameNetwork {
public:
    struct Score {
        std::string leaderboardId;
        double value;
    };
    bool signInSucceeds = true;   // how init("gamecenter") and login answer
    bool answerAtOnce = true;     // false: answers wait for flush()
    std::vector<std::string> providers;
    std::vector<Score> scores;
    int leaderboardsShown = 0;
    int logins = 0;

    void init(const std::string& provider, GameNetworkCallback done) override;
    void login(bool userInitiated, GameNetworkCallback done) override;
    bool isSignedIn() const override { return m_signedIn; }
    void setHighScore(const std::string& leaderboardId, double value, GameNetworkCallback done = {}) override;
    void showLeaderboards(const std::string&) override { ++leaderboardsShown; }
    void nameLeaderboard(const std::string& leaderboardId, const std::string& title) override {
        titles[leaderboardId] = title;
    }
    std::map<std::string, std::string> titles;
    // Delivers the waiting answers.
    void flush();

private:
    void answer(GameNetworkCallback done, GameNetworkEvent e);
    bool m_signedIn = false;
    std::vector<std::function<void()>> m_waiting;
};

}  // namespace pf
