#pragma once
#include <set>
#include <string>

namespace pf {

// The paths of the shared libraries mapped in the process now.
std::set<std::string> mappedLibraries();

// Lets go of the resident pages of these libraries that hold their files' own bytes (mappings
// without write permission that no write has copied): the library loses nothing, and what it
// runs or reads later comes back from the page cache. For libraries that came in with a feature
// and whose loading (relocations, constructors) touched far more of them than the game uses.
void letCleanPagesGo(const std::set<std::string>& libraries);

}  // namespace pf
