#pragma once
// Game tests run against a headless runtime in a private temporary folder, with the screen
// published as the game's start publishes it. A fixture opens the folder, fills res/ when it
// needs files of its own, adjusts runtimeDef() and starts.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "support/tempFolder.h"

namespace support {

class HeadlessWorld {
public:
    ~HeadlessWorld() { close(); }

    // A fresh folder named after `prefix`, with res/ and docs/ in it.
    void open(const std::string& prefix) {
        m_folder.emplace(prefix);
        dir = m_folder->path();
        std::filesystem::create_directories(dir / "res");
        std::filesystem::create_directories(dir / "docs");
    }

    // Headless, on the folder's res/, docs/ and tmp/.
    pf::RuntimeDef runtimeDef() const {
        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = (dir / "res").string();
        def.documentsDir = (dir / "docs").string();
        def.tempDir = (dir / "tmp").string();
        return def;
    }

    // The runtime and its sound; AppState starts as start-up starts it, on the runtime's
    // screen, which consts also takes.
    void start(const pf::RuntimeDef& def) {
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        resetAppState(*rt);
        consts.setScreenSize(AppState.screenW, AppState.screenH);
    }

    // Sound first: it holds on to the runtime.
    void close() {
        audio.reset();
        rt.reset();
        m_folder.reset();
        dir.clear();
    }

    // Where the game keeps its save file.
    std::string saveFile() const { return (dir / "docs" / "glimmerdewDB.json").string(); }

    void go(const std::string& name, pf::SceneParams params = {}) {
        pf::GotoOptions o;
        o.params = std::move(params);
        rt->scenes().gotoScene(name, o);
    }

    // A touch down and up at one point, in content coordinates.
    void tap(float x, float y) {
        rt->injectTouch(pf::TouchPhase::Began, x, y);
        rt->injectTouch(pf::TouchPhase::Ended, x, y);
    }

    // A key pressed and let go, through the runtime's key listeners as a keyboard's would be.
    void pressKey(const std::string& name, bool shift = false) {
        for (pf::KeyPhase phase : {pf::KeyPhase::Down, pf::KeyPhase::Up}) {
            pf::KeyEvent e;
            e.keyName = name;
            e.phase = phase;
            e.shift = shift;
            rt->injectKey(e);
        }
    }

    // Channels holding a sound for which match(channel, sound's file) holds.
    int channelsWhere(const std::function<bool(int, const std::filesystem::path&)>& match) const {
        int n = 0;
        for (int ch = 1; ch <= audio->channelCount(); ++ch) {
            auto s = audio->soundOn(ch);
            if (s && match(ch, s->path)) ++n;
        }
        return n;
    }

    std::filesystem::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;

private:
    std::optional<TempFolder> m_folder;
};

}  // namespace support
