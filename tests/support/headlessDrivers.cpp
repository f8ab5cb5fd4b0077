// Every test binary draws and plays on SDL's invisible drivers whoever starts it (ctest, a shell,
// a debugger), unless the caller chose others: the sound tests then have a device on any machine,
// with or without a sound card, and nothing opens a window on the developer's desktop.
#include <cstdlib>

namespace {

const bool g_headlessDrivers = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
