#include "platform/LibraryPages.h"

#include <sys/mman.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace pf {

std::set<std::string> mappedLibraries() {
    std::set<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) paths.insert(line.substr(slash));
    }
    return paths;
}

void letCleanPagesGo(const std::set<std::string>& libraries) {
    if (libraries.empty()) return;
    struct Range {
        unsigned long from, to;
    };
    std::vector<Range> clean;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Range at{0, 0};
    bool candidate = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3) {
            const size_t slash = line.find('/');
            candidate = perms[1] != 'w' && slash != std::string::npos && libraries.count(line.substr(slash)) > 0;
            at = {from, to};
        } else if (candidate && line.rfind("Anonymous:", 0) == 0) {
            // A private copy of a page (relocated data made read-only afterwards) is the only
            // copy there is: such a mapping is never touched.
            unsigned long kb = 1;
            if (std::sscanf(line.c_str() + 10, "%lu", &kb) == 1 && kb == 0) clean.push_back(at);
            candidate = false;
        }
    }
    for (const Range& r : clean) madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED);
}

}  // namespace pf
