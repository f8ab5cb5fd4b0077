#pragma once
// A headless runtime for the play widgets: a private resource folder with silent sounds under
// the effect names the widgets play, the bitmap fonts of the build when they exist, the game's
// asset table (no image files needed), a fresh progress record with saving into a temporary
// folder, and a scene to own tracking lists.
#include <gtest/gtest.h>

#include <filesystem>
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
#include "support/freshSave.h"
#include "support/gameAssets.h"
#include "support/headlessWorld.h"
#include "support/silentSound.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"

namespace widgetenv {

constexpr double kEffectMs = 100;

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

class Env : public support::HeadlessWorld {
public:
    // realAssets: the build's resource folder with its pictures and a software renderer, for
    // screenshots; otherwise the private folder above and pictures without files.
    explicit Env(bool realAssets = false) {
        open("gd_widgets_");
        support::writeSilentSounds(
            dir / "res", {"timer.mp3", "count.mp3", "barRise.mp3", "draw.mp3", "backDraw.mp3", "buttonSelect.mp3"},
            kEffectMs);
        pf::RuntimeDef def = runtimeDef();
#ifdef GD_TEST_RESOURCE_DIR
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(GD_TEST_RESOURCE_DIR, ec))
            if (entry.path().filename().string().rfind("SmokyGlass_", 0) == 0)
                std::filesystem::copy_file(entry.path(), dir / "res" / entry.path().filename(), ec);
        if (realAssets) {
            def.resourceDir = GD_TEST_RESOURCE_DIR;
            def.softwareRenderer = true;
        }
#endif
        start(def);
        if (!realAssets || !assetLoader.loadTable(rt->resourcePath("assets.json"))) support::useGameAssetTable();
        fontsRegistered = registerBitmapFonts();
        music.reset();
        music.init();

        support::freshSave(saveFile());
        DBManager.loadGame();  // no file yet: an empty image, so that saves write one
        // Loading fills the records from that image; the widgets start from blank ones.
        character = ProgressRecord{};
        user = AccountRecord{};

        rt->scenes().registerScene("probe", [] { return std::make_unique<ProbeScene>(); });
        rt->scenes().registerScene("plain", [] { return std::make_unique<PlainScene>(); });
        enter("probe");
    }
    ~Env() {
        AppState.hud.reset();
        rt->scenes().removeAll();
    }

    // Enters a scene as the game's scenes do: it becomes AppState.currentScene.
    GameScene* enter(const std::string& name) {
        go(name);
        auto* s = dynamic_cast<GameScene*>(rt->scenes().currentScene());
        AppState.currentScene.set(s);
        return s;
    }
    ProbeScene* probe() const { return dynamic_cast<ProbeScene*>(rt->scenes().getScene("probe")); }

    // Channels now sounding the effect of this id.
    int playing(const std::string& id) const {
        return channelsWhere(
            [&](int ch, const std::filesystem::path& f) { return audio->isPlaying(ch) && f.stem() == id; });
    }

    bool fontsRegistered = false;
};

}  // namespace widgetenv
