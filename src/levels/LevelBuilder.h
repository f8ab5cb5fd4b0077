#pragma once
// Level files: the record a level file holds, its completion for one play, the generator that
// writes all 240 levels, and the checker that tests and tightens the shipped ones.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/consts.h"
#include "platform/Random.h"
#include "platform/Storage.h"
#include "state/character.h"

// One cell record of a level file; `grid[col - 1][row - 1]`.
struct LevelCell {
    int col = 1;
    int row = 1;
    int type = 1;  // consts.cellType: Point 1, Block 3
    int index = 1;
    int id = 1;      // candy kind at the start
    int weight = 1;  // generator bookkeeping only
    std::optional<int> taintId;  // 0: any kind clears it; k: only kind k
};

// The picture a candy kind is drawn with.
struct LevelImage {
    std::string sheet;
    int frame = 1;
    bool operator==(const LevelImage&) const = default;
};

// One level as read from its file, plus the fields completed when it is loaded for play.
struct LevelRecord {
    std::vector<int> size{0, 0};  // [columns, rows]
    std::vector<int> conds;       // consts.stopConds
    std::vector<std::vector<LevelCell>> grid;
    int steps = 0;
    int minScore = 0;
    int queueSize = 0;
    int64_t queueSeed = 0;
    int colorNum = 3;

    int packId = 0;
    int levelIndex = 0;
    std::optional<int> stepsLimit;
    std::optional<int> maxTimeLimit;  // seconds
    std::optional<int> minScoreLimit;
    std::vector<LevelImage> resList;  // entry k - 1 draws kind k

    int cols() const { return size.size() > 0 ? size[0] : 0; }
    int rows() const { return size.size() > 1 ? size[1] : 0; }
    bool hasCond(int cond) const;
    const LevelCell* cell(int col, int row) const;

    // The level file's fields only; the completed fields are never written.
    pf::Json toJson() const;
    // Nothing when the object lacks a field or its grid does not match its size.
    static std::optional<LevelRecord> fromJson(const pf::Json& j);
};

// Best result of one level as the progress record stores it.
struct LevelBestResult {
    double score = 0;
    double time = 1000000;  // seconds used; 1000000: no time limit
    double steps = 1000;    // moves used; 1000: no move limit
    double qLeft = 0;
};

class LevelBuilder {
public:
    // Where the generator and checker read and write. Levels are read from
    // resourceDir + "/res/levels/", written into documentsDir.
    struct Folders {
        std::string resourceDir;
        std::string documentsDir;
    };
    // Best result of pack p, level l within the pack, if the player has one.
    using BestResultLookup = std::function<std::optional<LevelBestResult>(int pack, int level)>;

    explicit LevelBuilder(Folders folders);

    // Generates levels 1 to 240, writing each into the documents folder as it is made.
    std::vector<LevelRecord> run();
    // One generated level for level number n, band b (1 to 5) and position j within the band.
    LevelRecord runSingle(int n, int band, int pos);
    // Checks the shipped level files against the taint check and the best results, rewrites
    // changed ones into the documents folder and writes "levelsCheck.txt" there.
    // The no-argument form reads the best results of the progress record `character`.
    void existingLevelsCheck() { existingLevelsCheck(characterBestResults); }
    void existingLevelsCheck(const BestResultLookup& bestResults);

    // The report of the last existingLevelsCheck.
    const std::string& lastReport() const { return m_report; }

    // Whether every stain can be reached: each stained Point has an orthogonal Point neighbour.
    static bool taintCheck(const LevelRecord& level);
    // The band (1 to 5) and the position within it of a level number.
    static std::pair<int, int> bandOf(int n);
    static int bandSize(int band);
    // The stop conditions for position j in a band, drawn from `rng`.
    static std::vector<int> chooseConds(int pos, pf::Random& rng);
    // The ranges the generator draws level n's move budget (`steps`, for a board with
    // `stains` stains, `coloured` of them coloured) and score target (`minScore`, for a board
    // of cols x rows) from. A level tuned inside them is still one the generator could make.
    static std::pair<int, int> stepsRange(int n, int stains, int coloured);
    static std::pair<int, int> minScoreRange(int n, int cols, int rows);

    // Completes a level file into the record of one play on difficulty `diffLevel`.
    // `resFrames` is the frame count of the candy sheet "res"; the candy pictures are drawn
    // from `rng`.
    static LevelRecord completeLevel(LevelRecord level, int packId, int levelIndex, int diffLevel,
                                     int resFrames, pf::Random& rng);
    // The current level of the progress record (its pack, number and difficulty) read from
    // the resource folder and completed for play; nothing when its file cannot be read.
    // Kept inline so that the production tools, which never load for play, need no progress
    // record at link time.
    static std::optional<LevelRecord> loadLevel(const std::string& resourceDir, int resFrames,
                                                pf::Random& rng) {
        const int n = character.GetLevelIndex();
        auto file = readLevelFile(resourceDir + "/" + consts.levelsDir, n);
        if (!file) return std::nullopt;
        return completeLevel(*file, character.GetPack(), n, character.diffLevel, resFrames, rng);
    }
    // The level file of a level number from a folder of level files (the game's is the
    // resource folder + consts.levelsDir), or nothing when it is missing or malformed.
    static std::optional<LevelRecord> readLevelFile(const std::string& levelsDir, int n);
    // Writes a level file; false when it cannot be written.
    static bool writeLevelFile(const std::string& folder, const LevelRecord& rec, int n);
    static std::string levelFileName(int n) { return "L" + std::to_string(n) + ".json"; }

    // Frames of the candy sheet "res" used when the asset table cannot tell.
    static constexpr int kDefaultResFrames = 24;

private:
    static std::optional<LevelBestResult> characterBestResults(int p, int l) {
        auto pack = character.bestResults.find("pack" + std::to_string(p));
        if (pack == character.bestResults.end()) return std::nullopt;
        auto level = pack->second.find("L" + std::to_string(l));
        if (level == pack->second.end()) return std::nullopt;
        const BestResult& b = level->second;
        return LevelBestResult{double(b.score), double(b.time), double(b.steps), double(b.qLeft)};
    }
    bool tryAttempt(LevelRecord& rec, int n, int colorNum, int blockPct, int taintNum,
                    int colouredKinds, int queueMin);
    void writeLevel(const LevelRecord& rec, int n) const;

    Folders m_folders;
    pf::Random m_rng;
    // Block layouts already used; present once `run` has started.
    std::optional<std::set<std::string>> m_usedLayouts;
    std::string m_report;
};
