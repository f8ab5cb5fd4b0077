#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Runtime.h"

namespace pf {

// What the game plugs into the platform's entry point.
struct AppHooks {
    std::string name = "glimmerdew";
    std::string version = "1.0.2";
    std::string defaultResourceDir;
    // Builds the game on a ready runtime (registers scenes, starts the first one).
    std::function<void(Runtime&)> start;
    // The game's part of an automation dump (merged into the platform's, which holds "scene").
    std::function<Json()> dump;
    // Extra script commands the game understands (e.g. "autoplay"); returns false when unknown.
    std::function<bool(const std::string& line, std::string& answer)> command;
    // Text appended to --help.
    std::string extraHelp;
    // Files of the resource folder without which the game cannot run; a run without them
    // says what is missing and where it looked, and fails.
    std::vector<std::string> requiredResources;
    // Picture files of the resource folder that the first frame in a window draws (the splash),
    // read while the window opens.
    std::vector<std::string> firstFramePictures;
};

// Parses the command line (--help, --version, --window WxH, --fullscreen, --device NAME,
// --data-dir DIR, --res-dir DIR, --renderer MODE, --seed N, --debug, --headless, --script FILE|-), creates the
// runtime and runs the game in a window or headless under the script. Returns the exit status.
int runApp(int argc, char** argv, const AppHooks& hooks);

}  // namespace pf
