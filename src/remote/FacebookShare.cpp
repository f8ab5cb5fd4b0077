/*
 * Takes a share from the button press to the coin bonus. press() posts at once when logged in, or
 * logs in and posts from the log-in's answer; post() opens the dialog and onAnswer() settles its
 * result. AppState.externalActionActive guards the whole path: it is set before each request to
 * Facebook, and each outcome has to clear it or later presses do nothing.
 */
#include "remote/FacebookShare.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/Services.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"

namespace facebookShare {

namespace {

// The flag stays set until the alert is answered, so the share button does nothing while the alert
// is up.
void alert(const std::string& title, const std::string& message) {
    pf::AlertDef a;
    a.title = title;
    a.message = message;
    a.buttons = {"Ok"};
    a.onComplete = [](int) { AppState.externalActionActive = false; };
    pf::services().alerts().show(std::move(a));
}

void onAnswer(const ShareRequest& req, const pf::FacebookEvent& e) {
    if (e.isError) {
        alert(i10l.getString("fbPostFailedTitle"), e.errorMessage);
        return;
    }
    // An answer with no post id earns nothing and shows no alert, so the flag is cleared here
    // instead.
    if (e.response.find("post_id=") == std::string::npos) {
        AppState.externalActionActive = false;
        return;
    }
    int bonus = consts.fbPostBonusGoldNum;
    // The first post is recorded and saved before the bonus is doubled: a base of 50 pays 100
    // once, then 50 for later posts.
    if (!user.hasPostedToFacebook()) {
        user.setPostedToFacebook();
        DBManager.saveGame();
        bonus *= 2;
    }
    if (req.credit) req.credit(bonus);
    if (req.markPosted) req.markPosted();
    alert(i10l.getString("fbPostTitle"), i10l.format("fbPostSuccessTextBonus", {bonus}));
}

}  // namespace

std::string rankName(int rank) {
    return i10l.getString("rankName" + std::to_string(std::clamp(rank, 1, consts.topNamedRank)));
}

std::string description(int64_t score, int rank, int64_t coins) {
    return i10l.format("fbPostScore", {(long long)score}) +
           i10l.format("fbPostRank", {rankName(rank), rank, (long long)coins}) + i10l.getString("fbPostJoin");
}

void press(FacebookClient& fb, const ShareRequest& req) {
    if ((req.postedHere && req.postedHere()) || AppState.externalActionActive) return;
    if (fb.isLoggedIn()) {
        post(fb, req);
    } else if (fb.canLogIn()) {
        AppState.externalActionActive = true;
        // The callback is kept by the client itself, which lives for the whole run.
        fb.login([&fb, req](const pf::FacebookEvent&) {
            // Cleared before post(), which would otherwise return at once. After a failed log-in,
            // post() stops at its own isLoggedIn() check.
            AppState.externalActionActive = false;
            post(fb, req);
        });
    }
}

void post(FacebookClient& fb, const ShareRequest& req) {
    if ((req.postedHere && req.postedHere()) || AppState.externalActionActive) return;
    if (!fb.isLoggedIn()) {
        AppState.externalActionActive = false;
        return;
    }
    AppState.externalActionActive = true;
    fb.makePost(consts.FBGameURL(), "", i10l.getString("gameName"), i10l.getString("fbPostCaption"),
                description(req.score, character.rank, character.totalxp), "",
                [req](const pf::FacebookEvent& e) { onAnswer(req, e); });
}

}  // namespace facebookShare
