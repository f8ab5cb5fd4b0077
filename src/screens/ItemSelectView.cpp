#include "screens/ItemSelectView.h"

#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "state/character.h"
#include "ui/focus.h"

namespace {

constexpr float kDimmedAlpha = 0.6f;
constexpr float kShade = 0.35f;  // the buttons are a darker shade of the pack colour
constexpr float kGridDrop = 40;

}  // namespace

// The comparison comes first, so level 1 never asks for the completion of a level 0.
bool ItemSelectView::isLevelOpen(int level, int pack) {
    return level <= 1 || character.IsCompletedItem(level - 1, pack);
}

LevelButtonPtr ItemSelectView::makeButton(int i, int pack) {
    auto b = std::make_shared<LevelButton>();
    b->id = i;
    b->name = "level" + std::to_string(i);
    b->open = isLevelOpen(i, pack);
    b->completed = character.IsCompletedItem(i, pack);
    // The button centres on its picture: the star hangs over the corner, so that every number
    // sits on the same grid line whether its level is open or not.
    auto inner = pf::newGroup(b.get());

    const Rgb& c = consts.bgColor(pack);
    b->bg = assetLoader.NewImage("rectButton3", 1, 0.85f);
    inner->insert(b->bg);
    b->bg->setFillColor(float(c[0]) * kShade, float(c[1]) * kShade, float(c[2]) * kShade, 1);

    pf::TextDef t;
    // Numbers run on across packs while id stays within the pack: with 30 levels in a pack, button
    // 1 of pack 2 reads 31 but reports 1.
    t.text = std::to_string((pack - 1) * consts.levelNumInPack + i);
    t.font = consts.gameFontName;
    t.fontSize = float(consts.messageTitleFontSize);
    const Rgba& tc = consts.textBoxTextColor;
    t.color = {float(tc[0]), float(tc[1]), float(tc[2]), float(tc[3])};
    t.align = pf::TextAlign::Center;
    t.parent = inner.get();
    b->text = pf::newText(t);

    const float w = b->bg->width(), h = b->bg->height();
    if (b->open) {
        b->viSign = assetLoader.NewImage("stars", b->completed ? 1 : 2, 0.4f);
        inner->insert(b->viSign);
        const float sw = b->viSign->width(), sh = b->viSign->height();
        // The star's right and bottom edges end 8 units past those of the picture, whatever the
        // size of either image.
        b->viSign->x = w / 2 - sw / 2 + 8;
        b->viSign->y = h / 2 - sh / 2 + 8;
    }

    if (b->open) {
        // The listener is stored in the button itself, so it holds a raw pointer; a shared one
        // would make the button own itself and never be freed.
        LevelButton* raw = b.get();
        b->setTouchListener([this, raw](const pf::TouchEvent& e) { return onButtonTouch(*raw, e); });
        ui::makeFocusable(b);
    } else {
        b->alpha = kDimmedAlpha;
    }
    return b;
}

bool ItemSelectView::onButtonTouch(LevelButton& b, const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(&b, e.id);
        return true;
    }
    if (e.phase == pf::TouchPhase::Moved) return true;
    // A release counts only for the button that took the press. The focus is then given back
    // before any of the early returns below.
    if (rt.focus(e.id) != &b) return true;
    rt.setFocus(nullptr, e.id);
    // Only sideways travel is measured, so a horizontal swipe that began on a button selects
    // nothing.
    if (std::fabs(e.x - e.xStart) > float(consts.swipeThresh)) return true;
    if (selected) return true;
    selected = true;
    music.playEventSound("buttonSelect");
    // The callback may leave the page: keep the grid alive for the call.
    auto keep = shared_from_this();
    if (m_onSelect) m_onSelect(b.id);
    return true;
}

std::shared_ptr<ItemSelectView> ItemSelectView::create(pf::Group* parent, GameScene* /*scene*/, int /*pack*/,
                                                       float /*x*/, float /*y*/, OnSelect onSelect, int columns,
                                                       int rows) {
    // The grid shows the player's current pack and centres itself on the screen: the caller's
    // pack and place stay in the signature for the pages that pass them.
    auto grid = std::make_shared<ItemSelectView>();
    grid->name = "levels";
    if (parent) parent->insert(grid);
    else pf::rt().stage().insert(grid);
    grid->m_onSelect = std::move(onSelect);
    grid->columns = columns;
    grid->rows = rows;
    grid->columnStep = float(AppState.screenW / (columns + 1));
    grid->rowStep = float(AppState.screenH / (rows + 1));

    const int shownPack = character.GetPack();
    auto inner = pf::newGroup(grid.get());
    inner->y = grid->rowStep;
    for (int i = 1; i <= consts.levelNumInPack; ++i) {
        auto b = grid->makeButton(i, shownPack);
        inner->insert(b);
        b->x = grid->columnStep * float((i - 1) % columns);
        b->y = grid->rowStep * float((i - 1) / columns);
        grid->levels.push_back(b);
    }
    const int usedRows = (consts.levelNumInPack + columns - 1) / columns;
    const float midX = grid->columnStep * float(std::min(columns, consts.levelNumInPack) - 1) / 2;
    const float midY = grid->rowStep + grid->rowStep * float(usedRows - 1) / 2;
    grid->x = pf::kContentWidth / 2 - midX;
    grid->y = pf::kContentHeight / 2 + kGridDrop - midY;
    return grid;
}
