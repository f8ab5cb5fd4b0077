#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace pf {

class Dialog;

// An event of the Facebook service.
struct FacebookEvent {
    std::string type;           // "session" (log-in) or "dialog" (a dialog's result)
    std::string phase;          // session: "login", "loginFailed", "loginCancelled"
    bool isError = false;
    std::string errorMessage;   // set with isError
    std::string response;       // dialog: "fbconnect://success?post_id=..." when posted
    bool didComplete = false;   // dialog: the player went through to the end
};

using FacebookListener = std::function<void(const FacebookEvent&)>;

// Facebook log-in and dialogs. Every answer, log-in and dialogs alike, goes to the listener
// given at the last login, later, on the event thread.
class Facebook {
public:
    virtual ~Facebook() = default;
    // Logs in to the app `appId` asking for `permissions`; answers with a "session" event.
    virtual void login(const std::string& appId, FacebookListener listener,
                       const std::vector<std::string>& permissions) = 0;
    // Opens a dialog; "feed" takes the fields to, link, picture, name, caption, description.
    // Answers with a "dialog" event: a response with "post_id=" when posted, an error, or
    // neither when the player closed it.
    virtual void showDialog(const std::string& action, const std::map<std::string, std::string>& params) = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void logout() = 0;
};

// The desktop stand-in: a log-in and a feed dialog drawn in-game, answering as the service
// does. GLIMMERDEW_FACEBOOK=fail makes log-ins fail, =error makes posts fail.
class SimulatedFacebook : public Facebook {
public:
    explicit SimulatedFacebook(Runtime& rt);
    ~SimulatedFacebook() override;
    void login(const std::string& appId, FacebookListener listener,
               const std::vector<std::string>& permissions) override;
    void showDialog(const std::string& action, const std::map<std::string, std::string>& params) override;
    bool isLoggedIn() const override { return m_loggedIn; }
    void logout() override { m_loggedIn = false; }

    void setFailLogin(bool on) { m_failLogin = on; }
    void setFailPosts(bool on) { m_failPosts = on; }
    // The dialog on screen (log-in or feed), or null.
    std::shared_ptr<Dialog> dialog() const;

private:
    void send(FacebookEvent e);
    RuntimeLink m_rt;
    FacebookListener m_listener;
    bool m_loggedIn = false;
    bool m_failLogin = false, m_failPosts = false;
    int m_posts = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::weak_ptr<Dialog> m_dialog;
};

// Records calls; the test sends the service's answers.
class FakeFacebook : public Facebook {
public:
    struct Call {
        std::string action;
        std::map<std::string, std::string> params;
    };
    std::string appId;
    std::vector<std::string> permissions;
    int logins = 0;
    std::vector<Call> dialogs;

    void login(const std::string& id, FacebookListener listener, const std::vector<std::string>& perms) override;
    void showDialog(const std::string& action, const std::map<std::string, std::string>& params) override {
        dialogs.push_back({action, params});
    }
    bool isLoggedIn() const override { return m_loggedIn; }
    void logout() override { m_loggedIn = false; }
    // Plays an event to the listener (a "session" "login" also marks the fake logged in).
    bool send(const FacebookEvent& e);

private:
    FacebookListener m_listener;
    bool m_loggedIn = false;
};

}  // namespace pf
