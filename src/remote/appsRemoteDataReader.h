#pragma once
// The data file of the game's data server, fetched at start and at every resume. It may replace
// a few settings of consts, hands the global boost to the account record and, every fifth
// play, puts up a full-screen promotion of another of the maker's games.
//
// Everything in the file is untrusted. Each value is checked before the game uses it, and a
// value that fails its check counts as absent: a store id must have a store id's form, a
// picture path must stay under the server's base path, numbers must lie in their ranges and
// the offer list may name only offers the store sells.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Storage.h"
#include "state/user.h"

// One promotion entry as checked.
struct RemotePromo {
    std::string id;       // key of the shown-set (a number's decimal text for numeric ids)
    std::string ios;      // Apple store id (digits); empty when absent or refused
    std::string android;  // package id (Java package form); empty when absent or refused
    std::string im;       // picture path under consts.remoteBasePath; empty when absent or refused
};

// A data file's content as the game would apply it.
struct RemoteData {
    std::optional<int> askReviewAfterPlayNum;
    std::optional<int> showSpecialOfferAfterPlayNum;
    std::optional<std::vector<int>> showSpecialOfferList;
    std::optional<bool> showGlobalBoost;
    std::optional<Boost> boost;  // none clears the current boost
    std::vector<RemotePromo> promos;
    // One line for each value that failed its check (the checking tool prints them).
    std::vector<std::string> refused;
};

namespace appsRemoteDataReader {

// The largest play-count period or phase taken from the file.
inline constexpr int kMaxPlayNum = 1'000'000;
// The largest rewards of one boost.
inline constexpr double kMaxBoostXP = 1'000'000;
inline constexpr int kMaxBoostBalls = 1000;

// The checked content of a body; nothing when it does not decode to a JSON object.
std::optional<RemoteData> parse(const std::string& body);

// The forms of what reaches a store link or a URL.
bool isAppleStoreId(const std::string& s);
bool isPackageId(const std::string& s);
// A relative path of plain segments: no scheme, no leading '/', no "." or ".." segment, no
// '%', '\\', '?', '#' or blank.
bool isSafePicturePath(const std::string& s);

// Copies the settings into consts and the boost into the account record, in the file's order.
void applySettings(const RemoteData& data);

// The promotion due at this play count, going through the entries in order; an entry that
// promotes this game itself is put into `shown` on the way. Null when none is due.
const RemotePromo* duePromo(const RemoteData& data, int playCount, pf::Json& shown);

// Starts a fetch of the data file. `done`, when given, runs exactly once for this fetch: after
// a failure, after the settings were applied when no promotion is due, after a promotion's
// picture failed, or as soon as a promotion is on screen.
void Load(std::function<void()> done = {});

// The promotion on screen: its outer group on the stage, or null.
pf::GroupPtr promoView();
// Answers of the promotion on screen ("Try It!" and close); nothing without one.
void acceptPromo();
void declinePromo();

// What the last fetch applied, and the promotion on screen, for the automation dump.
pf::Json dumpState();
// Forgets the last fetch and takes the promotion off the screen (tests, a second start).
void reset();

}  // namespace appsRemoteDataReader
