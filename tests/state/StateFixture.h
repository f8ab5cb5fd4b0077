#pragma once
// A clean save-file world per test: a private temporary folder for the file, fresh records,
// and a pinned wall clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Storage.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "support/freshSave.h"
#include "support/tempFolder.h"

class StateTest : public ::testing::Test {
protected:
    static constexpr int64_t kNow = 1700000000;

    // Folder for the test's save file; tests that save thousands of times pick a memory-backed
    // one, where fsync costs nothing.
    virtual std::filesystem::path baseFolder() const { return std::filesystem::temp_directory_path(); }

    void SetUp() override {
        m_folder.emplace("gd-state-", baseFolder());
        ASSERT_FALSE(m_folder->path().empty());
        m_dir = m_folder->path().string();
        support::freshSave(path());
        pf::setWallClockOverride(kNow);
    }

    void TearDown() override {
        pf::setWallClockOverride(std::nullopt);
        support::clearRecords();
        m_folder.reset();
    }

    std::string path() const { return m_dir + "/glimmerdewDB.json"; }
    void writeFile(const std::string& text) { ASSERT_TRUE(pf::Storage::writeFile(path(), text)); }
    pf::Json readBack() const {
        auto j = pf::Storage::readJson(path());
        return j ? *j : pf::Json();
    }
    // Forgets the in-memory state and loads the file again, as a new launch would.
    void relaunch() {
        support::clearRecords();
        DBManager.loadGame();
    }

    std::string m_dir;

private:
    std::optional<support::TempFolder> m_folder;
};
