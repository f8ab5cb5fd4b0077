#pragma once
// A headless runtime on a resource folder of its own: silent WAV data under the game's sound
// names (so the headless mixer keeps real durations), the TrueType font and a small asset
// table of pictures that need no files (sheets of the registered size without a texture).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"

namespace testenv {

inline void writeWav(const std::string& path, double ms) {
    const uint32_t rate = 8000;
    const uint32_t samples = uint32_t(rate * ms / 1000);
    const uint32_t dataBytes = samples * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    std::vector<char> zeros(dataBytes, 0);
    f.write(zeros.data(), std::streamsize(zeros.size()));
}

constexpr double kTrackMs = 2000;
constexpr double kEffectMs = 400;

inline std::vector<AssetRow> assetRows() {
    auto row = [](const char* id, float w, float h, int frames = 1) {
        return AssetRow{id, std::string("res/images/") + id + ".png", w, h, frames, w * frames, h};
    };
    return {
        row("buttonTemplate", 256, 80),  row("buttonTemplateOver", 256, 80), row("rectButton2", 128, 128),
        row("roundButton", 128, 128),    row("rectButtonOver2", 128, 128),   row("roundButtonOver", 128, 128),
        row("buttonTemplate2", 400, 80), row("buttonTemplateOver2", 400, 80), row("checkbox", 64, 64),
        row("vsign", 64, 64),            row("popup", 512, 384),             row("popup2", 512, 128),
        row("bg", 1024, 742),            row("cart", 64, 64),                row("moreheart", 96, 96),
        row("intro_logo", 400, 300),     row("back", 96, 96),
    };
}

class Env {
public:
    explicit Env(float windowH = 742, const std::string& device = "desktop") {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("gd_uitest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir / "res");
        std::filesystem::create_directories(dir / "docs");
        const char* font = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
        std::error_code ec;
        std::filesystem::copy_file(font, dir / "res" / "Lemon.ttf", ec);
        for (const char* t : {"AtRest", "LongRoadAheadB", "Cattails", "SimpleTitle"})
            writeWav((dir / "res" / (std::string(t) + ".mp3")).string(), kTrackMs);
        for (const char* e : {"invalid.mp3", "select2.mp3", "pop.mp3", "popup.mp3", "draw.mp3", "removeSeq.mp3",
                              "count.mp3", "taint.wav", "match1.mp3", "match2.mp3", "match3.mp3", "match4.mp3",
                              "match5.mp3", "match6.mp3", "match7.mp3", "success1.mp3", "fail1.mp3"})
            writeWav((dir / "res" / e).string(), kEffectMs);

        pf::RuntimeDef def;
        def.headless = true;
        def.windowW = 1024;
        def.windowH = int(windowH);
        def.resourceDir = (dir / "res").string();
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        pf::DeviceProfile::byName(device, def.device);
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);

        AppState = AppStateRecord();
        AppState.screenW = rt->metrics().screenW;
        AppState.screenH = rt->metrics().screenH;
        AppState.sceneX = rt->metrics().sceneX;
        AppState.sceneY = rt->metrics().sceneY;
        AppState.maxContentX = pf::kContentWidth - rt->metrics().sceneX;
        AppState.maxContentY = pf::kContentHeight - rt->metrics().sceneY;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.setTable(assetRows());
        music.reset();
        music.init();
    }
    ~Env() {
        music.reset();
        AppState = AppStateRecord();
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Channels now sounding the given file name.
    int playing(const std::string& file) const {
        int n = 0;
        for (int ch = 1; ch <= audio->channelCount(); ++ch) {
            auto s = audio->soundOn(ch);
            if (s && audio->isBusy(ch) && std::filesystem::path(s->path).filename() == file) ++n;
        }
        return n;
    }

    void tap(float x, float y) {
        rt->injectTouch(pf::TouchPhase::Began, x, y);
        rt->injectTouch(pf::TouchPhase::Ended, x, y);
    }

    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
};

}  // namespace testenv
