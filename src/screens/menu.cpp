/*
 * Builds the main menu, keeps its background moving and leads to the other pages. create() works
 * from back to front, and the order also carries positions: the gift, the sparkles and the boost
 * meter are placed by buttons made before them. The hearts and sparkles then run on by themselves,
 * as startWave() and sparkleCycle() schedule their own next round. Starting play or opening the
 * room locks the menu through `m_leaving`, while the store and the side pages just show a loading
 * text for a while.
 */
#include "screens/menu.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStoreView.h"
#include "platform/Alert.h"
#include "platform/GameNetwork.h"
#include "platform/Services.h"
#include "play/particleEffect.h"
#include "state/user.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"
#include "ui/focus.h"

namespace {

constexpr double kLoadingHideMs = 1000;
// Much shorter than kLoadingHideMs, so the loading text is up before the page opens and still
// there when it does.
constexpr double kPageOpenDelayMs = 100;
constexpr double kSceneChangeDelayMs = 10;
constexpr double kSecondSparkleDelayMs = 4000;
constexpr double kSparkleRestMs = 5000;
constexpr double kSparkleLegMs = 1400;
constexpr double kGlobalBoostUpdateMs = 500;
// The meter stands in the left column between the more-games button and the bottom strip: at
// full size its 512-unit bar would run over both.
constexpr float kGlobalBoostSize = 0.7f;
constexpr float kGlobalBoostBottom = 128;  // above the visible bottom edge, clear of the strip
constexpr float kButtonStep = 150;
constexpr float kStripScale = 37.5f;
constexpr float kLoadingShift = 200;

// Kept outside the scene object, so the colours go on from where they were when the menu is built
// again. It starts at 1 and is stepped within 1 to kHeartColours.
int& colourIndex() {
    static int index = 1;
    return index;
}

pf::Color rgb(const Rgb& c, float a = 1) {
    return {float(c[0]), float(c[1]), float(c[2]), a};
}

float centreX() { return pf::kContentWidth / 2; }

}  // namespace

// The hooks are tested before they are called, so the menu works with none installed and simply
// shows no meter.
MenuHooks& menuHooks() {
    static MenuHooks hooks;
    return hooks;
}

int Menu::heartColourIndex() { return colourIndex(); }
// The index goes to consts.color() as it is given, so it has to be within 1 to kHeartColours.
void Menu::setHeartColourIndex(int index) { colourIndex() = index; }

void Menu::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    m_leaving = false;
    // Comes before the first wave, which already draws its positions from the random generator.
    pf::rt().reseedRandom();
    pf::Group& v = view();

    utils::createBG(&v);
    // Hearts of later waves go into this group, made right after the background, and so stay
    // behind the buttons and the title however late they are added.
    hearts = pf::newGroup(&v);
    hearts->name = "hearts";
    startWave(1);

    addIconButtons(v);
    addTitleAndGift(v);
    for (const ButtonPtr& b : {storeButton, feedbackButton, settingsButton, cupButton, moreGamesButton})
        utils::scaleButton(b, this, 0.95f, 1000);
    utils::scaleButton(gift, this, 0.95f, 1000);
    utils::scaleButton(titleGroup, this, 0.95f, 2000);
    addSparkles(v);
    addGlobalBoost(v);

    // The first menu of a run goes through initData(). The flag is cleared at once, so later
    // visits take the other branch and just start the music.
    if (AppState.appStart) {
        AppState.appStart = false;
        initData();
    } else {
        after(kSceneChangeDelayMs, [] { music.playMenuBackground(); });
    }
}

// The four buttons on the black strip, and more games in the top left corner. Their own pictures
// are hidden: only the icons show.
void Menu::addIconButtons(pf::Group& v) {
    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    auto strip = assetLoader.NewImage("barBlack");
    v.insert(strip);
    strip->anchorX = 0;
    // Long enough for every device's screen; a wider window stretches it to its right edge.
    strip->xScale = std::max(kStripScale, float(AppState.maxContentX - AppState.sceneX) / std::max(strip->width(), 1.f));
    strip->x = sceneX;
    strip->y = float(AppState.maxContentY) - 60;

    auto iconButton = [&](const char* icon, std::function<void()> action) {
        auto b = ui::newRoundImageButton(icon, [action] { action(); });
        v.insert(b);
        if (b->normalImage()) b->normalImage()->alpha = 0;
        if (b->pressedImage()) b->pressedImage()->alpha = 0;
        return b;
    };
    storeButton = iconButton("cart", [this] { openStore(); });
    feedbackButton = iconButton("rateus", [this] { openPage(consts.FeedbackScreenName); });
    settingsButton = iconButton("settings", [this] { openPage(consts.SettingsScreenName); });
    cupButton = iconButton("cup", [this] { showLeaderboards(); });
    const ButtonPtr bottom[] = {storeButton, feedbackButton, settingsButton, cupButton};
    for (int i = 0; i < 4; ++i) {
        // The buttons stand 150, 300, 450 and 600 units from the left edge, in the order of the
        // array.
        bottom[i]->x = sceneX + kButtonStep * float(i + 1);
        bottom[i]->y = strip->y;
    }
    moreGamesButton = iconButton("orbelwickIcon", [this] { openPage(consts.MoreGamesScreenName); });
    // Half the size plus 16 leaves a margin of 16 to the corner: a button 100 wide has its centre
    // at 66.
    moreGamesButton->x = sceneX + moreGamesButton->width() / 2 + 16;
    moreGamesButton->y = sceneY + moreGamesButton->height() / 2 + 16;
}

// The title starts play; the gift, shown once the game has been played, leads to the room.
void Menu::addTitleAndGift(pf::Group& v) {
    titleGroup = pf::newGroup(&v);
    titleGroup->name = "title";
    auto heart = assetLoader.NewImage("heart", 1, 4);
    titleGroup->insert(heart);
    heart->y = 70;
    auto title = assetLoader.NewImage("title");
    titleGroup->insert(title);
    titleGroup->x = centreX();
    titleGroup->y = float(AppState.sceneY) + title->height() / 2 + 100;
    titleGroup->setTouchListener([this](const pf::TouchEvent& e) { return focusTouch(*titleGroup, e, &Menu::play); });
    ui::makeFocusable(titleGroup);

    gift = assetLoader.NewImage("gift");
    v.insert(gift);
    gift->name = "gift";
    gift->x = float(AppState.maxContentX) - gift->width() / 2 - float(consts.gridOffset);
    gift->y = feedbackButton->y - 12;
    gift->isVisible = !AppState.isFirstTime;
    gift->setTouchListener([this](const pf::TouchEvent& e) { return focusTouch(*gift, e, &Menu::openRoom); });
    ui::makeFocusable(gift);
}

// Two sparkles, on more games and on feedback, twinkling out of step.
void Menu::addSparkles(pf::Group& v) {
    for (auto& s : sparkles) {
        s = assetLoader.NewImage("spark1", 1, 1);
        v.insert(s);
        s->xScale = s->yScale = 0.5f;
        s->alpha = 0;
    }
    sparkles[0]->x = moreGamesButton->x + 2;
    sparkles[0]->y = moreGamesButton->y - moreGamesButton->height() / 4 - 15;
    sparkles[1]->x = feedbackButton->x + 12;
    sparkles[1]->y = feedbackButton->y - feedbackButton->height() / 4;
    sparkleCycle(sparkles[0]);
    // A full cycle takes 5000 + 1400 + 1400 = 7800 ms for either sparkle, so the head start of
    // 4000 ms stays between them.
    after(kSecondSparkleDelayMs, [this] { sparkleCycle(sparkles[1]); });
}

// A new player sees no meter: there is nothing to boost yet.
void Menu::addGlobalBoost(pf::Group& v) {
    // Dropped first, so that the early returns below don't leave the meter of an earlier create()
    // behind.
    globalBoostMeter.reset();
    if (AppState.isFirstTime || !consts.showGlobalBoost || !menuHooks().newGlobalBoost) return;
    globalBoostMeter = menuHooks().newGlobalBoost(v, this, kGlobalBoostSize, moreGamesButton->x,
                                                  float(AppState.maxContentY) - kGlobalBoostBottom);
    if (!globalBoostMeter || !menuHooks().updateGlobalBoost) return;
    // Within the delay the meter may go away or the hook may be taken out, so the timer holds the
    // meter weakly and tests both again.
    std::weak_ptr<pf::DisplayObject> weak = globalBoostMeter;
    after(kGlobalBoostUpdateMs, [weak] {
        if (auto m = weak.lock(); m && menuHooks().updateGlobalBoost) menuHooks().updateGlobalBoost(m);
    });
}

void Menu::enter(const pf::SceneParams&) {
    setCurrentScene(this);
    // Paired with particleEffect::End() in exit().
    particleEffect::Begin();
}

void Menu::exit() {
    GameScene::exit();
    particleEffect::End();
}

// Odd waves send one heart down and one up, even waves one to the right and one to the left. With
// a screen 960 high, `off` is 80 and `dy` 768, so the falling heart starts 80 above the top edge
// and ends 688 below it.
void Menu::startWave(int n) {
    wave = n;
    const int w = int(AppState.screenW), h = int(AppState.screenH);
    const float sceneX = float(AppState.sceneX), sceneY = float(AppState.sceneY);
    const float off = float(AppState.screenH / 12);
    pf::Random& rng = pf::random();
    if (n % 2 == 1) {
        const float dy = float(AppState.screenH * 4 / 5);
        addHeart(float(rng.range(w / 4, w / 3)), sceneY - off, 0, dy, 270);
        addHeart(float(rng.range(w * 2 / 3, w * 3 / 4)), float(AppState.maxContentY) + off, 0, -dy, 270);
    } else {
        const float dx = float(AppState.screenW * 4 / 5);
        // The two rows can't meet: with a height of 960 the first heart flies 240 to 320 below the
        // top edge and the second 640 to 720.
        addHeart(sceneX - off, sceneY + float(rng.range(h / 4, h / 3)), dx, 0, -90);
        addHeart(float(AppState.maxContentX) + off, sceneY + float(rng.range(h * 2 / 3, h * 3 / 4)), -dx, 0, -90);
    }
    // Each wave starts the next, so the waves go on until the timers of the scene are stopped.
    after(kWaveGapMs, [this, n] { startWave(n + 1); });
}

// Flight and fade run side by side on the same heart, and the end of the fade removes it. Starting
// from 90, an end rotation of 270 or -90 is half a turn one way or the other.
void Menu::addHeart(float x, float y, float dx, float dy, float endRotation) {
    auto heart = assetLoader.NewImage("heartGray");
    hearts->insert(heart);
    heart->name = "heart";
    heart->x = x;
    heart->y = y;
    heart->rotation = 90;
    heart->setFillColor(rgb(consts.color(colourIndex())));
    // Stepped after use, so neighbouring hearts get neighbouring colours. The last index gives
    // kHeartColours % kHeartColours + 1 = 1 and the round begins again.
    colourIndex() = colourIndex() % kHeartColours + 1;

    pf::TweenDef move;
    move.time = kHeartFlightMs;
    move.x = x + dx;
    move.y = y + dy;
    move.rotation = endRotation;
    animate(heart, move);

    pf::TweenDef fade;
    fade.delay = kHeartFadeDelayMs;
    fade.time = kHeartFadeMs;
    fade.alpha = 0;
    std::weak_ptr<pf::DisplayObject> weak = heart;
    fade.onComplete = [weak] {
        if (auto h = weak.lock()) h->removeSelf();
    };
    animate(heart, fade);
}

// One round is a rest, a rise and a fall, each started by the end of the one before. The steps
// hold the image weakly, so the chain ends by itself once the image is gone.
void Menu::sparkleCycle(const std::shared_ptr<pf::Image>& spark) {
    std::weak_ptr<pf::Image> weak = spark;
    after(kSparkleRestMs, [this, weak] {
        auto s = weak.lock();
        if (!s) return;
        pf::TweenDef up;
        up.time = kSparkleLegMs;
        up.alpha = 0.8f;
        up.xScale = up.yScale = 1;
        up.rotation = 30;
        up.onComplete = [this, weak] {
            auto s2 = weak.lock();
            if (!s2) return;
            pf::TweenDef down;
            down.time = kSparkleLegMs;
            down.alpha = 0;
            down.xScale = down.yScale = 0.5f;
            down.rotation = 0;
            down.onComplete = [this, weak] {
                if (auto s3 = weak.lock()) sparkleCycle(s3);
            };
            animate(s2, down);
        };
        animate(s, up);
    });
}

// Lets the title and the gift, which are plain display objects, act like buttons. The action is
// passed as a member pointer, so both share the same focus handling.
bool Menu::focusTouch(pf::DisplayObject& target, const pf::TouchEvent& e, void (Menu::*action)()) {
    pf::Runtime& rt = pf::rt();
    if (e.phase == pf::TouchPhase::Began) {
        rt.setFocus(&target, e.id);
        music.playEventSound("buttonSelect");
        return true;
    }
    if (e.phase == pf::TouchPhase::Moved) return true;
    // A touch that began elsewhere and ends here doesn't hold the focus, so it is passed on and
    // starts nothing.
    if (rt.focus(e.id) != &target) return false;
    // The focus is given back before the action runs, since the action may lead away from this
    // scene and its target.
    rt.setFocus(nullptr, e.id);
    (this->*action)();
    return true;
}

void Menu::play() {
    if (m_leaving) return;
    // Stays set until the next create(), so a second tap on the title or the gift during the delay
    // does nothing.
    m_leaving = true;
    utils::showLoading(&view(), "loading", true, kLoadingShift, float(consts.messageTitleFontSize));
    // Changing scene from a timer lets the touch handler return first, with the loading text
    // already in the view.
    after(kSceneChangeDelayMs, [] { pf::rt().scenes().gotoScene(consts.sizeSelectScreenName); });
}

void Menu::openRoom() {
    // Until the room's page is registered the gift stays inert: leaving for a missing scene
    // would strand the menu behind its loading text with every way out locked.
    if (m_leaving || !pf::rt().scenes().isRegistered(consts.roomPageScreenName)) return;
    m_leaving = true;
    utils::showLoading(&view(), "loading", true, kLoadingShift, float(consts.messageTitleFontSize));
    after(kSceneChangeDelayMs, [] { pf::rt().scenes().gotoScene(consts.roomPageScreenName); });
}

void Menu::showLoadingFor(double ms) {
    auto text = utils::showLoading(&view(), "loading", true, kLoadingShift, float(consts.messageTitleFontSize));
    // The text may have gone with the view before the timer fires, so the timer must not count on
    // it.
    std::weak_ptr<pf::Text> weak = text;
    after(ms, [weak] {
        if (auto t = weak.lock()) t->removeSelf();
    });
}

void Menu::openStore() {
    showLoadingFor(kLoadingHideMs);
    // The menu has nothing to update after a purchase.
    after(kPageOpenDelayMs, [] { gameStoreView::open({}); });
}

void Menu::openPage(const std::string& sceneName) {
    showLoadingFor(kLoadingHideMs);
    // The name is captured by value: the reference may no longer be valid when the timer fires.
    after(kPageOpenDelayMs, [sceneName] { pf::rt().scenes().gotoScene(sceneName); });
}

void Menu::showLeaderboards() {
    const std::string scope = "AllTime";
    if (user.isLoggedIn) {
        pf::services().gameNetwork().showLeaderboards(scope);
        return;
    }
    pf::AlertDef a;
    a.title = i10l.getString("noNetworkTitle");
    a.message = i10l.getString("noNetworkText");
    a.buttons = {i10l.getString("OK"), i10l.getString("Retry")};
    // Captures the scope and not the menu, so an answer given after the menu has gone does no
    // harm.
    a.onComplete = [scope](int button) {
        // Buttons are counted from 1 in the order of the list above, so 2 is Retry. Any other
        // answer just closes the alert.
        if (button != 2) return;
        // The leaderboards open if the login succeeds; if it fails, nothing more is shown.
        user.SilentLogin([scope](bool ok) {
            if (ok) pf::services().gameNetwork().showLeaderboards(scope);
        });
    };
    pf::services().alerts().show(std::move(a));
}

std::optional<pf::Json> Menu::dumpState() const {
    pf::Json j;
    j["wave"] = wave;
    // The colour the next heart will get, not that of the last one, because addHeart() steps the
    // index after using it.
    j["heartColourIndex"] = colourIndex();
    // Hearts leave the group when their fade ends, so this counts the ones still in flight.
    j["hearts"] = hearts ? hearts->numChildren() : 0;
    j["giftVisible"] = gift && gift->isVisible;
    j["globalBoost"] = bool(globalBoostMeter);
    j["overlayShowing"] = overlayShowing;
    j["leaving"] = m_leaving;
    // Gives null for an object that has not been built, so a dump taken before create() still
    // works.
    auto at = [](const pf::DisplayPtr& o) { return o ? pf::Json{{"x", o->x}, {"y", o->y}} : pf::Json(); };
    j["title"] = at(titleGroup);
    j["gift"] = at(gift);
    j["store"] = at(storeButton);
    j["feedback"] = at(feedbackButton);
    j["settings"] = at(settingsButton);
    j["leaderboards"] = at(cupButton);
    j["moreGames"] = at(moreGamesButton);
    return j;
}

void registerMenu(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.MenuScreenName, [] { return std::make_unique<Menu>(); });
}
