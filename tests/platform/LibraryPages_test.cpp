#include "platform/LibraryPages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const pf::FileMapping* mappingAt(const std::vector<pf::FileMapping>& all, const void* at) {
    const auto a = reinterpret_cast<unsigned long>(at);
    for (const pf::FileMapping& m : all)
        if (m.from <= a && a < m.to) return &m;
    return nullptr;
}

}  // namespace

// Letting go of a library's pages must never drop the process's own copy of one (a library's
// relocated data, made read-only after the loader wrote it: the file does not have those bytes),
// and must let go of everything else a read-only mapping of the file holds.
TEST(LibraryPages, OnlyTheFilesOwnPagesGoNeverACopyAWriteMade) {
    const long page = sysconf(_SC_PAGESIZE);
    const fs::path file = fs::temp_directory_path() / ("gd_pages_" + std::to_string(getpid()) + ".so");
    {
        std::ofstream out(file, std::ios::binary);
        const std::string bytes(size_t(page) * 8, 'f');
        out << bytes;
    }
    const size_t size = size_t(page) * 8;
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // As the loader leaves relocated data: written through a private mapping, then read-only.
    auto* relocated = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    auto* code = static_cast<char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    close(fd);
    ASSERT_NE(relocated, MAP_FAILED);
    ASSERT_NE(code, MAP_FAILED);
    long sum = 0;
    for (size_t i = 0; i < size; i += size_t(page)) sum += relocated[i] + code[i];
    EXPECT_EQ(sum, 2 * 8 * 'f');
    std::memcpy(relocated + 3 * page, "relocated", 9);
    ASSERT_EQ(mprotect(relocated, size, PROT_READ), 0);
    {
        const auto before = pf::fileMappings();
        const pf::FileMapping* c = mappingAt(before, code);
        ASSERT_TRUE(c);
        EXPECT_GT(c->rssKb, 0);
    }

    pf::letCleanPagesGo({file.string()});

    EXPECT_EQ(std::memcmp(relocated + 3 * page, "relocated", 9), 0) << "the only copy of those bytes was dropped";
    EXPECT_EQ(relocated[0], 'f');
    const auto after = pf::fileMappings();
    const pf::FileMapping* c = mappingAt(after, code);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->rssKb, 0) << "the file's own pages stayed";
    EXPECT_EQ(code[5 * page], 'f') << "read back from the file";
    munmap(relocated, size);
    munmap(code, size);
    fs::remove(file);
}
