#include "platform/LibraryPages.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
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

std::vector<FileMapping> fileMappings() {
    std::vector<FileMapping> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        FileMapping m;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &m.from, &m.to, perms) == 3) {
            const size_t slash = line.find('/');
            if (slash != std::string::npos) m.path = line.substr(slash);
            m.writable = perms[1] == 'w';
            out.push_back(std::move(m));
        } else if (!out.empty() && line.rfind("Rss:", 0) == 0) {
            out.back().rssKb = std::atol(line.c_str() + 4);
        } else if (!out.empty() && line.rfind("Anonymous:", 0) == 0) {
            long kb = -1;
            if (std::sscanf(line.c_str() + 10, "%ld", &kb) == 1) out.back().anonymousKb = kb;
        }
    }
    return out;
}

void letCleanPagesGo(const std::set<std::string>& libraries) {
    if (libraries.empty()) return;
    for (const FileMapping& m : fileMappings()) {
        // A private copy of a page (relocated data made read-only afterwards) is the only copy
        // there is: such a mapping is never touched.
        if (m.writable || m.anonymousKb != 0 || !libraries.count(m.path)) continue;
        madvise(reinterpret_cast<void*>(m.from), m.to - m.from, MADV_DONTNEED);
    }
}

}  // namespace pf
