#pragma once
// The more-games page "moreGamesPage": a strip of the maker's other games, one page each, turned
// by a swipe; a tap on a page opens that game's store page.
#include <memory>
#include <optional>
#include <vector>

#include "core/consts.h"
#include "platform/Runtime.h"
#include "screens/sidePages.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class MoreGamesPage : public GameScene {
public:
    static constexpr double kSlideMs = 500;
    static constexpr double kDotFadeMs = 250;
    static constexpr double kLinkDelayMs = 1;

    struct GamePage {
        OtherGame game;
        pf::GroupPtr group;
        std::shared_ptr<pf::Shape> touchArea;
        std::shared_ptr<pf::Image> picture;
        std::shared_ptr<pf::Image> dot, litDot;
    };

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;
    // Left and right turn the pages as swipes do, for the keyboard.
    bool onKeyboard(const pf::KeyEvent& e) override;

    pf::GroupPtr strip, dots;
    std::vector<GamePage> pages;
    ButtonPtr backButton;
    int page = 0;          // the page shown, from 1 (0 before the first is shown)
    pf::Vec2 stripOrigin;  // where the strip sits with page 1 shown

    // Shows page n (1..number of pages): the strip slides, the dots change, "draw" plays.
    void showPage(int n);
    void goBack();

private:
    bool onPageTouch(int n, const pf::TouchEvent& e);
    void openStorePage(int n);
    GamePage buildPage(const OtherGame& game, int n);
    sidePages::WayOut m_wayOut;
};

// Registers "moreGamesPage" with the scene manager.
void registerMoreGamesPage(pf::Runtime& rt);
