/*
 * Checks that atomicReplace swaps in whole contents whatever the old size, leaves no other file
 * behind, and returns false when the folder is missing.
 */
#include "platform/Storage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pf {
namespace {

TEST(StorageTest, AtomicReplaceWritesWholeFilesAndLeavesNoTemporaries) {
    const std::string dir = ::testing::TempDir() + "/atomic-" + std::to_string(::getpid());
    ASSERT_TRUE(Storage::makeDirs(dir));
    const std::string file = dir + "/save.json";
    ASSERT_TRUE(Storage::atomicReplace(file, "first"));
    EXPECT_EQ(Storage::readFile(file).value_or(""), "first");
    ASSERT_TRUE(Storage::atomicReplace(file, std::string(100000, 'x')));
    EXPECT_EQ(Storage::readFile(file).value_or("").size(), 100000u);
    // Much shorter than the 100000 bytes it replaces; any remainder of those would make the JSON
    // unreadable.
    ASSERT_TRUE(Storage::atomicReplace(file, "{\"a\":1}"));
    EXPECT_EQ(Storage::readJson(file).value_or(Json())["a"], 1);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++entries; }
    // Just save.json after three writes; a leftover temporary would be counted here.
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(Storage::atomicReplace(dir + "/missing-folder/x.json", "data"));
    EXPECT_FALSE(Storage::readJson(dir + "/nothing.json").has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pf
