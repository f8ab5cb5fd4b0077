#pragma once
// A headless runtime for the play widgets: a private resource folder with silent sounds under
// the effect names the widgets play, the bitmap fonts of the build when they exist, an asset
// table with the widget pictures at their registered sizes (no image files needed), a fresh
// progress record with saving into a temporary folder, and a scene to own tracking lists.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"

namespace widgetenv {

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

constexpr double kEffectMs = 100;

inline std::vector<AssetRow> assetRows() {
    auto row = [](const char* id, float w, float h) {
        return AssetRow{id, std::string("res/images/") + id + ".png", w, h, 1, w, h};
    };
    return {
        row("scoreBar", 512, 64),       row("scoreBarBG", 512, 64),      row("scoreBarGreen", 500, 60),
        row("scoreBarYellow", 500, 60), row("scoreBarRed", 500, 60),     row("scoreBar2", 256, 64),
        row("scoreBar2BG", 256, 64),    row("scoreBar2Green", 246, 56),  row("scoreBar2Yellow", 246, 56),
        row("scoreBar2Red", 246, 56),   row("coin", 48, 48),             row("back", 96, 96),
        row("popup2", 512, 154),        row("popup3", 256, 256),         row("popup4", 512, 100),
        row("heart", 128, 128),         row("heartbroken", 128, 128),    row("bg", 1024, 742),
    };
}

// A page or game scene with the hooks the widgets call, counting the calls.
class ProbeScene : public GameScene {
public:
    int timerEnds = 0, scoreCompletes = 0, backClicks = 0;
    bool hasTimerEnd() const override { return true; }
    void timerEnd() override { ++timerEnds; }
    bool hasUpdateScoreComplete() const override { return true; }
    void OnUpdateScoreComplete() override { ++scoreCompletes; }
};

// A scene without hooks, to leave a page for.
class PlainScene : public GameScene {};

class Env {
public:
    // realAssets: the build's resource folder with its pictures and a software renderer, for
    // screenshots; otherwise the private folder above and pictures without files.
    explicit Env(bool realAssets = false) {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("gd_widgets_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir / "res");
        std::filesystem::create_directories(dir / "docs");
        for (const char* e : {"timer", "count", "barRise", "draw", "backDraw", "buttonSelect"})
            writeWav((dir / "res" / (std::string(e) + ".mp3")).string(), kEffectMs);
#ifdef GD_TEST_RESOURCE_DIR
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(GD_TEST_RESOURCE_DIR, ec))
            if (entry.path().filename().string().rfind("SmokyGlass_", 0) == 0)
                std::filesystem::copy_file(entry.path(), dir / "res" / entry.path().filename(), ec);
#endif
        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = (dir / "res").string();
#ifdef GD_TEST_RESOURCE_DIR
        if (realAssets) {
            def.resourceDir = GD_TEST_RESOURCE_DIR;
            def.softwareRenderer = true;
        }
#endif
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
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
        if (!realAssets || !assetLoader.loadTable(rt->resourcePath("assets.json"))) assetLoader.setTable(assetRows());
        fontsRegistered = registerBitmapFonts();
        music.reset();
        music.init();

        DBManager.detach();
        DBManager.settings() = SavedSettings{};
        DBManager.setFilePath((dir / "docs" / "glimmerdewDB.json").string());
        DBManager.loadGame();  // no file yet: an empty image, so that saves write one
        character = ProgressRecord{};
        user = AccountRecord{};

        rt->scenes().registerScene("probe", [] { return std::make_unique<ProbeScene>(); });
        rt->scenes().registerScene("plain", [] { return std::make_unique<PlainScene>(); });
        enter("probe");
    }
    ~Env() {
        AppState.hud.reset();
        music.reset();
        AppState = AppStateRecord();
        rt->scenes().removeAll();
        DBManager.settings() = SavedSettings{};
        character = ProgressRecord{};
        user = AccountRecord{};
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Enters a scene as the game's scenes do: it becomes AppState.currentScene.
    GameScene* enter(const std::string& name) {
        rt->scenes().gotoScene(name);
        auto* s = dynamic_cast<GameScene*>(rt->scenes().currentScene());
        AppState.currentScene.set(s);
        return s;
    }
    ProbeScene* probe() const { return dynamic_cast<ProbeScene*>(rt->scenes().getScene("probe")); }

    // Channels now sounding the effect of this id.
    int playing(const std::string& id) const {
        int n = 0;
        for (int ch = 1; ch <= audio->channelCount(); ++ch) {
            auto s = audio->soundOn(ch);
            if (s && audio->isPlaying(ch) && std::filesystem::path(s->path).stem() == id) ++n;
        }
        return n;
    }

    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    bool fontsRegistered = false;
};

}  // namespace widgetenv
