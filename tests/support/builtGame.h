#pragma once
// Page fixtures play on the resource folder the build lays out (pictures at their registered
// sizes, the sounds, the fonts, the level files), brought up the way start-up brings the game
// up, with a fresh save in a private folder. A fixture skips where the folder is not built: a
// configure without the resources still runs the rest of the suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/music.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Services.h"
#include "support/freshSave.h"
#include "support/headlessWorld.h"

namespace support {

// The built resource folder holds the asset table and each file of `also` (paths inside it).
inline bool resourcesBuilt(std::initializer_list<const char*> also = {}) {
    const std::filesystem::path res = GD_TEST_RESOURCE_DIR;
    if (!std::filesystem::exists(res / "assets.json")) return false;
    for (const char* file : also)
        if (!std::filesystem::exists(res / file)) return false;
    return true;
}

class BuiltGame : public HeadlessWorld {
public:
    // A folder named after `prefix`; the runtime on the built resources with start-up's reset, past
    // the first screen of a launch; the game's asset table, its music, and blank records saving
    // into the folder.
    void startBuilt(const std::string& prefix) {
        open(prefix);
        pf::RuntimeDef def = runtimeDef();
        def.resourceDir = GD_TEST_RESOURCE_DIR;
        start(def);
        AppState.appStart = false;
        if (!assetLoader.loadTable(rt->resourcePath("assets.json")))
            ADD_FAILURE() << "cannot read the built asset table";
        music.reset();
        music.init();
        freshSave(saveFile());
    }

    // No platform service but recording alerts and analytics.
    void fakeServices() {
        pf::services().reset();
        auto a = std::make_unique<pf::FakeAlerts>();
        alerts = a.get();
        pf::services().setAlerts(std::move(a));
        auto an = std::make_unique<pf::FakeAnalytics>();
        analytics = an.get();
        pf::services().setAnalytics(std::move(an));
    }

    // Scenes and the hud go while the runtime they draw on is still there; services after them,
    // since a closing page may still log.
    void stopBuilt() {
        if (!rt) return;
        rt->scenes().removeAll();
        AppState.hud.reset();
        pf::services().reset();
        close();
    }

    static pf::Vec2 centre(const pf::DisplayObject& o) {
        const pf::Bounds b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    void tapCentre(const pf::DisplayObject& o) {
        const pf::Vec2 c = centre(o);
        tap(c.x, c.y);
    }

    pf::FakeAlerts* alerts = nullptr;
    pf::FakeAnalytics* analytics = nullptr;
};

}  // namespace support
