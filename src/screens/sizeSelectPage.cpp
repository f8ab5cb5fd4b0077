/*
 * Builds one row per name in the package list and lets the player pick an open pack. create makes
 * the rows below the screen and flies them up one after another, with busy set until the last one
 * has landed. onRowTouch then stores the chosen pack in character and changes to the level select
 * scene, while onBack returns to the main scene. packs keeps the rows in pack order, so pack i is
 * at index i - 1, and both the touch code and dumpState rely on it.
 */
#include "screens/sizeSelectPage.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "state/character.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr double kSceneChangeDelayMs = 10;
constexpr float kBelowScreen = 100;
constexpr float kDimmedAlpha = 0.6f;
constexpr float kNameLeft = 160;
constexpr float kNameGap = 16;

pf::Color tint(const Rgb& c) {
    return {float(c[0]), float(c[1]), float(c[2]), 1};
}

pf::Color titleColour() {
    const Rgba& c = consts.titleColor;
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

}  // namespace

// The first test settles pack 1 without looking up a pack before it. Pack 3, for example, opens
// when the completed count of pack 2 reaches consts.levelNumInPack.
bool SizeSelectPage::isPackOpen(int pack) {
    return pack <= 1 || character.GetPackNumCompletedItems(pack - 1) >= consts.levelNumInPack;
}

// Progress and open state are read once here, so a row shows them as they stood when the page was
// created.
PackRow SizeSelectPage::buildRow(int i, const std::string& name) {
    PackRow row;
    row.id = i;
    row.packName = character.packId2Name(i);
    row.completed = character.GetPackNumCompletedItems(i);
    row.ticked = row.completed >= consts.levelNumInPack;
    row.open = isPackOpen(i);
    row.group = pf::newGroup(&view());
    row.group->name = row.packName;
    // The row is laid out from its top-left, then shifted so that the group centres on it.
    auto inner = pf::newGroup(row.group.get());
    const pf::Color c = tint(consts.bgColor(i));

    auto badge = assetLoader.NewImage("rectButton3", 1, 0.65f);
    inner->insert(badge);
    badge->setFillColor(c);
    badge->x = 32 + badge->width() / 2;
    badge->y = -8 + badge->height() / 2;

    auto bar = assetLoader.NewImage("menuButton");
    inner->insert(bar);
    bar->setFillColor(c);
    bar->xScale = 0.8f;
    bar->yScale = 0.5f;
    const float barW = bar->width() * 0.8f, barH = bar->height() * 0.5f;
    // The bar starts 5 units inside the badge's right edge so that no gap shows: a badge 60 wide
    // ends at 92 and the bar begins at 87.
    const float barLeft = 32 + badge->width() - 5;
    bar->x = barLeft + barW / 2;
    bar->y = barH / 2;

    pf::TextDef t;
    t.text = name;
    t.font = consts.fontName;
    t.fontSize = float(consts.titleFontSize);
    t.color = titleColour();
    t.embossed = true;
    t.parent = inner.get();
    auto label = pf::newText(t);

    // The same definition serves for the progress text, so font, colour, embossing and parent
    // carry over.
    t.text = std::to_string(row.completed) + "/" + std::to_string(consts.levelNumInPack);
    t.fontSize = float(consts.messageTitleFontSize - 4);
    auto progress = pf::newText(t);
    progress->name = "progress";
    progress->x = barLeft + barW - 24 - progress->width() / 2;
    progress->y = barH / 2;

    // A long pack name is set smaller rather than run into the progress.
    const float room = progress->x - progress->width() / 2 - kNameGap - kNameLeft;
    // Scales the font by the share of the name that fits: at size 40, a name 200 wide with room
    // for 150 is set at 30. The second test keeps a zero width out of the division.
    if (label->width() > room && label->width() > 0) label->setFontSize(label->fontSize() * room / label->width());
    label->x = kNameLeft + label->width() / 2;
    label->y = barH / 2;

    if (row.ticked) {
        auto tick = assetLoader.NewImage("vsign");
        inner->insert(tick);
        tick->name = "tick";
        tick->x = badge->x;
        tick->y = badge->y;
    }

    // Edges of badge and bar together, in inner's coordinates. With barLeft 87 and barW 400 the
    // content runs from 32 to 487, so inner moves left by 259.5 and its middle lands on the
    // group's origin.
    const float left = 32, right = barLeft + barW;
    const float top = -8, bottom = std::max(-8 + badge->height(), barH);
    inner->x = -(left + right) / 2;
    inner->y = -(top + bottom) / 2;

    // A locked row gets neither listener nor focus, so onRowTouch need not check again whether the
    // pack is open.
    if (row.open) {
        row.group->setTouchListener([this, i](const pf::TouchEvent& e) { return onRowTouch(i, e); });
        ui::makeFocusable(row.group);
    } else {
        row.group->alpha = kDimmedAlpha;
    }
    return row;
}

void SizeSelectPage::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    busy = true;
    character.New();
    utils::createBG(&view(), true);

    const std::vector<std::string> names = i10l.getList("packageNames");
    const int n = int(names.size());
    // With a screen height of 480 and 5 packs the step is 480 / 6 + 4 = 84, and the first row sits
    // 48 below the scene's top.
    const float step = float(AppState.screenH / (n + 1) + 4);
    const float firstY = float(AppState.sceneY + AppState.screenH / 10);
    packs.clear();
    for (int i = 1; i <= n; ++i) {
        PackRow row = buildRow(i, names[size_t(i - 1)]);
        row.y0 = firstY + step * float(i - 1);
        row.group->x = pf::kContentWidth / 2;
        row.group->y = float(AppState.maxContentY) + kBelowScreen;
        // The timer holds the row weakly and copies y0 and last, because row itself is moved into
        // packs below.
        std::weak_ptr<pf::Group> weak = row.group;
        const bool last = i == n;
        const float y0 = row.y0;
        after(kRowStaggerMs * (i - 1), [this, weak, y0, last] {
            auto g = weak.lock();
            if (!g) return;
            utils::moveTransition(g, {}, pf::kContentWidth / 2, y0, 0, -12, this,
                                  [this, last](pf::DisplayObject*) {
                                      if (last) busy = false;
                                  },
                                  "beep");
        });
        packs.push_back(std::move(row));
    }
    // Without rows there is no last move to clear the flag, and the back button would stay dead.
    if (n == 0) busy = false;

    backButton = ui::newImageButton("back", [this] { onBack(); });
    view().insert(backButton);
    backButton->x = float(AppState.sceneX) + backButton->width() / 2 + 5;
    backButton->y = float(AppState.sceneY) + backButton->height() / 2 + 5;
}

void SizeSelectPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

bool SizeSelectPage::onRowTouch(int index, const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    const PackRow& row = packs[size_t(index - 1)];
    if (e.phase == pf::TouchPhase::Began) {
        // A press while busy is swallowed without taking focus, so its later phases fail the focus
        // test below and choose nothing.
        if (busy) return true;
        rt.setFocus(row.group.get(), e.id);
        music.playEventSound("buttonSelect");
        return true;
    }
    if (rt.focus(e.id) != row.group.get()) return true;
    if (e.phase == pf::TouchPhase::Moved) return true;
    rt.setFocus(nullptr, e.id);
    character.SetPack(index);
    rt.scenes().gotoScene(consts.LevelSelectScreenName);
    return true;
}

void SizeSelectPage::onBack() {
    if (busy) return;
    // The flag stays set from here, so neither a second press nor a row can start another scene
    // change during the delay.
    busy = true;
    utils::showLoading(&view());
    after(kSceneChangeDelayMs, [] { gotoMainScreen(); });
}

// x and y are the live position and y0 the target, so they differ while a row is still flying in.
std::optional<pf::Json> SizeSelectPage::dumpState() const {
    pf::Json j;
    j["busy"] = busy;
    pf::Json rows = pf::Json::array();
    for (const PackRow& r : packs)
        rows.push_back({{"id", r.id},
                        {"packName", r.packName},
                        {"open", r.open},
                        {"completed", r.completed},
                        {"ticked", r.ticked},
                        {"x", r.group->x},
                        {"y", r.group->y},
                        {"y0", r.y0}});
    j["packs"] = rows;
    if (backButton) j["back"] = {{"x", backButton->x}, {"y", backButton->y}};
    return j;
}

void registerSizeSelectPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.sizeSelectScreenName, [] { return std::make_unique<SizeSelectPage>(); });
}
