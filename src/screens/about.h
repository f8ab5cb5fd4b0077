#pragma once
// The about page "about": the game's credits from the string table (who made it, the libraries
// and the typeface it is built on, with their licences) and the copyright notice, growing in.
#include <memory>
#include <optional>
#include <vector>

#include "platform/Runtime.h"
#include "screens/sidePages.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class About : public GameScene {
public:
    // The credits block grows in from this scale over kGrowMs.
    static constexpr float kStartScale = 0.7f;
    static constexpr double kGrowMs = 1000;

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;

    std::shared_ptr<pf::Text> heading, title;
    // `block` is placed and scaled; `credits` inside it is centred on the block's origin.
    pf::GroupPtr block, credits;
    // The credits texts, row by row.
    std::vector<std::vector<std::shared_ptr<pf::Text>>> rows;
    pf::GroupPtr copyright;
    ButtonPtr backButton;

    void goBack();

private:
    sidePages::WayOut m_wayOut;
};

// Registers "about" with the scene manager.
void registerAbout(pf::Runtime& rt);
