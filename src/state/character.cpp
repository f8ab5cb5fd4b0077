/*
 * Keeps the player's progress in memory: wins and best results per level, XP and rank, lives that
 * regrow with time, and the toys in the room. Results are filed under pack and level names built
 * from the current game, and a win reports how much XP it earned without adding it to the total.
 * Load and Save exchange the record with DBManager's in-memory image, not with the file itself.
 * Load must run after the account record has loaded, since the lives' default and cap come from
 * user. Lives, countdown and the time of saving are stored together so that the next load can
 * credit the time away.
 */
#include "state/character.h"

#include "core/consts.h"
#include "platform/Storage.h"
#include "state/DBManager.h"
#include "state/user.h"

ProgressRecord character;

namespace {

using namespace savefile;

BestResult bestFromJson(const pf::Json& j) {
    // Each member that is missing or out of range keeps the default set here, so one bad number
    // does not cost the level its other three.
    BestResult b;
    auto member = [&](const char* name) -> std::optional<pf::Json> {
        auto it = j.find(name);
        if (it == j.end() || it->is_null()) return std::nullopt;
        return *it;
    };
    // The next better score is credited as its difference from this one: a score out of
    // range would hand out a gain that wraps the XP total.
    b.score = asIntIn(member("score"), 0, kMaxXP).value_or(b.score);
    // The "no limit" marks, 1000000 for time and 1000 for steps, lie below kMaxCount and so
    // survive the range check.
    b.time = int(asIntIn(member("time"), 0, kMaxCount).value_or(b.time));
    b.steps = int(asIntIn(member("steps"), 0, kMaxCount).value_or(b.steps));
    b.qLeft = int(asIntIn(member("qLeft"), 0, kMaxCount).value_or(b.qLeft));
    return b;
}

// Walks pack -> level tables as the file holds them; a pack written as an empty array is an
// empty pack, and members of any other shape are dropped.
template <typename Fn>
void forEachLevel(const pf::Json& table, Fn fn) {
    for (auto& [pack, levels] : table.items()) {
        if (levels.is_object())
            fn(pack, levels);
        else if (levels.is_array() && levels.empty())
            fn(pack, pf::Json::object());
    }
}

}  // namespace

void ProgressRecord::New() { currGame = CurrGame{}; }

int ProgressRecord::GetLevelIndex() const {
    // Packs and levels both count from 1: pack 1, level 5 gives 5, and pack 3, level 1 gives two
    // full packs plus 1.
    return (currGame.pack - 1) * consts.levelNumInPack + currGame.id;
}

std::string ProgressRecord::packId2Name(std::optional<int> n) const {
    return "pack" + std::to_string(n.value_or(currGame.pack));
}

GameResult ProgressRecord::updateGameResults(int64_t score, std::optional<int> steps,
                                             std::optional<int> time, std::optional<int> qLeft) {
    // A missing limit is stored as a number larger than a normal result, so the "lower is better"
    // comparisons below need no special case: a real time of 90 replaces 1000000, but 1000000
    // never replaces 90.
    currGame.score = score;
    currGame.time = time.value_or(CurrGame::kNoTime);
    currGame.steps = steps.value_or(CurrGame::kNoSteps);
    currGame.qLeft = qLeft.value_or(0);

    const std::string p = packId2Name();
    const std::string l = levelName(currGame.id);
    completedItems[p][l] = true;

    GameResult result;
    auto& packBest = bestResults[p];
    auto it = packBest.find(l);
    // The first win on a level credits the whole score and counts as a record, even with a score
    // of 0.
    if (it == packBest.end()) {
        packBest[l] = BestResult{currGame.score, currGame.time, currGame.steps, currGame.qLeft};
        result.newRecord = true;
        result.gain = score;
        return result;
    }
    BestResult& best = it->second;
    // Only the improvement is credited, so replaying cannot earn the same points twice: 500 and
    // then 700 gives gains of 500 and 200. An equal or lower score gives 0.
    if (score > best.score) {
        result.gain = score - best.score;
        best.score = score;
        result.newRecord = true;
    }
    // These three improve independently of the score and do not set newRecord, so the stored best
    // may combine numbers from different games.
    if (currGame.time < best.time) best.time = currGame.time;
    if (currGame.steps < best.steps) best.steps = currGame.steps;
    if (currGame.qLeft > best.qLeft) best.qLeft = currGame.qLeft;
    return result;
}

bool ProgressRecord::IsCompletedItem(int level, std::optional<int> pack) const {
    // find is used rather than operator[], which would add empty packs to the record on a mere
    // query.
    auto p = completedItems.find(packId2Name(pack));
    if (p == completedItems.end()) return false;
    auto l = p->second.find(levelName(level));
    return l != p->second.end() && l->second;
}

int ProgressRecord::GetPackNumCompletedItems(int pack) const {
    auto p = completedItems.find(packId2Name(pack));
    if (p == completedItems.end()) return 0;
    int n = 0;
    // An entry may hold false, since Load keeps such flags from the file, so the map's size would
    // not do as the count.
    for (const auto& [level, won] : p->second) n += won ? 1 : 0;
    return n;
}

void ProgressRecord::ResetActivity() {
    // With its best result gone, the next win on a level counts as a first one and credits its
    // full score again.
    bestResults.clear();
    networkResultIds = pf::Json::object();
    completedItems.clear();
}

void ProgressRecord::addCoin(int64_t n) {
    totalxp += n;
    int next = rank + 1;
    // One large sum can pass several ranks. The comparison is strict: if the next rank stands at
    // 100, a total of 100 stays below it and 101 reaches it. The loop ends only when a threshold
    // is at least the total, so getNextRankXP has to keep growing with the rank. The rank is never
    // lowered here.
    while (Consts::getNextRankXP(next) < totalxp) {
        rank = next;
        next = rank + 1;
    }
}

void ProgressRecord::SetTotalXP(int64_t n) {
    totalxp = n;
    // The total is set before this call because saveGame calls back into Save, which writes
    // totalxp. The rank is not recomputed from the new total.
    DBManager.saveGame();
    if (user.isLoggedIn) {
        if (auto board = consts.getLeaderboardId(&consts.leaderBoards.ranks))
            user.submitHighScore(*board, totalxp);
    }
}

void ProgressRecord::fillLives() {
    lives = user.getLives();
    timeToLife = consts.timeToLife;
}

void ProgressRecord::tickTimeToLife() {
    timeToLife -= 1;
    // The tick from 1 to 0 gives the life and starts the next countdown at once.
    if (timeToLife == 0) {
        lives += 1;
        timeToLife = consts.timeToLife;
    }
}

void ProgressRecord::updateLives(std::optional<int64_t> lastActivity) {
    if (!lastActivity) return;
    const int cap = user.getLives();
    const int64_t elapsed = pf::wallClockSeconds() - *lastActivity;
    // Worked in 64 bits: a clock set years back or forth must not wrap the countdown.
    int64_t left = timeToLife;
    // At or above the cap no regrowth was running, so the time away does not count.
    if (lives < cap) left -= elapsed;
    // Each pass turns one elapsed period into a life and carries the remainder over. With a period
    // of 1800, 600 left and 3000 seconds away, left goes from -2400 to -600 to 1200: two lives,
    // and 1200 seconds to the next. Stopping at the cap also bounds the loop, however long the
    // absence.
    while (left <= 0 && lives < cap) {
        lives += 1;
        left += consts.timeToLife;
    }
    // Time left over on reaching the cap is dropped, so the next lost life starts from a full
    // countdown.
    if (lives >= cap) left = consts.timeToLife;
    timeToLife = int(std::min<int64_t>(left, INT32_MAX));
}

int ProgressRecord::addToy(const ToyRecord& toy) {
    toys.emplace_back(toy);
    // The size after appending is the new toy's position counted from 1, which is its id.
    return int(toys.size());
}

void ProgressRecord::editToy(int id, const ToyRecord& toy) {
    // A position emptied by removeToy still counts as existing, so editing it fills it again.
    if (id >= 1 && size_t(id) <= toys.size()) toys[size_t(id - 1)] = toy;
}

std::optional<ToyRecord> ProgressRecord::removeToy(int id) {
    if (id < 1 || size_t(id) > toys.size()) return std::nullopt;
    std::optional<ToyRecord> was = std::move(toys[size_t(id - 1)]);
    // Moving out of an optional leaves it engaged, so it has to be reset to become empty. The
    // position itself stays, because erasing it would shift the ids of all later toys.
    toys[size_t(id - 1)].reset();
    return was;
}

void ProgressRecord::Load() {
    // Everything is cleared or overwritten, so loading again does not mix old entries with those
    // of the file.
    bestResults.clear();
    if (auto t = asObject(DBManager.get("characterBestResults")))
        forEachLevel(*t, [&](const std::string& pack, const pf::Json& levels) {
            auto& packBest = bestResults[pack];
            for (auto& [level, best] : levels.items())
                if (best.is_object()) packBest[level] = bestFromJson(best);
        });
    networkResultIds = asObject(DBManager.get("characterNetworkResultIds")).value_or(pf::Json::object());
    completedItems.clear();
    if (auto t = asObject(DBManager.get("characterCompletedItems")))
        forEachLevel(*t, [&](const std::string& pack, const pf::Json& levels) {
            auto& packWon = completedItems[pack];
            for (auto& [level, won] : levels.items())
                if (won.is_boolean()) packWon[level] = won.get<bool>();
        });

    SetRank(int(asIntIn(DBManager.get("characterRank"), 0, kMaxCount).value_or(0)));
    totalxp = asIntIn(DBManager.get("characterTotalXP"), 0, kMaxXP).value_or(0);
    // Lives and countdown must be in place before updateLives, which works on both.
    lives = int(asIntIn(DBManager.get("characterLives"), 0, kMaxCount).value_or(user.getLives()));
    timeToLife = int(asIntIn(DBManager.get("characterTimeToLife"), 0, kMaxCount).value_or(consts.timeToLife));
    // Without a stored time the present is used and nothing is credited. The upper limit of half
    // the 64-bit range keeps the subtraction in updateLives from overflowing.
    updateLives(asIntIn(DBManager.get("characterLastActivityTime"), 0, INT64_MAX / 2).value_or(pf::wallClockSeconds()));
    // The range check relies on Hard being the lowest difficulty number and Easy the highest.
    diffLevel = int(asIntIn(DBManager.get("characterDiffLevel"), Consts::diffLevels.Hard, Consts::diffLevels.Easy)
                        .value_or(Consts::DefaultDiffLevel));

    toys.clear();
    if (auto list = asArray(DBManager.get("characterToys")))
        for (const pf::Json& t : *list) {
            // A skipped entry leaves no gap, so the toys after it move up one id.
            if (!t.is_object()) continue;
            ToyRecord toy;
            auto member = [&](const char* name) -> std::optional<pf::Json> {
                auto it = t.find(name);
                if (it == t.end() || it->is_null()) return std::nullopt;
                return *it;
            };
            toy.x = asNumber(member("x")).value_or(0);
            toy.y = asNumber(member("y")).value_or(0);
            toy.scale = asNumber(member("scale")).value_or(1);
            toy.name = asString(member("name")).value_or("");
            toys.emplace_back(std::move(toy));
        }
}

void ProgressRecord::Save() {
    pf::Json best = pf::Json::object();
    for (const auto& [pack, levels] : bestResults) {
        // Starting from an object rather than null makes a pack without levels save as {}, which
        // Load reads back as an empty pack.
        pf::Json packJson = pf::Json::object();
        for (const auto& [level, b] : levels)
            packJson[level] = {{"score", b.score}, {"time", b.time}, {"steps", b.steps}, {"qLeft", b.qLeft}};
        best[pack] = std::move(packJson);
    }
    pf::Json won = pf::Json::object();
    for (const auto& [pack, levels] : completedItems) {
        pf::Json packJson = pf::Json::object();
        // Only wins are written; a missing level already reads as not won.
        for (const auto& [level, flag] : levels)
            if (flag) packJson[level] = true;
        won[pack] = std::move(packJson);
    }
    // Empty positions left by removeToy are not written: ids only live while the room is up,
    // and the room numbers the toys afresh from the list when it is built.
    pf::Json toyList = pf::Json::array();
    for (const auto& t : toys)
        if (t) toyList.push_back({{"x", t->x}, {"y", t->y}, {"scale", t->scale}, {"name", t->name}});

    DBManager.store("characterBestResults", std::move(best));
    DBManager.store("characterNetworkResultIds", networkResultIds);
    DBManager.store("characterCompletedItems", std::move(won));
    DBManager.store("characterRank", rank);
    DBManager.store("characterTotalXP", totalxp);
    DBManager.store("characterLives", lives);
    DBManager.store("characterTimeToLife", timeToLife);
    // Stamped at every save, next to the lives and countdown it belongs to. An older stamp would
    // make the next load credit time that the countdown has already used up.
    DBManager.store("characterLastActivityTime", pf::wallClockSeconds());
    DBManager.store("characterDiffLevel", diffLevel);
    DBManager.store("characterToys", std::move(toyList));
}
