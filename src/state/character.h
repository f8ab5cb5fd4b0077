#pragma once
// The player's progress record: the level being played, best results, won levels, coins (the
// XP total) and rank, lives with their regrowth, difficulty and the toys placed in the room.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Storage.h"

// The level being played and the numbers of its last finished game.
struct CurrGame {
    static constexpr int kNoTime = 1000000;  // the level had no time limit
    static constexpr int kNoSteps = 1000;    // the level had no move limit
    int pack = 1;  // 1..consts.packNum
    int id = 1;    // level within the pack, 1..consts.levelNumInPack
    int64_t score = 0;
    int time = kNoTime;
    int steps = kNoSteps;
    int qLeft = 0;
};

// Best result of one level; the four numbers are kept independently of each other.
struct BestResult {
    int64_t score = 0;               // highest
    int time = CurrGame::kNoTime;    // lowest
    int steps = CurrGame::kNoSteps;  // lowest
    int qLeft = 0;                   // highest
};

// One toy placed in the room.
struct ToyRecord {
    double x = 0, y = 0;  // centre, content units of the room
    double scale = 1;
    std::string name;     // key of consts.toys
};

struct GameResult {
    bool newRecord = false;
    int64_t gain = 0;  // XP earned: the improvement of the best score
};

class ProgressRecord {
public:
    CurrGame currGame;
    // pack name -> level name -> best result
    std::map<std::string, std::map<std::string, BestResult>> bestResults;
    pf::Json networkResultIds = pf::Json::object();  // always empty; kept and saved
    // pack name -> level name -> won
    std::map<std::string, std::map<std::string, bool>> completedItems;
    int rank = 0;
    int64_t totalxp = 0;
    int lives = 8;
    int timeToLife = 1800;  // seconds to the next life
    int diffLevel = 2;      // consts.diffLevels: 1 Hard, 2 Standard, 3 Easy
    // Placed toys; a toy's id is its position from 1. removeToy leaves an empty position.
    std::vector<std::optional<ToyRecord>> toys;

    void New();
    void SetPack(int n) { currGame.pack = n; }
    int GetPack() const { return currGame.pack; }
    void SetGame(int n) { currGame.id = n; }
    int GetGame() const { return currGame.id; }
    // The level's number over all packs, 1..240.
    int GetLevelIndex() const;
    // "pack" + n, of the current pack without an argument.
    std::string packId2Name(std::optional<int> n = std::nullopt) const;
    static std::string levelName(int level) { return "L" + std::to_string(level); }

    // Records a won game of the current level. Steps and time are the moves and seconds used,
    // nothing when the level has no such limit.
    GameResult updateGameResults(int64_t score, std::optional<int> steps = std::nullopt,
                                 std::optional<int> time = std::nullopt,
                                 std::optional<int> qLeft = std::nullopt);
    bool IsCompletedItem(int level, std::optional<int> pack = std::nullopt) const;
    int GetPackNumCompletedItems(int pack) const;
    // Forgets best results and won levels; rank, XP, lives and toys stay. Does not save.
    void ResetActivity();

    // Adds coins and raises the rank past every threshold strictly below the new total.
    // Neither saves nor submits.
    void addCoin(int64_t n);
    // Sets the total, saves, and submits it to the ranks leaderboard when signed in.
    void SetTotalXP(int64_t n);
    void SetRank(int n) { rank = n; }

    void fillLives();
    void addLife() { ++lives; }
    void removeLife() { --lives; }
    // One second of regrowth; the caller stops ticking at the cap.
    void tickTimeToLife();
    // Credits the regrowth since `lastActivity` (seconds since the epoch); nothing without it.
    void updateLives(std::optional<int64_t> lastActivity);

    // Appends the toy and gives its id (its position from 1).
    int addToy(const ToyRecord& toy);
    // Replaces the toy at `id`; an id with no position is ignored.
    void editToy(int id, const ToyRecord& toy);
    // Empties position `id` and gives what was there.
    std::optional<ToyRecord> removeToy(int id);
    void clearToys() { toys.clear(); }

    // Read and write the record's keys of the save file (DBManager only).
    void Load();
    void Save();
};

extern ProgressRecord character;
