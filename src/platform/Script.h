#pragma once
// Lines of an automation script as read, apart from running them: the command-line runner and
// the fuzzing of the reader share one definition of what a line means.
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct ScriptCommand {
    // "wait", "waitweb", "tap", "drag", "wheel", "move", "key", "suspend", "resume", "quit",
    // "expect", "screenshot", "dump"; for a line the engine does not know, its first word.
    std::string name;
    // The numbers of wait (MS), waitweb (MS), tap (X Y), drag (X1 Y1 X2 Y2 MS), wheel
    // (X Y NOTCHES), move (X Y), all finite; times are never below 0.
    std::vector<double> numbers;
    // The key name, the scene name of expect, the file of screenshot and dump.
    std::string text;
    // Not an engine command: the whole line goes to the game (AppHooks::command).
    bool forGame = false;
};

// The line without blanks at either end.
std::string trimScriptLine(const std::string& line);
// The command of a script line; nothing for a blank line or a comment ('#'), and nothing with
// `err` set for a line the engine knows by name but whose arguments do not fit.
std::optional<ScriptCommand> parseScriptLine(const std::string& line, std::string& err);

}  // namespace pf
