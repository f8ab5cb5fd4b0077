/*
 * Asks one question with two large buttons, then turns the same page into one of two follow-ups
 * instead of opening a new scene. create() lays out the question, pressUpper() and pressLower()
 * read `state` to decide what a press means, and answerYes() or answerNo() rewrites the texts and
 * leaves a single button in the middle. Only create() goes back to the question. Both ways out run
 * through leaveFor(), and the presses check the same m_wayOut, so no answer is taken while the
 * page is leaving.
 */
#include "screens/feedbackPage.h"

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr float kIconScale = 0.4f;
constexpr float kIconInset = 14;
constexpr float kIconRaise = 3;
constexpr float kTitleGap = 50;
constexpr int kNoTextLineLength = 50;
constexpr double kSceneChangeDelayMs = 10;

using sidePages::newLabel;

float centreX() { return pf::kContentWidth / 2; }
float centreY() { return pf::kContentHeight / 2; }

}  // namespace

// Question falls under default, so a newly added state would be reported as "question" until it
// gets its own case.
const char* FeedbackPage::stateName(State s) {
    switch (s) {
        case State::Yes: return "yes";
        case State::No: return "no";
        default: return "question";
    }
}

// The icon's centre lands its own width less 14 inside the button's left edge. For a button 400
// wide at x 320 and an icon 60 wide: 320 - 200 + 60 - 14 = 166.
void FeedbackPage::placeIcon(pf::Image& icon, const Button& b) {
    icon.x = b.x - b.width() / 2 + icon.width() - kIconInset;
    icon.y = b.y - kIconRaise;
}

// Reads the icon's position and the label's current width, so call it after placeIcon() and after
// setText(). With the icon at 166 and 60 wide, the text starts at 212.
void FeedbackPage::placeLabel(pf::Text& label, const pf::Image& icon) {
    label.x = icon.x + icon.width() - kIconInset + label.width() / 2;
    label.y = icon.y;
}

void FeedbackPage::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    m_wayOut.reset();
    state = State::Question;
    // These two are made only by answerNo(), so objects from an earlier no-answer have to be
    // dropped here.
    noText.reset();
    mailIcon.reset();
    pf::Group& v = view();
    utils::createBG(&v, true);

    title = newLabel(v, i10l.getString("feedbackPageTitle"), float(consts.titleFontSize), consts.headerTextColor);
    title->x = centreX();
    title->y = float(AppState.sceneY) + title->height() + kTitleGap;
    subtitle = newLabel(v, "", float(consts.titleFontSize), consts.headerTextColor);
    subtitle->x = centreX();
    subtitle->y = title->y + title->height();
    subtitle->isVisible = false;

    // The release handler copies `this` and `action`, because it runs long after this lambda's
    // locals are gone.
    auto bigButton = [&](void (FeedbackPage::*action)()) {
        ButtonDef d;
        d.defaultImage = consts.LargeButtonImageName;
        d.over = consts.LargeButtonOverImageName;
        d.onRelease = [this, action] { (this->*action)(); };
        auto b = ui::newButton(d);
        v.insert(b);
        b->x = centreX();
        return b;
    };
    upperButton = bigButton(&FeedbackPage::pressUpper);
    // With a buttonHeight of 100 the upper button sits 100 above the centre and the lower one 50
    // below it, 150 apart.
    upperButton->y = centreY() - float(consts.buttonHeight);
    lowerButton = bigButton(&FeedbackPage::pressLower);
    lowerButton->y = centreY() + float(consts.buttonHeight) / 2;

    const float labelSize = float(consts.messageTextFontSize + 4);
    starsIcon = assetLoader.NewImage("stars", 1, kIconScale);
    v.insert(starsIcon);
    placeIcon(*starsIcon, *upperButton);
    upperLabel = newLabel(v, i10l.getString("feedbackPageYesButton"), labelSize, consts.titleColor);
    placeLabel(*upperLabel, *starsIcon);
    noIcon = assetLoader.NewImage("feedbackIcons", 2, kIconScale);
    v.insert(noIcon);
    placeIcon(*noIcon, *lowerButton);
    lowerLabel = newLabel(v, i10l.getString("feedbackPageNoButton"), labelSize, consts.titleColor);
    placeLabel(*lowerLabel, *noIcon);

    bottomText = newLabel(v, i10l.getString("feedbackPageThanks"), float(consts.messageTextFontSize + 2),
                          consts.headerTextColor);
    bottomText->x = centreX();
    bottomText->y = pf::kContentHeight - 2 * bottomText->height();

    aboutButton = sidePages::newCornerButton(v, "about", true, [this] { openAbout(); });
    backButton = sidePages::newCornerButton(v, "back", false, [this] { goBack(); });
}

void FeedbackPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

void FeedbackPage::pressUpper() {
    if (state == State::Question && !m_wayOut.leaving()) answerYes();
}

// One button, three meanings: it answers no first, then opens the rating page or the mail. The
// last two leave `state` alone, so they can be repeated.
void FeedbackPage::pressLower() {
    if (m_wayOut.leaving()) return;
    switch (state) {
        case State::Question: answerNo(); break;
        case State::Yes: utils::openRateUsURL(); break;
        case State::No: utils::openMail(); break;
    }
}

void FeedbackPage::answerYes() {
    state = State::Yes;
    title->setText(i10l.getString("feedbackPageYesTitle"));
    subtitle->setText(i10l.getString("feedbackPageYesSubTitle"));
    subtitle->isVisible = true;
    bottomText->setText(i10l.getString("feedbackPageYesText"));
    bottomText->x = centreX();
    // The order matters from here: the icon is placed from the button's new y, and the label from
    // the icon and its own new text.
    lowerButton->y = centreY();
    noIcon->isVisible = false;
    placeIcon(*starsIcon, *lowerButton);
    lowerLabel->setText(i10l.getString("feedbackPageRateButton"));
    placeLabel(*lowerLabel, *starsIcon);
    upperButton->Show(false);
    upperLabel->isVisible = false;
}

void FeedbackPage::answerNo() {
    state = State::No;
    pf::Group& v = view();
    title->setText(i10l.getString("feedbackPageNoTitle"));
    subtitle->setText(i10l.getString("feedbackPageNoSubTitle"));
    subtitle->isVisible = true;

    bottomText->isVisible = false;
    const Rgba& c = consts.headerTextColor;
    noText = utils::wrappedText(i10l.getString("feedbackPageNoText"), kNoTextLineLength, float(consts.textFontSize),
                                consts.fontName, {float(c[0]), float(c[1]), float(c[2]), 1});
    v.insert(noText);
    // Unlike the centred labels, the wrapped group is placed by its left edge, hence the half
    // width taken off.
    noText->x = centreX() - noText->width() / 2;
    noText->y = pf::kContentHeight - 2 * noText->height();

    lowerButton->y = centreY();
    noIcon->isVisible = false;
    starsIcon->isVisible = false;
    mailIcon = assetLoader.NewImage("feedbackIcons", 1, kIconScale);
    v.insert(mailIcon);
    placeIcon(*mailIcon, *lowerButton);
    lowerLabel->setText(i10l.getString("feedbackPageMailButton"));
    // The mail icon was inserted after the label, so the label is raised above it again.
    lowerLabel->toFront();
    placeLabel(*lowerLabel, *mailIcon);
    upperButton->Show(false);
    upperLabel->isVisible = false;
}

void FeedbackPage::leaveFor(const std::string& sceneName) {
    m_wayOut.take([this, sceneName] {
        utils::showLoading(&view());
        // The scene changes in a later timer step, after the loading text has been added. The
        // callback needs only the copied name, not the page.
        after(kSceneChangeDelayMs, [sceneName] {
            if (sceneName == consts.MenuScreenName)
                gotoMainScreen();
            else
                pf::rt().scenes().gotoScene(sceneName);
        });
    });
}

void FeedbackPage::openAbout() {
    leaveFor(consts.aboutName);
}

void FeedbackPage::goBack() {
    leaveFor(consts.MenuScreenName);
}

// Can be called before create(): absent texts give an empty string and absent buttons a null
// position. A hidden subtitle also reads as empty.
std::optional<pf::Json> FeedbackPage::dumpState() const {
    pf::Json j;
    j["state"] = stateName(state);
    j["title"] = title ? title->text() : "";
    j["subtitle"] = subtitle && subtitle->isVisible ? subtitle->text() : "";
    j["lowerLabel"] = lowerLabel ? lowerLabel->text() : "";
    j["upperVisible"] = upperButton && upperButton->isVisible;
    j["leaving"] = m_wayOut.leaving();
    auto at = [](const pf::DisplayPtr& o) { return o ? pf::Json{{"x", o->x}, {"y", o->y}} : pf::Json(); };
    j["upper"] = at(upperButton);
    j["lower"] = at(lowerButton);
    j["about"] = at(aboutButton);
    j["back"] = at(backButton);
    return j;
}

void registerFeedbackPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.FeedbackScreenName, [] { return std::make_unique<FeedbackPage>(); });
}
