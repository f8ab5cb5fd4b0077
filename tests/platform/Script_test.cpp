/*
 * Feeds a table of script lines to parseScriptLine and compares the parsed command field by field,
 * or the error message where no command is expected.
 */
#include "platform/Script.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* line;
    const char* name;  // nullptr: no command
    std::vector<double> numbers;
    const char* text;
    // True for a word the parser leaves to the game, such as autoplay. Its argument then shows up
    // in neither numbers nor text.
    bool forGame;
    const char* err;   // for no command: the message, "" for a blank line
};

}  // namespace

TEST(ScriptLine, ReadsEachCommandAndRefusesWhatDoesNotFit) {
    // A negative number is fine as a coordinate but not as milliseconds, and 1e999, too big for a
    // double, is refused too. A trailing \r is ignored, so lines from files with Windows line ends
    // parse.
    const Case cases[] = {
        {"  wait 250\r", "wait", {250}, "", false, ""},
        {"tap 10.5 -3", "tap", {10.5, -3}, "", false, ""},
        {"drag 1 2 3 4 0", "drag", {1, 2, 3, 4, 0}, "", false, ""},
        {"wheel 5 6 -2", "wheel", {5, 6, -2}, "", false, ""},
        {"key back", "key", {}, "back", false, ""},
        {"expect scene menu", "expect", {}, "menu", false, ""},
        {"dump -", "dump", {}, "-", false, ""},
        {"suspend", "suspend", {}, "", false, ""},
        {"autoplay 3", "autoplay", {}, "", true, ""},
        {"", nullptr, {}, "", false, ""},
        {"   # a comment", nullptr, {}, "", false, ""},
        // Blanks the word reader skips make a blank line, not a nameless command for the game.
        {"\v\f \t", nullptr, {}, "", false, ""},
        {"wait -1", nullptr, {}, "", false, "wait wants MS"},
        {"wait 1e999", nullptr, {}, "", false, "wait wants MS"},
        {"tap 1", nullptr, {}, "", false, "tap wants X Y"},
        {"tap 1 2 3", nullptr, {}, "", false, "tap wants X Y"},
        {"drag 1 2 3 4 -5", nullptr, {}, "", false, "drag wants X1 Y1 X2 Y2 MS"},
        {"key", nullptr, {}, "", false, "key wants a key name"},
        {"expect menu", nullptr, {}, "", false, "expect wants: scene NAME"},
        {"screenshot", nullptr, {}, "", false, "screenshot wants FILE"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a message from an earlier line cannot pass for this one's.
        std::string err;
        const auto got = pf::parseScriptLine(c.line, err);
        // Blank lines and faulty lines both give no command; only err tells them apart.
        if (!c.name) {
            EXPECT_FALSE(got) << c.line;
            EXPECT_EQ(err, c.err) << c.line;
            continue;
        }
        // Stops here on failure, because the checks below read through got.
        ASSERT_TRUE(got) << c.line << ": " << err;
        EXPECT_EQ(got->name, c.name);
        EXPECT_EQ(got->numbers, c.numbers) << c.line;
        EXPECT_EQ(got->text, c.text) << c.line;
        EXPECT_EQ(got->forGame, c.forGame) << c.line;
    }
}
