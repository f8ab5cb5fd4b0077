#pragma once
// A headless runtime on a resource folder of its own: silent WAV data under the game's sound
// names (so the headless mixer keeps real durations), the TrueType font and the game's asset
// table, whose pictures need no files here (sheets of the registered size without a texture).
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "support/gameAssets.h"
#include "support/headlessWorld.h"
#include "support/silentSound.h"

namespace testenv {

constexpr double kTrackMs = 2000;
constexpr double kEffectMs = 400;

class Env : public support::HeadlessWorld {
public:
    explicit Env(float windowH = 742, const std::string& device = "desktop") {
        open("gd_uitest_");
        const char* font = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
        std::error_code ec;
        std::filesystem::copy_file(font, dir / "res" / "Lemon.ttf", ec);
        support::writeSilentSounds(dir / "res", {"AtRest.mp3", "LongRoadAheadB.mp3", "Cattails.mp3", "SimpleTitle.mp3"},
                                   kTrackMs);
        support::writeSilentSounds(dir / "res",
                                   {"invalid.mp3", "select2.mp3", "pop.mp3", "popup.mp3", "draw.mp3", "removeSeq.mp3",
                                    "count.mp3", "taint.wav", "match1.mp3", "match2.mp3", "match3.mp3", "match4.mp3",
                                    "match5.mp3", "match6.mp3", "match7.mp3", "success1.mp3", "fail1.mp3"},
                                   kEffectMs);

        pf::RuntimeDef def = runtimeDef();
        def.windowW = 1024;
        def.windowH = int(windowH);
        pf::DeviceProfile::byName(device, def.device);
        start(def);
        support::useGameAssetTable();
        music.reset();
        music.init();
    }
    // Channels now sounding the given file name.
    int playing(const std::string& file) const {
        return channelsWhere(
            [&](int ch, const std::filesystem::path& f) { return audio->isBusy(ch) && f.filename() == file; });
    }
};

}  // namespace testenv
