#pragma once
// The game's one Facebook session, kept in AppState.fb for the whole run: it remembers whether
// the log-in worked or failed and hands the service's answers to one pending callback for the
// log-in and one for a dialog.
//
//   AppState.fb = std::make_shared<FacebookClient>(consts.FBGameId, nullptr, permissions);
//   AppState.fb->login([](const pf::FacebookEvent& e) { ... });
//
// Nothing of it is saved: every launch starts logged out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Facebook.h"

class FacebookClient : public std::enable_shared_from_this<FacebookClient> {
public:
    // Sees every event first; returning true consumes it.
    using Listener = std::function<bool(const pf::FacebookEvent&)>;
    using Callback = std::function<void(const pf::FacebookEvent&)>;

    FacebookClient(std::string appId, Listener listener, std::vector<std::string> permissions);

    // Asks the service to log in; `cb` runs once with the next "session" event.
    void login(Callback cb);
    // Opens the feed dialog with the fields given (empty ones are left out); `cb` runs once
    // with the dialog's answer.
    void makePost(const std::string& link, const std::string& picture, const std::string& name,
                  const std::string& caption, const std::string& description, const std::string& recipient,
                  Callback cb);
    bool isLoggedIn() const { return loggedIn; }
    // False once a log-in has failed in this run.
    bool canLogIn() const { return !loginFailed; }

    // Every answer of the service comes through here.
    void onEvent(const pf::FacebookEvent& e);

    std::string appID;
    Listener listener;
    std::vector<std::string> permissions;
    bool loggedIn = false;
    bool loginFailed = false;
    Callback cbLoginFunc;
    Callback cbPostFunc;
};
using FacebookClientPtr = std::shared_ptr<FacebookClient>;
