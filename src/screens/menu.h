#pragma once
// The main menu "menu": the title over a big heart with coloured hearts drifting across, the
// icon buttons on the black strip, the gift that leads to the room, and the global boost meter.
// The first menu of a run completes start-up (initData).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

// The global boost meter comes from the economy module once it exists; until then nothing
// is shown. `create` builds the meter in the menu's view (size 1 at x, y); `update` is called
// on it 500 ms later.
struct MenuHooks {
    std::function<pf::DisplayPtr(pf::Group& view, GameScene* scene, float size, float x, float y)> newGlobalBoost;
    std::function<void(const pf::DisplayPtr& meter)> updateGlobalBoost;
};
MenuHooks& menuHooks();

class Menu : public GameScene {
public:
    // Flight of one drifting heart, and the pause between two waves, ms.
    static constexpr double kHeartFlightMs = 10000;
    static constexpr double kHeartFadeDelayMs = 7600;
    static constexpr double kHeartFadeMs = 2500;
    static constexpr double kWaveGapMs = 8000;
    // Only the first 18 of the 20 palette colours are used.
    static constexpr int kHeartColours = 18;

    // The palette entry (from 1) of the next drifting heart; it survives rebuilding the menu.
    static int heartColourIndex();
    static void setHeartColourIndex(int index);

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    void exit() override;
    void overlayBegan(const std::string& /*overlayName*/) override { overlayShowing = true; }
    void overlayEnded(const std::string& /*overlayName*/) override { overlayShowing = false; }
    std::optional<pf::Json> dumpState() const override;

    ButtonPtr storeButton, feedbackButton, settingsButton, cupButton, moreGamesButton;
    pf::GroupPtr titleGroup, hearts;
    std::shared_ptr<pf::Image> gift;
    std::shared_ptr<pf::Image> sparkles[2];
    pf::DisplayPtr globalBoostMeter;
    int wave = 0;  // the last wave started

    // The actions of the elements (public for tests and the automation).
    void play();
    void openRoom();
    void openStore();
    void openPage(const std::string& sceneName);
    void showLeaderboards();

private:
    void addIconButtons(pf::Group& v);
    void addTitleAndGift(pf::Group& v);
    void addSparkles(pf::Group& v);
    void addGlobalBoost(pf::Group& v);
    void startWave(int n);
    void addHeart(float x, float y, float dx, float dy, float endRotation);
    void sparkleCycle(const std::shared_ptr<pf::Image>& spark);
    void showLoadingFor(double ms);
    // Touch of the title and the gift: focus on began, the action on ended or cancelled.
    bool focusTouch(pf::DisplayObject& target, const pf::TouchEvent& e, void (Menu::*action)());

    bool m_leaving = false;
};

// Registers "menu" with the scene manager.
void registerMenu(pf::Runtime& rt);
