// The UI kit on a page background: every kind of button and check box, then each popup, on the
// built resource folder's pictures. Headless, each view is a screenshot; in a window, the
// button page runs live.
//   glimmerdew-ui-gallery --headless --out DIR   writes ui_gallery_buttons.png, ui_gallery_message.png,
//                                                ui_gallery_message_plain.png, ui_gallery_purchase.png,
//                                                ui_gallery_notify.png, ui_gallery_loading.png
//   glimmerdew-ui-gallery                         shows the button page in a window
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace {

namespace fs = std::filesystem;

// The middle of the content area, where the three boxes are centred; the notice is placed from it
// as well, 128 units higher.
constexpr float kCentreX = pf::kContentWidth / 2;
constexpr float kCentreY = pf::kContentHeight / 2;

// What the game's start-up sets before any widget is made.
void prepareGame(pf::Runtime& rt) {
    // A build folder without the settings file is accepted: the load is skipped and consts keeps
    // the values it already has.
    const std::string settings = rt.storage().path("res/settings.json", pf::Folder::Resource);
    if (pf::Storage::exists(settings)) consts.loadSettingsFile(settings);
    i10l.useLanguage(consts.currentLanguage);
    // The order matters here: this replaces the whole shared record and then fills in the screen
    // size of rt, which setScreenSize reads on the next line. Swapped, consts would get the size
    // from before the reset.
    resetAppState(rt);
    consts.setScreenSize(AppState.screenW, AppState.screenH);
    music.reset();
    music.init();
}

// A small caption under a widget, so each sample says what it is.
void label(pf::Group& page, const std::string& text, float x, float y) {
    pf::TextDef d;
    d.text = text;
    d.font = consts.fontName;
    d.fontSize = 16;
    d.color = {0.2f, 0.15f, 0.15f, 1};
    d.x = x;
    d.y = y;
    d.parent = &page;
    pf::newText(d);
}

template <class W>
void place(pf::Group& page, const std::shared_ptr<W>& widget, float x, float y) {
    // The widget joins the page before it is positioned, so x and y are meant in the page's
    // coordinates. Being a template, this takes any shared widget type that has x and y.
    page.insert(widget);
    widget->x = x;
    widget->y = y;
}

// Every kind of button and check box. The pressed sample is held down by the caller.
pf::GroupPtr buttonPage(ButtonPtr& pressed) {
    // Callers drop the returned group, so it is the stage that keeps the page up until clearStage
    // empties it.
    auto page = pf::newGroup();
    utils::createBG(page.get());

    place(*page, ui::newDefaultButton("play"), 180, 90);
    label(*page, "newDefaultButton", 180, 145);
    auto disabled = ui::newDefaultButton("play");
    disabled->Enable(false);
    place(*page, disabled, 512, 90);
    label(*page, "disabled", 512, 145);
    // Handed back through the parameter because the caller needs this very button, to find its
    // bounds and to ask whether it is held.
    pressed = ui::newDefaultButton("play");
    place(*page, pressed, 844, 90);
    label(*page, "pressed", 844, 145);

    place(*page, ui::newImageButton("back"), 130, 260);
    label(*page, "newImageButton", 130, 330);
    place(*page, ui::newRoundImageButton("settings", {}, 0.75f), 330, 260);
    label(*page, "newRoundImageButton", 330, 330);
    place(*page, ui::newRectImageButton("timeIcon", {}, 0.75f, 0.5f), 530, 260);
    label(*page, "newRectImageButton", 530, 330);
    place(*page, ui::newRoundImageButton("erase", {}, 0.6f), 700, 260);
    label(*page, "close (round, 0.6)", 700, 330);
    place(*page, ui::newImageButton("musicOn"), 870, 260);
    label(*page, "sound switch", 870, 330);

    place(*page, ui::newTextImageButton("buyOKText", "moreheart", consts.LargeButtonImageName,
                                        consts.LargeButtonOverImageName, {}, 1, 0.5f, -120.f),
          280, 440);
    label(*page, "newTextImageButton (large)", 280, 495);
    place(*page, ui::newTextImageButton("3", "moreballs", "", "", {}, 0.75f, 0.5f, -20.f, 40.f), 620, 440);
    label(*page, "newTextImageButton (booster)", 620, 510);
    place(*page, ui::newTextImageButton("5", "stepIcon", "", "", {}, 0.75f, 0.6f, 0.f, 24.f, std::nullopt, true),
          850, 440);
    label(*page, "caption below", 850, 510);

    // A check box's origin is its box; the caption runs to the right of it.
    place(*page, ui::newDefaultCheckBoxButton("showNumbers", true), 70, 600);
    // The label is set 120 to the right of the box, towards the caption: 70 + 120 = 190 here, and
    // 390 + 120 = 510 for the unchecked one.
    label(*page, "newDefaultCheckBoxButton on", 190, 650);
    place(*page, ui::newDefaultCheckBoxButton("showNumbers", false), 390, 600);
    label(*page, "off", 510, 650);
    // One definition makes both plain samples; only state changes between the two calls, so text
    // and size stay the same.
    CheckBoxDef plain;
    plain.text = "Plain";
    plain.size = 24;
    plain.state = true;
    place(*page, ui::newCheckBoxButton(plain), 720, 600);
    label(*page, "newCheckBoxButton on", 760, 650);
    plain.state = false;
    place(*page, ui::newCheckBoxButton(plain), 890, 600);
    label(*page, "off", 920, 650);
    return page;
}

pf::GroupPtr plainPage() {
    auto page = pf::newGroup();
    utils::createBG(page.get());
    return page;
}

// Prints the path of a written picture to stdout and a failure to stderr, so the output of a good
// run is just the list of files.
bool shoot(pf::Runtime& rt, const fs::path& out, const std::string& name) {
    const std::string file = (out / ("ui_gallery_" + name + ".png")).string();
    if (!rt.screenshot(file)) {
        std::fprintf(stderr, "no screenshot %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// Children count from 1 and close up when one leaves, so the loop takes the first until none is
// left; stepping an index forward would skip every second child. It ends only because removeSelf
// takes the child off the stage at once.
void clearStage(pf::Runtime& rt) {
    while (rt.stage().numChildren() > 0) rt.stage().child(1)->removeSelf();
}

// Each view is built, given time to settle, shot and cleared before the next. The &= still calls
// shoot after an earlier failure, so one missing picture does not stop the later ones; it only
// turns the exit status to 1.
int runHeadless(pf::Runtime& rt, const fs::path& out) {
    bool ok = true;

    ButtonPtr pressed;
    buttonPage(pressed);
    // The bounds give the button's place on the screen, and their middle is a point sure to hit
    // it. They are kept in a copy, so the release below uses the same point.
    const pf::Bounds pb = pressed->contentBounds();
    rt.advance(50);
    rt.injectTouch(pf::TouchPhase::Began, (pb.xMin + pb.xMax) / 2, (pb.yMin + pb.yMax) / 2, 7);
    rt.advance(50);
    // The picture counts only if the touch really holds the button: when isPressed is false, shoot
    // is not called and the run fails.
    ok &= pressed->isPressed() && shoot(rt, out, "buttons");
    // The same touch id, 7, ends the press begun above. It is cancelled rather than ended, so it
    // does not count as a click, and it goes out while the button still exists.
    rt.injectTouch(pf::TouchPhase::Cancelled, (pb.xMin + pb.xMax) / 2, (pb.yMin + pb.yMax) / 2, 7);
    clearStage(rt);

    plainPage();
    BoxDef question;
    question.title = i10l.getString("ResetScoreTitle");
    question.text = i10l.getString("ResetScoreText");
    question.showButton = true;
    // The handlers do nothing, as no button of the box is pressed in this run.
    question.onok = [](const pf::TouchEvent&) {};
    question.oncancel = [](const pf::TouchEvent&) {};
    question.width = 240;
    question.x = kCentreX;
    question.y = kCentreY;
    auto box = utils::messageBox(question);
    rt.advance(50);
    ok &= shoot(rt, out, "message");
    box->removeSelf();
    clearStage(rt);

    plainPage();
    // The plain form of the box: showButton and both handlers are left at their defaults.
    BoxDef note;
    note.title = i10l.getString("gameEndTitle");
    note.text = i10l.getString("gameEndText");
    note.width = 512;
    note.x = kCentreX;
    note.y = kCentreY;
    box = utils::messageBox(note);
    rt.advance(50);
    ok &= shoot(rt, out, "message_plain");
    box->removeSelf();
    clearStage(rt);

    plainPage();
    BoxDef offer;
    offer.title = i10l.getString("buyExtendLifeTitle");
    offer.text = i10l.getString("buyMoreLifeText");
    offer.showButton = true;
    // The button captions and the picture go in by name, whereas title and text above are already
    // looked up in the current language.
    offer.okText = "buyOKText";
    offer.cancelText = "buyCancelText";
    offer.okImage = "moreheart";
    offer.onok = [](const pf::TouchEvent&) {};
    offer.oncancel = [](const pf::TouchEvent&) {};
    offer.width = 280;
    offer.x = kCentreX;
    offer.y = kCentreY;
    box = utils::purchasePopup(offer);
    // The bounce takes 450 ms; the shot comes after it has settled.
    rt.advance(700);
    ok &= shoot(rt, out, "purchase");
    box->removeSelf();
    clearStage(rt);

    plainPage();
    utils::notify(i10l.getListItem("levelSalutations", 1), i10l.getString("rankTitleText") + "4", i10l.rankName(4),
                  kCentreY - 128);
    // Mid-life: the drop-in (500 ms) is over, the fade (after 2000 ms more) has not begun.
    rt.advance(1500);
    ok &= shoot(rt, out, "notify");
    // This brings the notice to 1500 + 3000 = 4500 ms, well past the start of its fade at 2500 ms,
    // so it can finish before the stage is cleared.
    rt.advance(3000);
    clearStage(rt);

    auto page = plainPage();
    utils::showLoading(page.get(), "loading", true);
    // The second indicator, made with the default arguments, gets a group of its own so that both
    // forms show in one picture.
    auto corner = pf::newGroup();
    utils::showLoading(corner.get());
    rt.advance(50);
    ok &= shoot(rt, out, "loading");
    clearStage(rt);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Unknown arguments are ignored. --out consumes the argument after it; as the last one it
        // has no value, and the current folder stays in use.
        if (a == "--headless") headless = true;
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
    }
    pf::RuntimeDef def;
    def.headless = headless;
    def.softwareRenderer = headless;
    def.resourceDir = GD_UI_GALLERY_RES_DIR;
    // The process id gives each running gallery its own folder, so two at once do not share files,
    // and saved data stays out of the game's own documents.
    const fs::path scratch = fs::temp_directory_path() / ("gd_ui_gallery_" + std::to_string(::getpid()));
    def.documentsDir = (scratch / "docs").string();
    def.tempDir = (scratch / "tmp").string();
    int status = 0;
    {
        // The inner scope closes the audio first and the runtime second, the reverse of their
        // making, since audio refers to rt. Both are gone before the scratch folder is deleted.
        pf::Runtime rt(def);
        pf::AudioDef ad;
        ad.headless = headless;
        pf::Audio audio(rt, ad);
        prepareGame(rt);
        if (headless) {
            status = runHeadless(rt, out);
        } else {
            // Needed only for the call: nothing holds this button down in the window, so it looks
            // like the first sample until the player presses it.
            ButtonPtr pressed;
            buttonPage(pressed);
            rt.runLoop();
        }
        // music and AppState are globals that outlive this scope. They are emptied here so that
        // sheets and display objects they hold are released while the runtime still exists.
        music.reset();
        AppState = AppStateRecord();
    }
    // With an error code, remove_all does not throw on a file system error, so a failed clean-up
    // leaves the exit status alone.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
