#pragma once
// The keyboard's cursor over a board: a glowing frame on one cell that breathes, and turns
// orange with four arrows while a candy is held for a swap. It is built hidden and shows only
// once the keyboard is used on the board, so touch players never see it. It takes no touches.
#include <memory>

#include "platform/Display.h"
#include "platform/Timers.h"

class GameScene;

class KeyCursor {
public:
    // Built hidden in `layer`, for cells of `cellSize` content units; its animations are the
    // scene's and stop with it.
    void build(GameScene& scene, pf::Group& layer, float cellSize);
    // Shows the cursor on the cell centred at `centre`; a shown cursor glides there.
    void showAt(pf::Vec2 centre);
    void hide();
    void setPicked(bool picked);

    bool isShown() const { return m_view && m_view->isVisible; }
    bool isPicked() const { return m_picked; }
    const pf::GroupPtr& view() const { return m_view; }

private:
    void breathe();

    GameScene* m_scene = nullptr;
    pf::GroupPtr m_view;
    std::shared_ptr<pf::Image> m_frame, m_held;
    bool m_picked = false;
    bool m_breathing = false;
    pf::TimerId m_breath{};
};
