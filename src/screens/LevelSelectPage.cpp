/*
 * Shows a loading text at once and swaps it for the level grid a moment later, so the page appears
 * before the many buttons are built. A choice in the grid or a press on back sets the leaving
 * flag, puts up the loading text again and changes scene after a short delay. The first of the two
 * wins, and the chosen level is stored in the character before the next page opens.
 */
#include "screens/LevelSelectPage.h"

#include "app/AppState.h"
#include "core/consts.h"
#include "state/character.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr double kSceneChangeDelayMs = 10;

}  // namespace

void LevelSelectPage::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    leaving = false;
    pack = character.GetPack();
    const Rgb& c = consts.bgColor(pack);
    utils::createBG(&view(), false, pf::Color{float(c[0]), float(c[1]), float(c[2]), 1});
    auto loading = utils::showLoading(&view(), "loading", false, 0, float(consts.messageTextFontSize + 8));
    // The timer holds the text weakly: it must not keep it alive, and if the text has already gone
    // there is nothing to remove.
    std::weak_ptr<pf::Text> weakLoading = loading;
    after(kGridDelayMs, [this, weakLoading] {
        // The two zeros are a position the grid ignores, as it centres itself. Six columns by five
        // rows hold the 30 levels of a pack.
        grid = ItemSelectView::create(&view(), this, pack, 0, 0, [this](int level) { onSelect(level); }, kColumns,
                                      kRows);
        if (auto t = weakLoading.lock()) t->removeSelf();
    });

    backButton = ui::newImageButton("back", [this] { onBack(); });
    view().insert(backButton);
    backButton->x = float(AppState.sceneX) + backButton->width() / 2 + 5;
    backButton->y = float(AppState.sceneY) + backButton->height() / 2 + 5;
}

void LevelSelectPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

void LevelSelectPage::onSelect(int level) {
    // The grid's own flag stops a second choice, but not a choice made just after back was
    // pressed; this test covers that case.
    if (leaving) return;
    leaving = true;
    utils::showLoading(&view(), "loading", false, 0, float(consts.messageTextFontSize + 8));
    // Stored before the scene change, because the details page works from the character's current
    // level and gets no parameters.
    character.SetGame(level);
    after(kSceneChangeDelayMs, [] {
        pf::rt().scenes().gotoScene(consts.LevelDetailsPage);
    });
}

void LevelSelectPage::onBack() {
    if (leaving) return;
    leaving = true;
    utils::showLoading(&view(), "loading", false, 0, float(consts.messageTextFontSize + 8));
    after(kSceneChangeDelayMs, [] {
        pf::rt().scenes().gotoScene(consts.sizeSelectScreenName);
    });
}

std::optional<pf::Json> LevelSelectPage::dumpState() const {
    pf::Json j;
    j["pack"] = pack;
    j["leaving"] = leaving;
    pf::Json levels = pf::Json::array();
    // Before the grid's timer has fired, levels is an empty array and selected is absent.
    if (grid) {
        j["selected"] = grid->selected;
        for (const LevelButtonPtr& b : grid->levels) {
            // Reports the middle of each button's drawn bounds, which the overhanging star of an
            // open level shifts slightly from the picture's centre.
            const pf::Bounds r = b->contentBounds();
            levels.push_back({{"id", b->id},
                              {"text", b->text ? b->text->text() : ""},
                              {"open", b->open},
                              {"completed", b->completed},
                              {"x", (r.xMin + r.xMax) / 2},
                              {"y", (r.yMin + r.yMax) / 2}});
        }
    }
    j["levels"] = levels;
    if (backButton) j["back"] = {{"x", backButton->x}, {"y", backButton->y}};
    return j;
}

void registerLevelSelectPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.LevelSelectScreenName, [] { return std::make_unique<LevelSelectPage>(); });
}
