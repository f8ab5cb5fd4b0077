// The settings file beside the game (ids, keys, the data server's address), then what is
// derived from it: store links, the remote path and the hosts links may go to.
#include "core/consts.h"
#include "fuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Consts pristine = consts;
    consts = pristine;
    const std::string path = fuzz::writeInput("settings.json", data, size);
    consts.loadSettingsFile(path);
    for (bool android : {false, true})
        for (bool amazon : {false, true}) {
            consts.isAndroid = android;
            consts.isAmazon = amazon;
            consts.isApple = !android;
            // Derives the remote path for this store again; no variable of the shell counts.
            consts.applyEnvironment([](const char*) -> const char* { return nullptr; });
            (void)consts.FBGameURL();
            (void)consts.getGameId();
            (void)consts.settingsAddressHosts();
        }
    consts = pristine;
    return 0;
}
