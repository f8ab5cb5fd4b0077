#include "app/game.h"
#include "platform/App.h"

#include "platform/Storage.h"

// Where the resources sit from the binary's own folder: beside it in the build tree, under the
// data folder once installed. Relative, so an install prefix or a moved tree works as built.
#ifndef GD_INSTALLED_RESOURCE_DIR
#define GD_INSTALLED_RESOURCE_DIR "../share/glimmerdew"
#endif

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
    return pf::runApp(argc, argv, hooks);
}
