#pragma once
// The pack select page "sizeSelectPage": one row per pack with its name and how many of its
// levels are completed. Packs open one after another; an open pack leads to its level select.
#include <memory>
#include <optional>
#include <vector>

#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

// One pack row, centred on its content.
struct PackRow {
    pf::GroupPtr group;
    int id = 0;            // pack number from 1
    std::string packName;  // "pack" + id
    float y0 = 0;          // its place once it has flown in
    bool open = false;
    int completed = 0;     // levels of the pack completed
    bool ticked = false;   // every level completed
};

class SizeSelectPage : public GameScene {
public:
    // Rows start flying in this far apart, ms.
    static constexpr double kRowStaggerMs = 80;

    // Pack 1 is open; pack i > 1 once every level of pack i - 1 is completed.
    static bool isPackOpen(int pack);

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;

    std::vector<PackRow> packs;
    ButtonPtr backButton;
    // Set while the rows fly in and once the back button was used.
    bool busy = false;

    void onBack();

private:
    PackRow buildRow(int i, const std::string& name);
    bool onRowTouch(int index, const pf::TouchEvent& e);
};

// Registers "sizeSelectPage" with the scene manager.
void registerSizeSelectPage(pf::Runtime& rt);
