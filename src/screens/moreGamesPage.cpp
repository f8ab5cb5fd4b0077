/*
 * Builds one page per entry of consts.moreGamesList side by side in a strip, each a screen width
 * after the one before, so turning a page is a single tween of the strip's x. Swipes and arrow
 * keys both end in showPage, which also crossfades the dots and keeps `page` in step. A touch too
 * short for a swipe goes to openStorePage instead. Page numbers count from 1 while the `pages`
 * vector counts from 0, hence the n - 1 at each access. Once goBack has been taken, m_wayOut holds
 * off page touches and keys until create resets it.
 */
#include "screens/moreGamesPage.h"

#include <cmath>
#include <cstdlib>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Analytics.h"
#include "platform/Links.h"
#include "platform/Services.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr float kPictureSide = 512;
constexpr float kPictureScale = 0.8f;
constexpr float kDescShiftX = 232;
constexpr float kDescShiftY = 192;
constexpr float kStripInset = 20;
constexpr float kDotsAboveBottom = 12;
constexpr float kAreaHeightCut = 200;
constexpr double kSceneChangeDelayMs = 10;

pf::Color rgb(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), 1};
}

}  // namespace

// Page n is placed (n - 1) screen widths into the strip: with a screen 1000 wide, page 3 stands at
// x = 2000, and showPage(3) moves the strip 2000 left of its origin. The two formulas must stay
// matched.
MoreGamesPage::GamePage MoreGamesPage::buildPage(const OtherGame& game, int n) {
    GamePage p;
    p.game = game;
    p.group = pf::newGroup(strip.get());
    p.group->name = game.key;
    p.group->x = float(AppState.screenW) * float(n - 1);

    const float areaW = float(AppState.screenW) - float(consts.screenEdge);
    const float areaH = float(AppState.maxContentY) - kAreaHeightCut;
    p.touchArea = pf::newRect(areaW / 2, areaH / 2, areaW, areaH, p.group.get());
    p.touchArea->isVisible = false;
    // The rectangle is never drawn, so it has to be made hit-testable explicitly to receive the
    // touches of the page.
    p.touchArea->isHitTestable = true;
    // The listener captures the page number, not a reference to the GamePage: `p` is a local that
    // is handed back by value, and its place in `pages` may move while the vector grows.
    p.touchArea->setTouchListener([this, n](const pf::TouchEvent& e) { return onPageTouch(n, e); });
    ui::makeFocusable(p.touchArea);

    const pf::Json texts = i10l.getRecordItem("moreGames", game.key);
    // Gives an empty string when the game has no record, or the member is absent or not a string,
    // so a missing translation leaves a blank text rather than throwing.
    auto text = [&](const char* member) {
        const auto it = texts.is_object() ? texts.find(member) : texts.end();
        return texts.is_object() && it != texts.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto title = sidePages::newLabel(*p.group, text("title"), float(consts.headerFontSize), consts.textBoxTextColor);
    title->x = areaW / 2;
    title->y = 0;

    pf::SheetDef sheet;
    sheet.file = consts.moreGamesDir + game.key + ".jpg";
    sheet.frameWidth = sheet.sheetWidth = kPictureSide;
    sheet.frameHeight = sheet.sheetHeight = kPictureSide;
    pf::SheetPtr pictureSheet = pf::rt().loadSheet(sheet);
    p.picture = pictureSheet ? pf::newImage(pictureSheet, 1, kPictureSide, kPictureSide, p.group.get()) : nullptr;
    // 512 * 0.8 / 2 = 204.8, half the scaled width. The vertical position below uses the unscaled
    // half, 256, which leaves 51.2 units between title and picture. Both are computed even if the
    // picture failed to load, since the description is placed from them.
    const float pictureX = kPictureSide * kPictureScale / 2;
    const float pictureY = title->y + title->height() / 2 + kPictureSide / 2;
    if (p.picture) {
        p.picture->xScale = p.picture->yScale = kPictureScale;
        p.picture->x = pictureX;
        p.picture->y = pictureY;
        p.picture->setMask(consts.moreGamesDir + "mask.png");
    }

    // Takes the width left beside the picture, less 80 units, and allows two characters per font
    // size of it: 600 units at size 30 give 40.
    const int lineLength = int(std::floor((AppState.screenW - double(kPictureSide) - 80) / consts.textFontSize * 2));
    auto desc = utils::wrappedText(text("desc"), lineLength, float(consts.textFontSize), consts.fontName,
                                   rgb(consts.textBoxTextColor));
    p.group->insert(desc);
    desc->x = pictureX + kDescShiftX;
    desc->y = pictureY - kDescShiftY;
    return p;
}

void MoreGamesPage::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    m_wayOut.reset();
    page = 0;
    pages.clear();
    pf::Group& v = view();
    utils::createBG(&v, true);

    strip = pf::newGroup(&v);
    strip->name = "strip";
    for (size_t i = 0; i < consts.moreGamesList.size(); ++i)
        pages.push_back(buildPage(consts.moreGamesList[i], int(i + 1)));
    // The pages' content hangs below their origin: the strip's origin is lifted so that a page
    // sits centred on the content centre instead of running off the bottom of the screen.
    float pageCentreY = 0;
    // Measured while the strip is still at its initial position, so the bounds are relative to the
    // strip's origin. Page 1 stands for the rest: bounds from -30 to 610 give a centre of 290, and
    // the strip is lifted by that much.
    if (!pages.empty()) {
        const pf::Bounds b = pages.front().group->contentBounds();
        pageCentreY = (b.yMin + b.yMax) / 2;
    }
    stripOrigin = {float(AppState.sceneX) + kStripInset, pf::kContentHeight / 2 - pageCentreY};
    strip->x = stripOrigin.x;
    strip->y = stripOrigin.y;

    dots = pf::newGroup(&v);
    dots->name = "dots";
    for (size_t i = 0; i < pages.size(); ++i) {
        GamePage& p = pages[i];
        p.dot = assetLoader.NewImage("stripPoint", 1);
        dots->insert(p.dot);
        p.dot->x = float(i + 1) * p.dot->width();
        // The lit dot lies exactly over the plain one and starts transparent; changing page fades
        // just this upper image.
        p.litDot = assetLoader.NewImage("stripPoint", 2);
        dots->insert(p.litDot);
        p.litDot->x = p.dot->x;
        p.litDot->alpha = 0;
    }
    const pf::Vec2 dotsCentre = sidePages::boxCentre(*dots);
    dots->x = pf::kContentWidth / 2 - dotsCentre.x;
    dots->y = float(AppState.maxContentY) - dots->height() - kDotsAboveBottom - dotsCentre.y;

    if (!pages.empty()) {
        // Page 1 is set up here because showPage would also play "draw". The strip already stands
        // at the target, so what visibly changes is the first dot.
        page = 1;
        pf::TweenDef slide;
        slide.time = kSlideMs;
        slide.x = stripOrigin.x;
        animate(strip, slide);
        pf::TweenDef light;
        light.time = kDotFadeMs;
        light.alpha = 1;
        animate(pages.front().litDot, light);
    }

    backButton = sidePages::newCornerButton(v, "back", false, [this] { goBack(); });
    pf::services().analytics().logEvent(consts.analyticsEvents.moreGamesOpen);
}

void MoreGamesPage::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

void MoreGamesPage::showPage(int n) {
    // Ignoring numbers out of range lets the keyboard pass page + 1 or page - 1 without checking
    // for the ends, including when there are no pages.
    if (n < 1 || n > int(pages.size()) || n == page) return;
    pf::TweenDef slide;
    slide.time = kSlideMs;
    slide.x = stripOrigin.x - float(AppState.screenW) * float(n - 1);
    animate(strip, slide);
    pf::TweenDef fade;
    fade.time = kDotFadeMs;
    fade.alpha = 0;
    if (page >= 1) animate(pages[size_t(page - 1)].litDot, fade);
    fade.alpha = 1;
    animate(pages[size_t(n - 1)].litDot, fade);
    page = n;
    music.playEventSound("draw");
}

bool MoreGamesPage::onPageTouch(int n, const pf::TouchEvent& e) {
    pf::Runtime& rt = pf::rt();
    pf::DisplayObject* area = pages[size_t(n - 1)].touchArea.get();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(area, e.id);
        return true;
    }
    // A touch this area does not hold is swallowed, and so are moves: the strip does not follow
    // the finger, the direction is judged on release.
    if (rt.focus(e.id) != area || e.phase == pf::TouchPhase::Moved) return true;
    rt.setFocus(nullptr, e.id);
    if (m_wayOut.leaving()) return true;
    const float dx = e.x - e.xStart;
    if (std::abs(dx) >= float(consts.swipeThresh)) {
        // A swipe past either end turns nothing, yet it still returns below, so it cannot be
        // mistaken for a tap that opens the store.
        if (dx < 0 && n < int(pages.size())) showPage(n + 1);
        else if (dx > 0 && n > 1) showPage(n - 1);
        return true;
    }
    openStorePage(n);
    return true;
}

bool MoreGamesPage::onKeyboard(const pf::KeyEvent& e) {
    if (e.keyName != "left" && e.keyName != "right") return false;
    // Both phases of the arrow keys are consumed, but the page turns on the press, not again on
    // the release.
    if (e.phase == pf::KeyPhase::Down && !m_wayOut.leaving()) showPage(page + (e.keyName == "right" ? 1 : -1));
    return true;
}

void MoreGamesPage::openStorePage(int n) {
    const OtherGame& game = pages[size_t(n - 1)].game;
    music.playEventSound("buttonSelect");
    pf::services().analytics().logEvent(consts.analyticsEvents.moreGamesClick, {{"id", game.android}});
    const std::string url = utils::getStoreURL({game.ios, game.android});
    // The address is worked out beforehand and captured by value, so the delayed call needs
    // nothing from the page.
    after(kLinkDelayMs, [url] { pf::services().links().openUrl(url); });
}

void MoreGamesPage::goBack() {
    m_wayOut.take([this] {
        // The scene change runs a moment after the loading sign is put up, not in the same call;
        // `take` keeps a second press from queuing another one.
        utils::showLoading(&view());
        after(kSceneChangeDelayMs, [] { gotoMainScreen(); });
    });
}

std::optional<pf::Json> MoreGamesPage::dumpState() const {
    pf::Json j;
    j["page"] = page;
    j["pages"] = pages.size();
    j["stripX"] = strip ? strip->x : 0.f;
    // How far the strip has slid left: 0 on page 1 and screenW * (page - 1) once a slide has
    // settled.
    j["stripOffset"] = strip ? stripOrigin.x - strip->x : 0.f;
    pf::Json lit = pf::Json::array();
    for (const GamePage& p : pages) lit.push_back(p.litDot ? p.litDot->alpha : 0.f);
    j["dotsLit"] = lit;
    if (page >= 1) j["game"] = pages[size_t(page - 1)].game.key;
    j["leaving"] = m_wayOut.leaving();
    if (backButton) j["back"] = {{"x", backButton->x}, {"y", backButton->y}};
    return j;
}

void registerMoreGamesPage(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.MoreGamesScreenName, [] { return std::make_unique<MoreGamesPage>(); });
}
