/*
 * Supplies a fallback menu scene that draws a background and one centred title in create, then on
 * entry makes itself current and reads the shared AppState.appStart flag to decide whether to run
 * initData.
 */
#include "app/placeholderMenu.h"

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "ui/GameScene.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

class PlaceholderMenu : public GameScene {
public:
    void create(const pf::SceneParams&) override {
        utils::createBG(&view());
        pf::TextDef d;
        d.text = i10l.getString("gameName");
        d.font = consts.headingFontName;
        d.fontSize = float(consts.headerFontSize);
        d.x = pf::kContentWidth / 2;
        d.y = pf::kContentHeight / 2;
        d.align = pf::TextAlign::Center;
        d.color = {1, 0.902f, 0.588f, 1};
        d.embossed = true;
        d.parent = &view();
        pf::newText(d);
    }
    void enter(const pf::SceneParams&) override {
        setCurrentScene(this);
        if (AppState.appStart) {
            // Cleared before the call, so initData is not run twice if it leads back into this
            // scene.
            AppState.appStart = false;
            initData();
        }
    }
};

}  // namespace

void registerPlaceholderMenu(pf::Runtime& rt) {
    // A scene already registered under this name keeps its place.
    if (rt.scenes().isRegistered(consts.MenuScreenName)) return;
    rt.scenes().registerScene(consts.MenuScreenName, [] { return std::make_unique<PlaceholderMenu>(); });
}
