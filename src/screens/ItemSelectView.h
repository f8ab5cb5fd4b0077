#pragma once
// The grid of numbered level buttons of the level select page. Level 1 is always open; a
// further level opens once the one before it in the pack is completed. Open levels carry a
// star (filled when completed) and take touches; the others are dimmed.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Display.h"
#include "ui/GameScene.h"

// One level button, centred on its picture (the star hangs over its corner).
struct LevelButton : pf::Group {
    std::shared_ptr<pf::Image> bg;
    std::shared_ptr<pf::Text> text;
    std::shared_ptr<pf::Image> viSign;  // open buttons only
    int id = 0;                         // level within the pack, from 1
    bool open = false;
    bool completed = false;
};
using LevelButtonPtr = std::shared_ptr<LevelButton>;

class ItemSelectView : public pf::Group {
public:
    using OnSelect = std::function<void(int level)>;

    // Builds the grid into `parent` (null: the stage) and returns it. The pack and the position
    // have no effect: the grid shows character.GetPack() and centres itself 40 units below the
    // content centre. onSelect gets the level number within the pack.
    static std::shared_ptr<ItemSelectView> create(pf::Group* parent, GameScene* scene, int pack, float x, float y,
                                                  OnSelect onSelect, int columns = 3, int rows = 4);

    // Level 1 is open; level i > 1 once level i - 1 of the pack is completed.
    static bool isLevelOpen(int level, int pack);

    std::vector<LevelButtonPtr> levels;
    int columns = 3, rows = 4;
    float columnStep = 0, rowStep = 0;
    // Set by the first selection; later touches select nothing.
    bool selected = false;

private:
    LevelButtonPtr makeButton(int i, int pack);
    bool onButtonTouch(LevelButton& b, const pf::TouchEvent& e);
    OnSelect m_onSelect;
};
using ItemSelectViewPtr = std::shared_ptr<ItemSelectView>;
