#include "app/game.h"
#include "platform/App.h"

#ifndef GD_DEFAULT_RESOURCE_DIR
#define GD_DEFAULT_RESOURCE_DIR "resources"
#endif

int main(int argc, char** argv) {
    pf::AppHooks hooks;
    hooks.defaultResourceDir = GD_DEFAULT_RESOURCE_DIR;
    hooks.start = [](pf::Runtime& rt) {
        game::useRemoteData();
        game::start(rt);
    };
    hooks.dump = game::dump;
    return pf::runApp(argc, argv, hooks);
}
