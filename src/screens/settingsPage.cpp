/*
 * Builds the settings controls and writes each change straight into the shared AppState and
 * character objects, so the page holds no copy of the values. create lays the rows out in one
 * group at the origin and centres that group once they are all in place. Each sound switch is two
 * buttons on one spot, and showSwitches picks the visible one from the mute flags. The difficulty
 * row handles its own touches through onDiffTouch, while the other controls use button callbacks.
 * Both ways off the page go through m_wayOut, so only the first one pressed takes effect.
 */
#include "screens/settingsPage.h"

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "state/character.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr float kRowStep = 1.8f;         // rows apart, in rect button sizes
constexpr float kResetRowStep = 1.2f;    // the reset button's extra distance, in rows
constexpr float kSwitchGap = 20;         // label to its switch
constexpr float kSfxLabelShift = 100;    // music switch centre to the effects label
constexpr float kDiffNameShift = 100;    // difficulty label to the centre of its value
constexpr float kControlsBelowCentre = 40;
constexpr float kResetBoxWidth = 240;
constexpr double kSceneChangeDelayMs = 10;

using sidePages::newLabel;
using sidePages::placeLeftEdge;

// The two switch pictures share a spot: their left edge `gap` after the label's right edge.
void placeSwitch(const ButtonPtr& on, const ButtonPtr& off, const pf::Text& label) {
    // Labels are positioned by their centre, so half the width leads to the right edge. A label at
    // x = 50 that is 100 wide ends at 100, and a switch 40 wide then gets its centre at 100 + 20 +
    // 20 = 140.
    const float right = label.x + label.width() / 2;
    for (const ButtonPtr& b : {on, off}) {
        b->x = right + kSwitchGap + b->width() / 2;
        b->y = label.y;
    }
}

}  // namespace

void SettingsPage::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    // Without this reset, a page built again after leaving would ignore both corner buttons and
    // the difficulty row.
    m_wayOut.reset();
    resetBox.reset();
    pf::Group& v = view();
    utils::createBG(&v, true);

    auto heading = newLabel(v, i10l.getString("settingsHeading"), float(consts.headerFontSize), consts.headerTextColor);
    heading->x = pf::kContentWidth / 2;
    heading->y = float(AppState.sceneY) + heading->height() / 2;

    // Laid out at the origin, then moved as a whole so that its box centres where it belongs.
    controls = pf::newGroup(&v);
    controls->name = "controls";
    pf::Group& c = *controls;
    // The rows stand at 0, r, 2r and 3.2r: with a button size of 50, r is 90 and they lie at 0,
    // 90, 180 and 288.
    const float r = kRowStep * float(consts.rectButtonSize);

    auto musicLabel = newLabel(c, i10l.getString("music"), float(consts.titleFontSize), consts.headerTextColor);
    musicLabel->x = 0.25f * musicLabel->width();
    // Both pictures call the same toggle, since whichever is visible stands for the current state
    // and a press always means the opposite.
    musicOn = ui::newImageButton("musicOn", [this] { toggleMusic(); });
    musicOff = ui::newImageButton("musicOff", [this] { toggleMusic(); });
    c.insert(musicOn);
    c.insert(musicOff);
    placeSwitch(musicOn, musicOff, *musicLabel);

    auto sfxLabel = newLabel(c, i10l.getString("sfx"), float(consts.titleFontSize), consts.headerTextColor);
    // Measured from the music switch, so placeSwitch must have positioned that one first.
    sfxLabel->x = musicOn->x + kSfxLabelShift + sfxLabel->width() / 2;
    sfxOn = ui::newImageButton("sfxOn", [this] { toggleSFX(); });
    sfxOff = ui::newImageButton("sfxOff", [this] { toggleSFX(); });
    c.insert(sfxOn);
    c.insert(sfxOff);
    placeSwitch(sfxOn, sfxOff, *sfxLabel);
    // Needs all four buttons to exist, as it shows or hides each without a null check.
    showSwitches();

    diffRow = pf::newGroup(&c);
    diffRow->name = "difficulty";
    auto diffLabel = newLabel(*diffRow, i10l.getString("diffLevelTitle"), float(consts.buttonFontSize),
                              consts.headerTextColor);
    diffLabel->x = diffLabel->width() / 2;
    diffName = newLabel(*diffRow, i10l.getListItem("diffLevels", character.diffLevel), float(consts.buttonFontSize),
                        consts.headerTextColor);
    // This is the centre of the name, so the distance from the label to the name's near edge
    // depends on the length of the text.
    diffName->x = diffLabel->width() + kDiffNameShift;
    // The gap between the label and the name reacts too: the row is one target.
    const pf::Bounds rowBox = diffRow->contentBounds();
    // The bounds are in content space but the rectangle is placed in the row's space. The two
    // agree only while the row and its parent are still unmoved, so this has to come before
    // diffRow->y is set and before the controls are centred.
    auto hit = pf::newRect((rowBox.xMin + rowBox.xMax) / 2, 0, rowBox.width(), rowBox.height(), diffRow.get());
    hit->isVisible = false;
    hit->isHitTestable = true;
    diffRow->y = r;
    diffRow->setTouchListener([this](const pf::TouchEvent& e) { return onDiffTouch(e); });
    ui::makeFocusable(diffRow);

    // The callback reaches the box through the member, which is assigned only after
    // newDefaultCheckBoxButton returns; capturing the pointer's value here would capture the old
    // one.
    numbersBox = ui::newDefaultCheckBoxButton("showNumbers", AppState.showNumbers,
                                              [this](const pf::TouchEvent&) { AppState.showNumbers = numbersBox->State(); });
    c.insert(numbersBox);
    numbersBox->y = 2 * r;
    // Aligned by its measured box, and after the insertion, because placeLeftEdge works relative
    // to the parent's origin.
    placeLeftEdge(*numbersBox, 0);

    ButtonDef reset;
    reset.defaultImage = consts.LargeButtonImageName;
    reset.over = consts.LargeButtonOverImageName;
    reset.text = i10l.getString("ResetButtonText");
    reset.font = consts.fontName;
    reset.size = float(consts.buttonFontSize);
    reset.textColor = sidePages::toColor(consts.titleColor);
    reset.onRelease = [this] { askReset(); };
    reset.id = "reset";
    resetButton = ui::newButton(reset);
    c.insert(resetButton);
    resetButton->y = (2 + kResetRowStep) * r;
    placeLeftEdge(*resetButton, 0);

    // Taken once every row is in place, since a control added later would shift the box's centre.
    // If that centre is at y = 144 and the content is 600 high, the group goes to 300 + 40 - 144 =
    // 196.
    const pf::Vec2 centre = sidePages::boxCentre(c);
    c.x = pf::kContentWidth / 2 - centre.x;
    c.y = pf::kContentHeight / 2 + kControlsBelowCentre - centre.y;

    aboutButton = sidePages::newCornerButton(v, "about", true, [this] { openAbout(); });
    backButton = sidePages::newCornerButton(v, "back", false, [this] { goBack(); });
}

void SettingsPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

void SettingsPage::showSwitches() {
    musicOn->Show(!AppState.isMusicMuted);
    musicOff->Show(AppState.isMusicMuted);
    sfxOn->Show(!AppState.isSFXMuted);
    sfxOff->Show(AppState.isSFXMuted);
}

// The flag flips first because showSwitches and the choice between muting and resuming both read
// the new value.
void SettingsPage::toggleMusic() {
    AppState.isMusicMuted = !AppState.isMusicMuted;
    showSwitches();
    if (AppState.isMusicMuted)
        music.muteMusic();
    else
        music.resumeMusic();
}

// Unlike toggleMusic, this changes only the flag and the pictures and makes no call to the music
// object.
void SettingsPage::toggleSFX() {
    AppState.isSFXMuted = !AppState.isSFXMuted;
    showSwitches();
}

bool SettingsPage::onDiffTouch(const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(diffRow.get(), e.id);
        return true;
    }
    // Touches that did not begin on the row are consumed without effect.
    if (rt.focus(e.id) != diffRow.get() || e.phase == pf::TouchPhase::Moved) return true;
    rt.setFocus(nullptr, e.id);
    const pf::Bounds b = diffRow->contentBounds();
    // The level changes only if the finger is lifted inside the row. Sliding off first, or a
    // cancelled touch, gives up the focus and leaves the level alone. The bounds are read on
    // release, so they fit the name now shown.
    if (e.phase == pf::TouchPhase::Ended && b.contains(e.x, e.y) && !m_wayOut.leaving()) nextDifficulty();
    return true;
}

void SettingsPage::nextDifficulty() {
    music.playEventSound("buttonSelect");
    // Cycles 1, 2, 3 and back to 1: 2 % 3 + 1 = 3, then 3 % 3 + 1 = 1.
    character.diffLevel = character.diffLevel % 3 + 1;
    diffName->setText(i10l.getListItem("diffLevels", character.diffLevel));
}

void SettingsPage::askReset() {
    BoxDef d;
    d.title = i10l.getString("ResetScoreTitle");
    d.text = i10l.getString("ResetScoreText");
    d.showButton = true;
    // The box outlives the page on the stage: its answers reach no page state.
    d.onok = [](const pf::TouchEvent&) { character.ResetActivity(); };
    d.oncancel = [](const pf::TouchEvent&) {};
    d.width = kResetBoxWidth;
    d.x = pf::kContentWidth / 2;
    d.y = pf::kContentHeight / 2;
    // Kept so that dumpState can ask whether the box is still alive; a non-null pointer alone does
    // not mean that it is open.
    resetBox = utils::messageBox(d);
}

// The move waits for the next scene-change tick instead of freeing this page inside its own
// button's touch; a second press meanwhile finds the page leaving.
void SettingsPage::openAbout() {
    m_wayOut.take([this] {
        after(kSceneChangeDelayMs,
                                                            [] { pf::rt().scenes().gotoScene(consts.aboutName); });
    });
}

// Shares the latch with openAbout: if both buttons are pressed within the 10 ms delay, the second
// press does nothing.
void SettingsPage::goBack() {
    m_wayOut.take([this] {
        after(kSceneChangeDelayMs, [] { gotoMainScreen(); });
    });
}

std::optional<pf::Json> SettingsPage::dumpState() const {
    pf::Json j;
    j["musicMuted"] = AppState.isMusicMuted;
    j["sfxMuted"] = AppState.isSFXMuted;
    // Reports the picture actually visible rather than the flag, so a switch out of step with
    // musicMuted shows up in the dump.
    j["musicSwitch"] = musicOn && musicOn->isVisible ? "on" : "off";
    j["sfxSwitch"] = sfxOn && sfxOn->isVisible ? "on" : "off";
    j["diffLevel"] = character.diffLevel;
    j["diffName"] = diffName ? diffName->text() : "";
    j["showNumbers"] = numbersBox && numbersBox->State();
    j["resetBoxOpen"] = resetBox && resetBox->isAlive();
    j["leaving"] = m_wayOut.leaving();
    // Gives the centre of the control's box in content space, which includes the offset of the
    // controls group, or a null value if the control has not been built.
    auto at = [](const pf::DisplayPtr& o) {
        if (!o) return pf::Json();
        const pf::Bounds b = o->contentBounds();
        return pf::Json{{"x", (b.xMin + b.xMax) / 2}, {"y", (b.yMin + b.yMax) / 2}};
    };
    j["music"] = at(musicOn);
    j["sfx"] = at(sfxOn);
    j["difficulty"] = at(diffRow);
    j["numbers"] = at(numbersBox);
    j["reset"] = at(resetButton);
    j["about"] = at(aboutButton);
    j["back"] = at(backButton);
    return j;
}

void registerSettingsPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.SettingsScreenName, [] { return std::make_unique<SettingsPage>(); });
}
