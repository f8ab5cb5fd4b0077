/*
 * Plays a Facebook log-in and feed dialog in-game, and provides a recording double for tests. In
 * SimulatedFacebook, login stores the listener and opens a dialog; the button pressed becomes a
 * FacebookEvent, which send posts to the runtime's queue. showDialog follows the same path but
 * needs a completed log-in first. Both share one dialog slot, so only one of their dialogs is open
 * at a time. FakeFacebook calls its listener directly, when the test says so.
 */
#include "platform/Facebook.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Alert.h"
#include "platform/Runtime.h"

namespace pf {

namespace {

// Accepts 5 to 20 digits. The cast matters because isdigit is undefined for negative char values.
bool plausibleAppId(const std::string& id) {
    return id.size() >= 5 && id.size() <= 20 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

SimulatedFacebook::SimulatedFacebook(Runtime& rt) : m_rt(rt) {
    // One variable holds one value, so the environment can switch on only one of the two failures;
    // the setters can combine them.
    if (const char* v = std::getenv("GLIMMERDEW_FACEBOOK")) {
        m_failLogin = std::string(v) == "fail";
        m_failPosts = std::string(v) == "error";
    }
}

SimulatedFacebook::~SimulatedFacebook() {
    *m_alive = false;
    // m_alive is already false here, so an onAnswer callback run by this returns before it touches
    // the object being destroyed.
    if (auto d = dialog(); d && m_rt.get()) d->answer(0);
}

std::shared_ptr<Dialog> SimulatedFacebook::dialog() const {
    auto d = m_dialog.lock();
    return d && d->isOpen() ? d : nullptr;
}

void SimulatedFacebook::send(FacebookEvent e) {
    Runtime* rt = m_rt.get();
    if (!rt || !m_listener) return;
    // The listener is copied when the event is posted, so a later login does not redirect events
    // already queued. The weak flag drops the event if this object dies before delivery.
    rt->post([alive = std::weak_ptr<bool>(m_alive), fn = m_listener, e] {
        if (auto a = alive.lock(); a && *a) fn(e);
    });
}

void SimulatedFacebook::login(const std::string& appId, FacebookListener listener,
                              const std::vector<std::string>& permissions) {
    // Replaced before the early return below: a login made while a dialog is open sends no event
    // of its own, but its listener receives that dialog's answer.
    m_listener = std::move(listener);
    Runtime* rt = m_rt.get();
    if (!rt || dialog()) return;
    FacebookEvent e;
    e.type = "session";
    if (m_loggedIn) {
        e.phase = "login";
        send(e);
        return;
    }
    if (m_failLogin || !plausibleAppId(appId)) {
        e.phase = "loginFailed";
        e.isError = true;
        // A bad app id takes precedence in the message, even when m_failLogin is set as well.
        e.errorMessage = plausibleAppId(appId) ? "Facebook could not be reached" : "Invalid Facebook app id";
        send(e);
        return;
    }
    DialogDef d;
    d.title = "Log in with Facebook";
    d.caption = "[Simulated Facebook]";
    d.message = "Glimmerdew would like to use your Facebook account." +
                (permissions.empty() ? std::string() : "\nIt asks for: " + joined(permissions) + ".");
    d.buttons = {"Cancel", "Log In"};
    d.enterButton = 2;
    d.onAnswer = [this, alive = std::weak_ptr<bool>(m_alive)](int button) {
        auto a = alive.lock();
        if (!a || !*a) return;
        FacebookEvent ev;
        ev.type = "session";
        // Buttons count from 1, so 2 is "Log In"; other values, 0 included, count as cancelling.
        if (button == 2) {
            m_loggedIn = true;
            ev.phase = "login";
        } else {
            ev.phase = "loginCancelled";
        }
        send(ev);
    };
    m_dialog = Dialog::open(*rt, std::move(d));
}

void SimulatedFacebook::showDialog(const std::string& action, const std::map<std::string, std::string>& params) {
    Runtime* rt = m_rt.get();
    if (!rt) return;
    FacebookEvent e;
    e.type = "dialog";
    // Before the first login there is no listener, so send drops even this error.
    if (action != "feed" || !m_loggedIn || dialog()) {
        e.isError = true;
        e.errorMessage = action != "feed" ? "The dialog " + action + " is not available"
                         : !m_loggedIn    ? "Not logged in to Facebook"
                                          : "Another dialog is open";
        send(e);
        return;
    }
    auto field = [&](const char* k) {
        auto it = params.find(k);
        return it == params.end() ? std::string() : it->second;
    };
    DialogDef d;
    d.title = "Share on Facebook";
    d.caption = "[Simulated Facebook]";
    std::string text;
    // Fields that are missing or empty leave no blank line: name "A" and description "B" without a
    // caption give "A", then "B" on the next line.
    for (const char* k : {"name", "caption", "description"})
        if (!field(k).empty()) text += (text.empty() ? "" : "\n") + field(k);
    d.message = text;
    if (!field("link").empty()) d.rows.push_back({"Link", field("link")});
    if (!field("picture").empty()) d.rows.push_back({"Picture", field("picture")});
    if (!field("to").empty()) d.rows.push_back({"To", field("to")});
    d.buttons = {"Cancel", "Post"};
    d.enterButton = 2;
    d.width = 640;
    d.onAnswer = [this, alive = std::weak_ptr<bool>(m_alive)](int button) {
        auto a = alive.lock();
        if (!a || !*a) return;
        FacebookEvent ev;
        ev.type = "dialog";
        // Closing is not an error: the response carries no post_id and didComplete stays false.
        if (button != 2) {
            ev.response = "fbconnect://success";  // what the service answers for a closed dialog
        } else if (m_failPosts) {
            ev.isError = true;
            ev.errorMessage = "The post could not be published";
        } else {
            ev.didComplete = true;
            // The counter advances only for successful posts, so the first id ends in _1.
            ev.response = "fbconnect://success?post_id=100000000000001_" + std::to_string(++m_posts);
        }
        send(ev);
    };
    m_dialog = Dialog::open(*rt, std::move(d));
}

void FakeFacebook::login(const std::string& id, FacebookListener listener, const std::vector<std::string>& perms) {
    ++logins;
    appId = id;
    permissions = perms;
    m_listener = std::move(listener);
}

// Without a listener the log-in state stays as it was. Otherwise it is updated before the call, so
// the listener already sees the new isLoggedIn; a "session" phase other than "login" clears it.
bool FakeFacebook::send(const FacebookEvent& e) {
    if (!m_listener) return false;
    if (e.type == "session") m_loggedIn = e.phase == "login";
    m_listener(e);
    return true;
}

}  // namespace pf
