#pragma once
// Sharing a won level on Facebook: the log-in when needed, the feed post about the level's
// score and the player's rank, and the coin bonus of a confirmed post (doubled for the very
// first post of the player). AppState.externalActionActive is set while Facebook has the
// screen, which also makes every press in that time do nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "remote/FacebookClient.h"

// What the page that shares supplies.
struct ShareRequest {
    int64_t score = 0;
    std::function<bool()> postedHere;       // this page has already earned its bonus
    std::function<void(int bonus)> credit;  // shows and credits the bonus (the page's rank bar)
    std::function<void()> markPosted;       // sets the page's posted-here flag
};

namespace facebookShare {

// The share button: logs in first when needed, then posts.
void press(FacebookClient& fb, const ShareRequest& req);
// Opens the feed dialog, unless this page has posted, Facebook has the screen, or the player is
// not logged in.
void post(FacebookClient& fb, const ShareRequest& req);

// "rankName" + the rank, ranks past consts.topNamedRank named as that one and a rank below 1 as
// the first.
std::string rankName(int rank);
// The post's text: the score, the rank's name with the rank and the coins, the invitation.
std::string description(int64_t score, int rank, int64_t coins);

}  // namespace facebookShare
