/*
 * Writes events through JsonLinesAnalytics into a temporary folder and parses the file back to
 * check them. Events count only after init, and a log that reaches its size limit is moved to a
 * second file. The wall clock is overridden for each test, so timestamps are exact.
 */
#include "platform/Analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Storage.h"

namespace fs = std::filesystem;

namespace {

// Parses line by line, so a record broken over two lines would not come back whole. A file that
// cannot be opened gives an empty list.
std::vector<pf::Json> lines(const fs::path& p) {
    std::vector<pf::Json> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(pf::Json::parse(l));
    return out;
}

struct AnalyticsFile : ::testing::Test {
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gd-analytics-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        pf::setWallClockOverride(1700000000);
    }
    void TearDown() override {
        // The override is global, so it is lifted here to keep the fixed time out of later tests.
        pf::setWallClockOverride(std::nullopt);
        fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace

TEST_F(AnalyticsFile, EventsAreJsonLinesWithTheirParameters) {
    pf::JsonLinesAnalytics a((dir / "logs/analytics.jsonl").string());
    a.logEvent("Too Early");  // before the session starts: dropped
    a.init("GD5HB1VC8YJ2QE6SKF9D");
    a.logEvent("Session Start");
    // The quote and the line break in "odd" must be escaped, or the event would no longer fit on
    // one line.
    a.logEvent("Purchase Success", {{"id", "com.radededidodoze.glimmerdew.coin1"}, {"odd", "a\"b\nc"}});
    const auto got = lines(dir / "logs/analytics.jsonl");
    // One record from init and the two events after it; "Too Early" is not among them.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]["event"], "Session Start");
    EXPECT_EQ(got[1]["time"], 1700000000);
    EXPECT_FALSE(got[1].contains("params"));
    EXPECT_EQ(got[2]["params"]["id"], "com.radededidodoze.glimmerdew.coin1");
    EXPECT_EQ(got[2]["params"]["odd"], "a\"b\nc");
    std::ifstream in(dir / "logs/analytics.jsonl");
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all.find("GD5HB1VC8YJ2QE6SKF9D"), std::string::npos) << "the key is not logged";
}

TEST_F(AnalyticsFile, AFullLogMovesAside) {
    pf::JsonLinesAnalytics a((dir / "a.jsonl").string(), 400);
    a.init("KEY");
    for (int i = 0; i < 20; ++i) a.logEvent("Event " + std::to_string(i));
    // Twenty events do not fit in 400 bytes, so older ones move to a.jsonl.1 while the newest
    // stays in the live file.
    EXPECT_LE(fs::file_size(dir / "a.jsonl"), 400u);
    EXPECT_TRUE(fs::exists(dir / "a.jsonl.1"));
    EXPECT_EQ(lines(dir / "a.jsonl").back()["event"], "Event 19");
}
