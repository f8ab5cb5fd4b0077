/*
 * Turns one line of an automation script into a ScriptCommand without running it. parseScriptLine
 * trims the line and takes its first word, tries the table of commands with purely numeric
 * arguments, then those that take a word, and marks anything else as meant for the game.
 */
#include "platform/Script.h"

#include <cmath>
#include <sstream>

namespace pf {

namespace {

// What the stream reading the words counts as blank, so a line of blanks alone is blank.
constexpr const char* kBlanks = " \t\r\n\v\f";

// Exactly `n` finite numbers and nothing after them.
bool readNumbers(std::istringstream& in, int n, std::vector<double>& out) {
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (!(in >> v) || !std::isfinite(v)) return false;
        out.push_back(v);
    }
    // Any further word spoils the line: "tap 10 20 30" is refused because of the 30.
    std::string extra;
    return !(in >> extra);
}

struct NumberCommand {
    const char* name;
    int count;
    // The last number is a duration and may not be negative: "wait -1" is refused, while "wheel 5
    // 5 -1" is accepted.
    bool lastIsTime;
    const char* usage;
};

constexpr NumberCommand kNumberCommands[] = {
    {"wait", 1, true, "wait wants MS"},
    {"waitweb", 1, true, "waitweb wants MS"},
    {"tap", 2, false, "tap wants X Y"},
    {"drag", 5, true, "drag wants X1 Y1 X2 Y2 MS"},
    {"wheel", 3, false, "wheel wants X Y NOTCHES"},
    {"move", 2, false, "move wants X Y"},
};

}  // namespace

std::string trimScriptLine(const std::string& s) {
    const size_t a = s.find_first_not_of(kBlanks);
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(kBlanks);
    // For "  a b " the ends are 2 and 4, so three characters are kept, inner blank included.
    return s.substr(a, b - a + 1);
}

std::optional<ScriptCommand> parseScriptLine(const std::string& raw, std::string& err) {
    const std::string line = trimScriptLine(raw);
    if (line.empty() || line[0] == '#') return std::nullopt;
    std::istringstream in(line);
    ScriptCommand c;
    in >> c.name;
    // Failure returns the same empty result as a blank line, and only `err` tells them apart. It
    // is not cleared here, so callers must pass it in empty.
    auto fail = [&err](const char* why) -> std::optional<ScriptCommand> {
        err = why;
        return std::nullopt;
    };
    for (const NumberCommand& n : kNumberCommands) {
        if (c.name != n.name) continue;
        if (!readNumbers(in, n.count, c.numbers) || (n.lastIsTime && c.numbers.back() < 0)) return fail(n.usage);
        return c;
    }
    if (c.name == "key") {
        if (!(in >> c.text)) return fail("key wants a key name");
    } else if (c.name == "expect") {
        // "expect scene NAME": the run fails unless NAME is the current scene.
        std::string what;
        if (!(in >> what >> c.text) || what != "scene") return fail("expect wants: scene NAME");
    } else if (c.name == "screenshot") {
        if (!(in >> c.text)) return fail("screenshot wants FILE");
    } else if (c.name == "dump") {
        if (!(in >> c.text)) return fail("dump wants FILE or -");
    } else if (c.name != "suspend" && c.name != "resume" && c.name != "quit") {
        c.forGame = true;
    }
    return c;
}

}  // namespace pf
