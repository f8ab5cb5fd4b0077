#pragma once
#include <functional>
// The save file: one JSON object in the documents folder that holds every persistent value of
// the game. DBManager keeps its decoded image in memory (members it does not know included),
// hands values out to the records at load and gathers them back at every save.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Storage.h"
#include "state/SavedSettings.h"

class SaveStore {
public:
    // Points DBManager at the shared record whose flags it loads and saves (AppState), and at
    // the debug switch that enables the "DB:" dump. Both must outlive DBManager's use of them.
    void attach(SavedSettings& settings, const bool* debug = nullptr);
    // Back to DBManager's own record.
    void detach() { attach(m_own); }
    SavedSettings& settings() { return *m_settings; }
    bool debug() const { return m_debug && *m_debug; }

    // Where the save file lives. Unset, it is the current runtime's documents folder +
    // consts.dbName + ".json".
    void setFilePath(std::string path) { m_path = std::move(path); }
    std::string filePath() const;

    // Reads the file (a missing or undecodable one counts as empty) and distributes it:
    // the account record, then the progress record, then the flags.
    void loadGame();
    // Gathers the flags and both records into the image and replaces the file. Does nothing
    // before loadGame; a file that cannot be written is left as it was, and the failure
    // listener hears why.
    void saveGame();
    // Hears every save that could not be written, with the system's reason.
    void setSaveFailureListener(std::function<void(const std::string& why)> fn) { m_onSaveFailed = std::move(fn); }

    // Sets the member `key` of the image; no value (or null) removes it. Does not write;
    // does nothing before loadGame.
    void store(const std::string& key, std::optional<pf::Json> value);
    // The member `key` of the image; nothing when absent or null.
    std::optional<pf::Json> get(const std::string& key) const;

    // The debug dump of a value, as printed after "DB:" at load.
    static std::string dump(const pf::Json& value, int indent = 0);

private:
    SavedSettings m_own;
    SavedSettings* m_settings = &m_own;
    const bool* m_debug = nullptr;
    std::string m_path;
    std::function<void(const std::string&)> m_onSaveFailed;
};

extern SaveStore DBManager;

// Typed reads of save-file values: a value of the wrong type reads as absent.
namespace savefile {
// The largest counts read back: far above anything play reaches, far below the limits of
// the types the game keeps adding to (int counts, the 64-bit XP total).
inline constexpr int64_t kMaxCount = 1'000'000'000;
inline constexpr int64_t kMaxXP = 1'000'000'000'000'000;
std::optional<bool> asBool(const std::optional<pf::Json>& v);
std::optional<int64_t> asInt(const std::optional<pf::Json>& v);
// A whole number in [lo, hi]; one outside reads as absent, so a damaged or hand-edited file
// cannot hand the game a counter that overflows once the game adds to it.
std::optional<int64_t> asIntIn(const std::optional<pf::Json>& v, int64_t lo, int64_t hi);
std::optional<double> asNumber(const std::optional<pf::Json>& v);
std::optional<std::string> asString(const std::optional<pf::Json>& v);
// An object; an empty array (how some encoders write an empty object) reads as an empty object.
std::optional<pf::Json> asObject(const std::optional<pf::Json>& v);
// An array; an empty object reads as an empty array.
std::optional<pf::Json> asArray(const std::optional<pf::Json>& v);
}  // namespace savefile
