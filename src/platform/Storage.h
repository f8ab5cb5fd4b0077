#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pf {

using Json = nlohmann::json;

// The three folders the game may touch. Paths are absolute and end without a slash.
enum class Folder { Resource, Documents, Temporary };

class Storage {
public:
    // Sets the folders; created if missing (except the resource folder, which is read-only).
    void setFolders(std::string resourceDir, std::string documentsDir, std::string tempDir);
    // Where logs go (the desktop's state folder); created when something is written there.
    void setLogsFolder(std::string dir) { m_logs = std::move(dir); }
    const std::string& logsFolder() const { return m_logs; }

    const std::string& folder(Folder f) const;
    // folder + "/" + name.
    std::string path(const std::string& name, Folder f) const;

    // The whole file, or nothing when it cannot be opened.
    static std::optional<std::string> readFile(const std::string& path);
    // Writes the whole file in place; false on any failure.
    static bool writeFile(const std::string& path, const std::string& data);
    // Replaces the file so that a crash at any moment leaves either the old or the new
    // content: temp file in the same folder, fsync, rename over, fsync of the folder.
    static bool atomicReplace(const std::string& path, const std::string& data);
    static bool exists(const std::string& path);
    static bool removeFile(const std::string& path);
    static bool makeDirs(const std::string& path);
    // The folder of the running program (from /proc/self/exe); empty when it cannot be told.
    static std::string executableDir();
    // The first of `candidates` (relative ones taken from the program's folder) that holds
    // `marker`; the first candidate when none does, so a message can say where it looked.
    static std::string findBesideExecutable(const std::vector<std::string>& candidates, const std::string& marker);

    // Parsed JSON of a file, or nothing when it is missing or does not decode. Never throws.
    static std::optional<Json> readJson(const std::string& path);
    // Decoded text, or nothing; never throws.
    static std::optional<Json> parseJson(const std::string& text);

private:
    std::string m_dirs[3];
    std::string m_logs;
};

// Seconds since the epoch. Tests may pin it; only the main loop's clock reads the real one.
int64_t wallClockSeconds();
void setWallClockOverride(std::optional<int64_t> seconds);

}  // namespace pf
