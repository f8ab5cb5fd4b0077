// The popups of utils: message box, purchase popup, notice and loading text.
#include <algorithm>
#include <cmath>
#include <map>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "ui/focus.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace utils {

namespace {

constexpr float kCentreX = pf::kContentWidth / 2;
constexpr float kCentreY = pf::kContentHeight / 2;

pf::Color rgba(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

std::shared_ptr<pf::Text> embossed(const std::string& text, const std::string& font, float size, pf::Color color,
                                   pf::Group* parent) {
    pf::TextDef d;
    d.text = text;
    d.font = font;
    d.fontSize = size;
    d.color = color;
    d.embossed = true;
    d.parent = parent;
    return pf::newText(d);
}

// An open modal box: its outer group and what Enter and Escape press.
struct OpenBox {
    // All three are weak, so the list never keeps a closed box or its buttons alive. A box without
    // a given button has an empty pointer there.
    std::weak_ptr<pf::Group> box;
    std::weak_ptr<Button> ok, cancel;
};
// In order of opening, so the last entry is the topmost box.
std::vector<OpenBox>& openBoxes() {
    static std::vector<OpenBox> boxes;
    return boxes;
}

// A box may also be removed by its owner, without any button, so the list is cleaned whenever it
// is about to be used. A group that is still referenced but no longer alive counts as closed.
void forgetClosedBoxes() {
    auto& v = openBoxes();
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](const OpenBox& b) {
                               auto g = b.box.lock();
                               return !g || !g->isAlive();
                           }),
            v.end());
}

// The outer group with its touch blocker, on the stage above every scene.
pf::GroupPtr newModal(pf::GroupPtr& dialog) {
    // The blocker goes in first and the dialog after it, so the dialog's buttons lie above it and
    // get a touch before it does.
    auto box = pf::newGroup();
    const auto o = consts.getTransparentOverlayColor();
    auto blocker = pf::newRect(kCentreX, kCentreY, float(AppState.screenW), float(AppState.screenH), box.get());
    blocker->setFillColor(float(o[0]), float(o[1]), float(o[2]), float(o[3]));
    blocker->isVisible = false;
    // Needed because the rectangle is invisible: it is not drawn but still has to receive touches.
    // Its listener reports each one as handled, so nothing beneath the box gets it.
    blocker->isHitTestable = true;
    blocker->setTouchListener([](const pf::TouchEvent&) { return true; });
    dialog = pf::newGroup(box.get());
    return box;
}

// What a box's button does: the whole box goes first, then the caller's callback runs, so
// the callback may open another box.
ReleaseFn closeThen(std::weak_ptr<pf::Group> weakBox, std::function<void(const pf::TouchEvent&)> then) {
    // The box is held weakly because this function is stored in a button inside that same box; a
    // strong pointer would form a cycle and the box would never be freed.
    return [weakBox, then](const pf::TouchEvent& e) {
        if (auto box = weakBox.lock()) box->removeSelf();
        // Done before the callback, so that modalBoxOpen no longer counts this box while the
        // callback runs.
        forgetClosedBoxes();
        if (then) then(e);
        return true;
    };
}

// The background stretched under everything, then the children moved so that the dialog's
// origin is the centre of its bounds (the background's centre), placed at (x, y).
void finishDialog(pf::Group& dialog, float width, float bottom, float x, float y) {
    // The picture reaches 60 units beyond both 0 and `bottom`. With bottom 200 it is 320 high
    // around y = 100, from -60 to 260, and after the shift below it spans -160 to 160.
    auto bg = assetLoader.NewImageRect("popup", 1, width, bottom + 120);
    bg->y = bottom / 2;
    // The first position puts it behind the children already there. Call this function last:
    // children added later would miss the shift.
    dialog.insertAt(1, bg);
    for (const auto& child : dialog.children()) child->y -= bottom / 2;
    dialog.x = x;
    dialog.y = y;
}

void remember(const pf::GroupPtr& box, const ButtonPtr& ok, const ButtonPtr& cancel) {
    forgetClosedBoxes();
    openBoxes().push_back({box, ok, cancel});
    // The key router serves every box; it presses OK and Cancel through modalKey.
    ui::holdFocus(box);
    ui::installKeyRouter();
}

// Keyed by the id of the group that shows the text. The pointers are weak, so a text disappears
// together with its group.
std::map<uint64_t, std::weak_ptr<pf::Text>>& loadingTexts() {
    static std::map<uint64_t, std::weak_ptr<pf::Text>> texts;
    return texts;
}

}  // namespace

bool modalBoxOpen() {
    forgetClosedBoxes();
    return !openBoxes().empty();
}

bool modalKey(const pf::KeyEvent& e) {
    // Only the release of a key counts, so one key stroke presses a button once.
    if (e.phase != pf::KeyPhase::Up || !modalBoxOpen()) return false;
    // A copy, not a reference: the button's function removes entries from this list while it runs
    // and may add a new box.
    const OpenBox top = openBoxes().back();
    ButtonPtr button;
    if (e.keyName == "enter") button = top.ok.lock();
    else if (e.keyName == "back") button = top.cancel.lock();
    else return false;
    // A modal box keeps the back key even when it has no Cancel: it must not reach the app.
    if (!button || !button->isEnabled() || !button->onRelease) return e.keyName == "back";
    pf::TouchEvent ev;
    ev.phase = pf::TouchPhase::Ended;
    // The made-up touch starts and ends at the button's centre, so a callback that reads the
    // position sees a lift inside the button. With a left edge of 100 and a width of 60, x is 130.
    ev.x = ev.xStart = button->contentBounds().xMin + button->contentBounds().width() / 2;
    ev.y = ev.yStart = button->contentBounds().yMin + button->contentBounds().height() / 2;
    ev.target = button.get();
    // Called directly, not through the button's touch handler. The copy stays intact if the
    // callback replaces the button's own function.
    const ReleaseFn fn = button->onRelease;
    fn(ev);
    return true;
}

pf::GroupPtr messageBox(const BoxDef& def) {
    pf::GroupPtr dialog;
    auto box = newModal(dialog);
    const pf::Color color = rgba(consts.titleColor);
    // W is the width of the background, and b below is the running lower edge of the content. Each
    // part is placed from b and then moves it down; finishDialog centres the result at the end.
    float W = def.width.value_or(0.7f * pf::kContentWidth);

    auto title = embossed(def.title, consts.fontName, float(consts.messageTitleFontSize), color, dialog.get());
    title->y = -20;
    // The box grows only when the title is wider than W itself: with W 500, a title of 450 leaves
    // it alone and one of 520 makes it 640.
    if (title->width() > W) W = title->width() + 120;
    float b = title->y + title->height() / 2;

    if (!def.text.empty()) {
        // Turns the width into a number of bytes per line: W 504 gives 480 / 24 * 2 - 5 = 35.
        const int length = int(std::floor((W - 24) / 24 * 2 - 5));
        auto block = wrappedText(def.text, length, float(consts.messageTextFontSize), consts.fontName, color);
        dialog->insert(block);
        // The lines begin at x = 0 of the block, so moving it left by half its width centres the
        // block while the lines stay left-aligned.
        block->x = -block->width() / 2;
        block->y = b + 10;
        title->y += 10;
        b += block->height();
    }

    ButtonPtr ok, cancel;
    if (def.showButton) {
        ok = ui::newDefaultButton(def.okText, closeThen(box, def.onok), 0.6f);
        dialog->insert(ok);
        const float okW = ok->width(), okH = ok->height();
        // The centre lies a full button height below the content, which leaves half a height free
        // above the button.
        ok->y = b + okH;
        if (def.oncancel) {
            // Both offsets use the width of OK. With 200 the centres are at -150 and 150, so two
            // buttons of equal width have a gap of 100.
            ok->x = -0.75f * okW;
            cancel = ui::newDefaultButton(def.cancelText, closeThen(box, def.oncancel), 0.6f);
            dialog->insert(cancel);
            cancel->x = 0.75f * okW;
            cancel->y = ok->y;
        }
        b += okH + 10;
    }

    finishDialog(*dialog, W, b, def.x, def.y);
    music.playEventSound("popup");
    remember(box, ok, cancel);
    return box;
}

pf::GroupPtr purchasePopup(const BoxDef& def) {
    pf::GroupPtr dialog;
    auto box = newModal(dialog);
    const pf::Color color = rgba(consts.titleColor);
    float W = def.width.value_or(0.7f * pf::kContentWidth);

    auto title = embossed(def.title, consts.fontName, float(consts.messageTitleFontSize), color, dialog.get());
    title->y = -20;
    // The margin is part of the test here: with W 500, a title of 450 already widens the box to
    // 570.
    if (title->width() + 120 > W) W = title->width() + 120;
    float b = title->y + title->height() / 2;

    if (!def.text.empty()) {
        const float size = float(consts.messageTextFontSize + 4);
        // A larger font allows fewer bytes per line: W 480 with size 24 gives 20 * 1.5 - 2 = 28.
        const int length = int(std::floor(W / size * 1.5f - 2));
        auto block = wrappedText(def.text, length, size, consts.fontName, color);
        dialog->insert(block);
        block->x = -block->width() / 2;
        block->y = b + 10;
        title->y += 10;
        b += block->height();
    }

    ButtonPtr ok, cancel;
    if (def.showButton) {
        if (!def.okImage.empty()) {
            ok = ui::newTextImageButton(def.okText, def.okImage, consts.LargeButtonImageName,
                                        consts.LargeButtonOverImageName, closeThen(box, def.onok), 1, 0.5f, -120.f);
            // Widens the background only; the text was wrapped before and keeps its lines.
            if (ok->width() > W - 120) W = ok->width() + 120;
        } else {
            ok = ui::newDefaultButton(def.okText, closeThen(box, def.onok), 1);
        }
        dialog->insert(ok);
        const float okH = ok->height();
        ok->x = 0;
        ok->y = b + okH;
        b += okH + 12;
        if (def.oncancel) {
            cancel = ui::newDefaultButton(def.cancelText, closeThen(box, def.oncancel), 1);
            dialog->insert(cancel);
            const float cancelH = cancel->height();
            cancel->x = 0;
            // Cancel stands below OK with half its own height between them. If both are 80 high
            // and OK is at 180, OK ends at 220, Cancel is at 300 and starts at 260.
            cancel->y = ok->y + okH / 2 + cancelH;
            b += cancelH + 48;
        }
    }

    finishDialog(*dialog, W, b, def.x, def.y);
    music.playEventSound("popup");
    // Starting at half size, the dialog grows to 1.2, shrinks to 0.8 and settles on 1. The legs
    // are tracked in the current scene; if that is no GameScene they run untracked.
    dialog->xScale = dialog->yScale = 0.5f;
    scaleTransition(dialog, {}, 1, 0.2f, AppState.currentScene.as<GameScene>());
    remember(box, ok, cancel);
    return box;
}

void notify(const std::string& title, const std::string& text, const std::string& text2, std::optional<float> y) {
    auto group = pf::newGroup();
    const pf::Color color = rgba(consts.titleColor);
    float h = 0;
    auto line = [&](const std::string& s, float size) {
        // An empty text takes no room, so the lines after it move up.
        if (s.empty()) return;
        auto t = embossed(s, consts.fontName, size, color, group.get());
        t->y = h;
        h += t->height();
    };
    line(title, float(consts.messageTitleFontSize));
    line(text, float(consts.messageTextFontSize + 6));
    line(text2, float(consts.messageTextFontSize + 6));
    auto bg = assetLoader.NewImageRect("popup2", 1, 512, 1.5f * h);
    bg->y = h / 2 - 20;
    group->insertAt(1, bg);
    group->x = kCentreX;
    group->y = y.value_or(kCentreY);
    // The first animation runs from the given values to the present ones, so alpha and y must have
    // their resting values before it starts.
    group->alpha = 1;

    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return;
    const float restY = group->y;
    std::weak_ptr<pf::Group> weak = group;
    pf::TweenDef in;
    in.time = 500;
    in.alpha = 0;
    // The notice starts invisible 50 units above its place and slides down into it. When it has
    // arrived, a timer waits, and a second animation then lets it sink 25 units while it fades.
    in.y = restY - 50;
    in.onComplete = [weak, restY] {
        pf::TimerDef wait;
        wait.delay = 2000;
        wait.owner = weak;
        wait.onTimer = [weak, restY](int) {
            auto g = weak.lock();
            if (!g) return;
            pf::TweenDef out;
            out.time = 1000;
            out.alpha = 0;
            out.y = restY + 25;
            out.onComplete = [weak] {
                if (auto g2 = weak.lock()) g2->removeSelf();
            };
            pf::rt().transitions().to(g, out);
        };
        pf::rt().timers().start(wait);
    };
    // None of the three steps is tracked in a scene, so stopping a scene's animations does not end
    // the notice.
    rt->transitions().from(group, in);
    music.playEventSound("popup");
}

std::shared_ptr<pf::Text> loadingText(const pf::Group* group) {
    pf::Runtime* rt = pf::Runtime::current();
    const pf::Group* g = group ? group : (rt ? &rt->stage() : nullptr);
    if (!g) return nullptr;
    auto it = loadingTexts().find(g->id());
    if (it == loadingTexts().end()) return nullptr;
    auto t = it->second.lock();
    // A removed text may still be referenced elsewhere, so it must be alive as well as present.
    return t && t->isAlive() ? t : nullptr;
}

std::shared_ptr<pf::Text> showLoading(pf::Group* group, const std::string& key, bool centred, float shift,
                                      std::optional<float> size) {
    pf::Runtime* rt = pf::Runtime::current();
    pf::Group* g = group ? group : (rt ? &rt->stage() : nullptr);
    if (!g) return nullptr;
    // Removed before the new text is made, so that a group does not show two at once.
    if (auto old = loadingText(g)) old->removeSelf();
    // Entries of groups that are gone are dropped here rather than kept forever.
    for (auto it = loadingTexts().begin(); it != loadingTexts().end();)
        it = it->second.expired() ? loadingTexts().erase(it) : std::next(it);

    auto t = embossed(i10l.getString(key), consts.gameFontName, size.value_or(float(consts.messageTitleFontSize)),
                      rgba(consts.darkRedColor), g);
    if (centred) {
        t->x = kCentreX;
        t->y = kCentreY + shift;
    } else {
        // Positions refer to the text's centre, so half its size is added: a text 100 wide stands
        // 54 to the right of the visible left edge, which leaves 4 units free, and its lower edge
        // touches the visible bottom.
        t->x = float(AppState.sceneX) + t->width() / 2 + 4;
        t->y = float(AppState.maxContentY) - t->height() / 2;
    }
    loadingTexts()[g->id()] = t;
    return t;
}

}  // namespace utils
