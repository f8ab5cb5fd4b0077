/*
 * Checks the lookup of settings by dotted path: a non-empty environment variable comes first, then
 * the JSON file, then the caller's fallback. Each test writes its own small file to the temporary
 * folder, named with the process id so that parallel runs do not collide.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

TEST(Settings, ValuesComeFromTheFileAndTheEnvironmentWins) {
    const auto path = std::filesystem::temp_directory_path() / ("gd-settings-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"fbAppId": "418263907351846", "flurryIds": {"ipad": "GD3T"}, "port": 8080,
                              "debug": false, "list": [1], "empty": ""})";
    pf::Settings s = pf::Settings::load(path.string());
    // Everything was read by load(), so the lookups below no longer need the file.
    std::filesystem::remove(path);
    std::map<std::string, std::string> env{{"GD_IPAD", "FROMENV"}, {"GD_BLANK", ""}};
    // Replaces the real environment. It holds env by reference and returns pointers into its
    // strings, so env must stay alive and unchanged during the lookups.
    s.setEnvironment([&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.get("fbAppId"), "418263907351846");
    EXPECT_EQ(s.get("flurryIds.ipad"), "GD3T");
    EXPECT_EQ(s.get("flurryIds.ipad", "GD_IPAD"), "FROMENV");
    EXPECT_EQ(s.get("flurryIds.ipad", "GD_BLANK"), "GD3T");  // an empty variable does not erase a value
    // Numbers and booleans come back as text, while a list, an object or a path leading through a
    // plain string gives nothing.
    EXPECT_EQ(s.get("port"), "8080");
    EXPECT_EQ(s.get("debug"), "false");
    EXPECT_EQ(s.get("empty"), "");
    EXPECT_EQ(s.get("list"), std::nullopt);
    EXPECT_EQ(s.get("flurryIds"), std::nullopt);
    EXPECT_EQ(s.get("fbAppId.x"), std::nullopt);
    EXPECT_EQ(s.get("missing.key"), std::nullopt);
    EXPECT_EQ(s.get("missing", "GD_IPAD"), "FROMENV");
    EXPECT_EQ(s.get("missing", "", "fallback"), "fallback");
}

TEST(Settings, AMissingOrBrokenFileGivesAnEmptySet) {
    EXPECT_EQ(pf::Settings::load("/nonexistent/settings.json").get("a"), std::nullopt);
    const auto path = std::filesystem::temp_directory_path() / ("gd-settings-bad-" + std::to_string(::getpid()));
    // The last two are valid JSON, but without an object at the top they count as broken too.
    for (const char* text : {"{not json", "[1,2]", "\"text\""}) {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before load() opens it.
        std::ofstream(path) << text;
        EXPECT_TRUE(pf::Settings::load(path.string()).root().empty()) << text;
    }
    std::filesystem::remove(path);
}
