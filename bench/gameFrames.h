#pragma once
// What the game-scene benchmarks share: a headless game drawn by the software renderer, with its
// sound, asset table, fonts, music and save file in a private temporary folder, and one 60 Hz
// frame timed as update and drawing apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
#include "ui/sceneFlow.h"

namespace bench {

struct HeadlessGame {
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    std::filesystem::path docs;

    // `folder`: the temporary folder's name, one per benchmark so that two can run at once.
    explicit HeadlessGame(const std::string& folder) {
        docs = std::filesystem::temp_directory_path() / folder;
        std::filesystem::create_directories(docs);
        pf::RuntimeDef def;
        def.headless = true;
        def.softwareRenderer = true;
        def.resourceDir = GD_RESOURCE_DIR;
        def.documentsDir = docs.string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        AppState = AppStateRecord();
        AppState.isFirstTime = false;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        registerBitmapFonts();
        music.reset();
        music.init();
        DBManager.detach();
        DBManager.setFilePath((docs / "glimmerdewDB.json").string());
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;
    // Scenes and music first: they hold on to the runtime and its sound.
    ~HeadlessGame() {
        rt->scenes().removeAll();
        music.reset();
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
    }
};

// Update and drawing of each frame, reported as median and worst.
class FrameTimes {
public:
    void step(pf::Runtime& rt) {
        const auto t0 = std::chrono::steady_clock::now();
        rt.step(1000.0 / 60);
        const auto t1 = std::chrono::steady_clock::now();
        rt.drawNow();
        const auto t2 = std::chrono::steady_clock::now();
        m_update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        m_draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }

    void report(benchmark::State& state) const {
        state.counters["update_median_ms"] = median(m_update);
        state.counters["update_worst_ms"] = worst(m_update);
        state.counters["draw_median_ms"] = median(m_draw);
        state.counters["draw_worst_ms"] = worst(m_draw);
    }

private:
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

    std::vector<double> m_update, m_draw;
};

}  // namespace bench
