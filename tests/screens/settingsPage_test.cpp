/*
 * Drives the settings page on the headless runtime by tapping its controls, then checks AppState,
 * character and the audio state. The tests find where to tap from the page's own members. Settings
 * change within the tap and are read at once, while fades and the end of a click need rt->advance.
 * The restart test also sends the records through DBManager to the save file and back.
 */
#include "screens/settingsPage.h"

#include "screens/sidePagesEnv.h"

namespace {

class SettingsPageTest : public sidepagesenv::SidePagesTest {
protected:
    SettingsPage* openSettings() { return open<SettingsPage>(consts.SettingsScreenName); }
    // The buttons of an open message box, OK first.
    static std::vector<ButtonPtr> boxButtons(const pf::GroupPtr& box) {
        // The dialog is the box's child at index 2, and those of its children that are not buttons
        // fail the cast and are skipped. Child order is kept, so index 0 is OK and index 1 is
        // cancel.
        std::vector<ButtonPtr> out;
        auto dialog = std::dynamic_pointer_cast<pf::Group>(box->child(2));
        for (const auto& c : dialog->children())
            if (auto b = std::dynamic_pointer_cast<Button>(c)) out.push_back(b);
        return out;
    }
    // Results, completed levels and network ids are what a reset must empty; rank and totalxp are
    // set to show that they outlive it.
    static void fillResults() {
        character.bestResults["pack1"]["L1"].score = 1200;
        character.bestResults["pack2"]["L7"].score = 300;
        complete(1, 12);
        character.networkResultIds["pack1"] = {{"L1", "abc"}};
        character.rank = 4;
        character.totalxp = 2500;
    }
};

// From 2 the level runs 3, 1, 2, 3 through the loop, so the last entry checks that the cycle
// wraps. The tap in the gap, four units right of the label's edge, then has to turn 3 into 1.
TEST_F(SettingsPageTest, TheDifficultyRowCyclesEasyHardStandard) {
    ASSERT_EQ(character.diffLevel, consts.DefaultDiffLevel);
    auto* p = openSettings();
    EXPECT_EQ(p->diffName->text(), "Standard");
    const struct {
        int level;
        const char* name;
    } expected[] = {{3, "Easy"}, {1, "Hard"}, {2, "Standard"}, {3, "Easy"}};
    for (const auto& e : expected) {
        tapCentre(*p->diffRow);
        EXPECT_EQ(character.diffLevel, e.level);
        EXPECT_EQ(p->diffName->text(), e.name);
    }
    // The gap between the label and the name belongs to the row.
    const pf::Bounds label = p->diffRow->child(1)->contentBounds();
    tap(label.xMax + 4, (label.yMin + label.yMax) / 2);
    EXPECT_EQ(character.diffLevel, 1);
}

TEST_F(SettingsPageTest, MutingStopsTheMusicAtOnceAndSwitchingItOnRestartsTheTrack) {
    music.playMenuBackground();
    // Twenty seconds let the fade-in pass 0.6, so a level under 0.01 after unmuting means a
    // restart and not a resumed track.
    rt->advance(20000);
    ASSERT_TRUE(audio->isPlaying(Music::Menu));
    ASSERT_GT(audio->level(Music::Menu), 0.6f);
    auto* p = openSettings();
    ASSERT_TRUE(p->musicOn->isVisible);
    ASSERT_FALSE(p->musicOff->isVisible);

    tapCentre(*p->musicOn);
    EXPECT_TRUE(AppState.isMusicMuted);
    EXPECT_FALSE(audio->isBusy(Music::Menu)) << "stopped within the tap, not at the next frame";
    EXPECT_FALSE(p->musicOn->isVisible);
    EXPECT_TRUE(p->musicOff->isVisible);

    rt->advance(3000);
    tapCentre(*p->musicOff);
    EXPECT_FALSE(AppState.isMusicMuted);
    ASSERT_TRUE(audio->isPlaying(Music::Menu));
    EXPECT_EQ(std::filesystem::path(audio->soundOn(Music::Menu)->path).filename(), "AtRest.mp3");
    EXPECT_LT(audio->level(Music::Menu), 0.01f) << "the track starts again from its beginning, fading in";
    EXPECT_TRUE(p->musicOn->isVisible);

    // Muted music stays off on the menu that the page leads back to.
    tapCentre(*p->musicOn);
    tapCentre(*p->backButton);
    rt->advance(100);
    ASSERT_EQ(scene(), consts.MenuScreenName);
    EXPECT_FALSE(audio->isBusy(Music::Menu));
}

TEST_F(SettingsPageTest, MutedEffectsSilenceEveryClickOfThePage) {
    auto* p = openSettings();
    tapCentre(*p->sfxOn);
    EXPECT_EQ(clicks(), 1) << "the switch clicks while the effects are still on";
    EXPECT_TRUE(AppState.isSFXMuted);
    EXPECT_TRUE(p->sfxOff->isVisible);
    // The first click must have died away, or clicks() would still count its channel in the loop
    // below.
    rt->advance(3000);
    ASSERT_EQ(clicks(), 0);

    // Each control is a function called just before its tap, because the music switch has two
    // buttons and the current state decides which one to use. The effects switch must come last,
    // since its tap turns the clicks back on for whatever follows.
    const std::pair<const char*, std::function<pf::DisplayPtr()>> controls[] = {
        {"difficulty row", [&] { return pf::DisplayPtr(p->diffRow); }},
        {"numbers box", [&] { return pf::DisplayPtr(p->numbersBox); }},
        {"music switch", [&] { return pf::DisplayPtr(AppState.isMusicMuted ? p->musicOff : p->musicOn); }},
        {"reset button", [&] { return pf::DisplayPtr(p->resetButton); }},
        {"effects switch", [&] { return pf::DisplayPtr(p->sfxOff); }},
    };
    for (const auto& [name, control] : controls) {
        tapCentre(*control());
        EXPECT_EQ(clicks(), 0) << name;
        // An open reset box keeps touches from the page, so it has to go before the next control
        // is tapped.
        if (p->resetBox && p->resetBox->isAlive()) p->resetBox->removeSelf();
    }
    EXPECT_FALSE(AppState.isSFXMuted) << "the last tap switched the effects on again";
    tapCentre(*p->diffRow);
    EXPECT_EQ(clicks(), 1);
}

TEST_F(SettingsPageTest, ResetAsksFirstCancelKeepsTheResultsOkEmptiesThem) {
    fillResults();
    auto* p = openSettings();
    tapCentre(*p->resetButton);
    ASSERT_TRUE(p->resetBox);
    auto buttons = boxButtons(p->resetBox);
    ASSERT_EQ(buttons.size(), 2u);
    tapCentre(*p->diffRow);
    EXPECT_EQ(character.diffLevel, consts.DefaultDiffLevel) << "the open box keeps the page from the finger";
    tapCentre(*buttons[1]);
    EXPECT_FALSE(p->resetBox->isAlive());
    EXPECT_EQ(character.bestResults["pack1"]["L1"].score, 1200);
    EXPECT_EQ(character.GetPackNumCompletedItems(1), 12);
    EXPECT_FALSE(character.networkResultIds.empty());

    tapCentre(*p->resetButton);
    buttons = boxButtons(p->resetBox);
    tapCentre(*buttons[0]);
    EXPECT_FALSE(p->resetBox->isAlive());
    EXPECT_TRUE(character.bestResults.empty());
    EXPECT_TRUE(character.completedItems.empty());
    EXPECT_TRUE(character.networkResultIds.empty());
    EXPECT_FALSE(character.IsCompletedItem(1, 1));
    EXPECT_EQ(character.rank, 4);
    EXPECT_EQ(character.totalxp, 2500);
    EXPECT_FALSE(std::filesystem::exists(saveFile())) << "the page itself writes nothing";
}

TEST_F(SettingsPageTest, TheCheckBoxOpensOnTheSavedChoiceAndSetsIt) {
    for (bool saved : {true, false}) {
        AppState.showNumbers = saved;
        auto* p = openSettings();
        EXPECT_EQ(p->numbersBox->State(), saved);
        tapCentre(*p->numbersBox);
        EXPECT_EQ(AppState.showNumbers, !saved);
        EXPECT_EQ(p->numbersBox->State(), !saved);
        // Each pass ends on another scene, so the page is opened anew with the other saved value.
        go("plain");
    }
}

TEST_F(SettingsPageTest, AfterARestartSoundIsOnWhileDifficultyAndNumbersSurvive) {
    DBManager.attach(AppState, &AppState.debug);
    DBManager.loadGame();  // a first launch, as start-up loads before the menu
    auto* p = openSettings();
    tapCentre(*p->musicOn);
    tapCentre(*p->sfxOn);
    tapCentre(*p->diffRow);
    tapCentre(*p->numbersBox);
    ASSERT_TRUE(AppState.isMusicMuted && AppState.isSFXMuted && AppState.showNumbers);
    ASSERT_EQ(character.diffLevel, consts.diffLevels.Easy);
    DBManager.saveGame();  // what the game does when it is put away or closed

    // A new launch: fresh records read back from the file.
    go("plain");
    DBManager.detach();
    // Fresh records are assigned between detach and attach, so what is read afterwards comes from
    // the file or the defaults. The mute flags were true when saved and must still come back
    // false, unlike the numbers choice and the difficulty.
    AppState = AppStateRecord();
    character = ProgressRecord{};
    DBManager.attach(AppState, &AppState.debug);
    DBManager.loadGame();
    EXPECT_FALSE(AppState.isMusicMuted);
    EXPECT_FALSE(AppState.isSFXMuted);
    EXPECT_TRUE(AppState.showNumbers);
    EXPECT_EQ(character.diffLevel, consts.diffLevels.Easy);
    p = openSettings();
    EXPECT_TRUE(p->musicOn->isVisible);
    EXPECT_TRUE(p->sfxOn->isVisible);
    EXPECT_EQ(p->diffName->text(), "Easy");
    EXPECT_TRUE(p->numbersBox->State());
}

TEST_F(SettingsPageTest, EachWayOutWorksOnce) {
    using sidepagesenv::CountingPage;
    for (const std::string& target : {consts.MenuScreenName, consts.aboutName}) {
        rt->scenes().registerScene(target, [] { return std::make_unique<CountingPage>(); });
        // The build counts are static and outlive a page, so each pass clears them before it opens
        // the settings.
        CountingPage::builds.clear();
        auto* p = openSettings();
        const ButtonPtr b = target == consts.aboutName ? p->aboutButton : p->backButton;
        // Both taps come before the clock moves on, so the second reaches a page already marked as
        // leaving. A build count of 1 shows that it started no second scene change.
        tapCentre(*b);
        tapCentre(*b);
        EXPECT_TRUE(p->dumpState()->at("leaving").get<bool>());
        rt->advance(100);
        EXPECT_EQ(scene(), target);
        EXPECT_EQ(CountingPage::builds[target], 1) << target;
    }
}

}  // namespace
