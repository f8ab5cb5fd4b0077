#include "platform/LibraryPages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

namespace {

// A mapping's first line in maps or smaps: its addresses, permissions and file; false for any
// other line.
bool readMappingLine(const std::string& line, FileMapping& m) {
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &m.from, &m.to, perms) != 3) return false;
    const size_t slash = line.find('/');
    if (slash != std::string::npos) m.path = line.substr(slash);
    m.writable = perms[1] == 'w';
    return true;
}

}  // namespace

std::vector<FileMapping> fileMappings() {
    std::vector<FileMapping> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        if (FileMapping m; readMappingLine(line, m)) {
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

namespace {

// The files' mappings from /proc/self/maps, without counts, which the kernel tells at once (smaps
// walks every page of every mapping for its counts, some 5 ms in the game).
std::vector<FileMapping> mappings() {
    std::vector<FileMapping> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (FileMapping m; readMappingLine(line, m) && !m.path.empty()) out.push_back(std::move(m));
    return out;
}

enum class Pages { fileOnly, ownCopies, unknown };

// From /proc/self/pagemap, one word a page: bit 63 resident, 62 swapped, 61 a page of the file
// (or shared). A resident page that is not the file's, or a swapped one, is the process's own copy.
Pages pagesOf(int pagemap, unsigned long from, unsigned long to) {
    const auto page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    if (page == 0 || from % page != 0 || to % page != 0) return Pages::unknown;
    constexpr uint64_t kResident = 1ull << 63, kSwapped = 1ull << 62, kFilePage = 1ull << 61;
    std::vector<uint64_t> words(512);
    for (unsigned long at = from; at < to;) {
        const size_t n = std::min<size_t>(words.size(), (to - at) / page);
        const auto bytes = static_cast<ssize_t>(n * sizeof(uint64_t));
        if (pread(pagemap, words.data(), size_t(bytes), off_t(at / page * sizeof(uint64_t))) != bytes)
            return Pages::unknown;
        for (size_t i = 0; i < n; ++i)
            if ((words[i] & kSwapped) || ((words[i] & kResident) && !(words[i] & kFilePage))) return Pages::ownCopies;
        at += n * page;
    }
    return Pages::fileOnly;
}

}  // namespace

void letCleanPagesGo(const std::set<std::string>& libraries) {
    if (libraries.empty()) return;
    // A private copy of a page (relocated data made read-only afterwards) is the only copy there
    // is: a mapping holding one is never touched.
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
        for (const FileMapping& m : fileMappings())
            if (!m.writable && m.anonymousKb == 0 && libraries.count(m.path))
                madvise(reinterpret_cast<void*>(m.from), m.to - m.from, MADV_DONTNEED);
        return;
    }
    for (const FileMapping& m : mappings())
        if (!m.writable && libraries.count(m.path) && pagesOf(pagemap, m.from, m.to) == Pages::fileOnly)
            madvise(reinterpret_cast<void*>(m.from), m.to - m.from, MADV_DONTNEED);
    close(pagemap);
}

}  // namespace pf
