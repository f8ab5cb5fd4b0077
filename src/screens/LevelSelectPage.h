#pragma once
// The level select page "LevelSelectPage": the 30 levels of the current pack as a grid
// (ItemSelectView). An open level becomes the current level and opens its details page.
#include <memory>
#include <optional>

#include "platform/Runtime.h"
#include "screens/ItemSelectView.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class LevelSelectPage : public GameScene {
public:
    // The grid is built this long after the page, behind the loading text, ms.
    static constexpr double kGridDelayMs = 50;
    static constexpr int kColumns = 6, kRows = 5;

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;

    int pack = 1;
    // Set once a level was chosen or the back button pressed.
    bool leaving = false;
    ItemSelectViewPtr grid;
    ButtonPtr backButton;

    void onSelect(int level);
    void onBack();
};

// Registers "LevelSelectPage" with the scene manager.
void registerLevelSelectPage(pf::Runtime& rt);
