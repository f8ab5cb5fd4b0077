#pragma once
#include <set>
#include <string>
#include <vector>

namespace pf {

// The paths of the shared libraries mapped in the process now.
std::set<std::string> mappedLibraries();

// One mapping of the process, as /proc/self/smaps tells it.
struct FileMapping {
    unsigned long from = 0, to = 0;
    std::string path;  // "" for memory that is no file's
    bool writable = false;
    long rssKb = 0;
    long anonymousKb = -1;  // pages a write has copied; -1 when not told, which counts as some
};
std::vector<FileMapping> fileMappings();

// Lets go of the resident pages of these libraries that hold their files' own bytes (mappings
// without write permission that no write has copied): the library loses nothing, and what it
// runs or reads later comes back from the page cache. For libraries that came in with a feature
// and whose loading (relocations, constructors) touched far more of them than the game uses.
void letCleanPagesGo(const std::set<std::string>& libraries);

}  // namespace pf
