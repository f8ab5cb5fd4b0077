#include "app/game.h"
#include "platform/App.h"

#include "platform/Storage.h"

// Where the resources sit from the binary's own folder: beside it in the build tree, under the
// data folder once installed. Relative, so an install prefix or a moved tree works as built.
#ifndef GD_INSTALLED_RESOURCE_DIR
#define GD_INSTALLED_RESOURCE_DIR "../share/glimmerdew"
#endif

// Read by the leak checker of a sanitizer build only. The D-Bus library that SDL opens for a
// real window keeps one buffer to the end of the process; it is not the game's to free, and
// reported it would fail every windowed run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    pf::AppHooks hooks;
    hooks.defaultResourceDir =
        pf::Storage::findBesideExecutable({"resources", GD_INSTALLED_RESOURCE_DIR}, "settings.json");
    hooks.start = [](pf::Runtime& rt) {
        game::useRemoteData();
        game::start(rt);
    };
    hooks.dump = game::dump;
    hooks.requiredResources = {"assets.json", "res/levels/L1.json"};
    // The splash's logo (asset intro_logo): its decoding overlaps the window's opening.
    hooks.firstFramePictures = {"res/images/intro_logo.png"};
    return pf::runApp(argc, argv, hooks);
}
