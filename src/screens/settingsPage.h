#pragma once
// The settings page "settingsPage": the music and effects switches, the difficulty row, the
// numbers-on-candies check box, the reset of the results record, and the way to the about page.
// Switches last for the run; the difficulty and the check box are saved with the next save.
#include <memory>
#include <optional>

#include "platform/Runtime.h"
#include "screens/sidePages.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class SettingsPage : public GameScene {
public:
    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;

    pf::GroupPtr controls;
    ButtonPtr musicOn, musicOff, sfxOn, sfxOff, resetButton, aboutButton, backButton;
    pf::GroupPtr diffRow;
    std::shared_ptr<pf::Text> diffName;
    CheckBoxPtr numbersBox;
    pf::GroupPtr resetBox;  // the open reset question, or null

    // The actions of the controls (public for tests and the automation).
    void toggleMusic();
    void toggleSFX();
    void nextDifficulty();
    void askReset();
    void openAbout();
    void goBack();

private:
    void showSwitches();
    bool onDiffTouch(const pf::TouchEvent& e);
    sidePages::WayOut m_wayOut;
};

// Registers "settingsPage" with the scene manager.
void registerSettingsPage(pf::Runtime& rt);
