/*
 * Keeps one Facebook session's flags and turns the service's events into single-use callbacks.
 * login() and makePost() store their callback before calling the service; onEvent() then offers
 * the event to the listener and routes "session" events to the log-in callback, other types to the
 * dialog's. makePost() passes no handler, so its answer arrives through the one login()
 * registered.
 */
#include "remote/FacebookClient.h"

#include <map>

#include "platform/Services.h"

FacebookClient::FacebookClient(std::string appId, Listener l, std::vector<std::string> perms)
    : appID(std::move(appId)), listener(std::move(l)), permissions(std::move(perms)) {}

void FacebookClient::login(Callback cb) {
    cbLoginFunc = std::move(cb);
    // The service keeps the handler for later answers; it must not keep the client alive.
    std::weak_ptr<FacebookClient> weak = weak_from_this();
    // weak_from_this() is empty unless a shared_ptr owns the client, and then no event would get
    // through.
    pf::services().facebook().login(
        appID,
        [weak](const pf::FacebookEvent& e) {
            if (auto self = weak.lock()) self->onEvent(e);
        },
        permissions);
}

void FacebookClient::makePost(const std::string& link, const std::string& picture, const std::string& name,
                              const std::string& caption, const std::string& description,
                              const std::string& recipient, Callback cb) {
    cbPostFunc = std::move(cb);
    std::map<std::string, std::string> params;
    auto put = [&params](const char* key, const std::string& value) {
        if (!value.empty()) params[key] = value;
    };
    put("to", recipient);
    put("link", link);
    put("picture", picture);
    put("name", name);
    put("caption", caption);
    put("description", description);
    pf::services().facebook().showDialog("feed", params);
}

void FacebookClient::onEvent(const pf::FacebookEvent& e) {
    // A consumed event changes no flag here and leaves both callbacks waiting.
    if (listener && listener(e)) return;
    if (e.type == "session") {
        if (e.phase == "login") loggedIn = true;
        else if (e.phase == "loginFailed") loginFailed = true;
        if (cbLoginFunc) {
            // Moved out and cleared before the call, so a callback that starts another log-in does
            // not have its new callback wiped.
            Callback cb = std::move(cbLoginFunc);
            cbLoginFunc = nullptr;
            cb(e);
        }
        return;
    }
    if (cbPostFunc) {
        Callback cb = std::move(cbPostFunc);
        cbPostFunc = nullptr;
        cb(e);
    }
}
