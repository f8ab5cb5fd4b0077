#include "ui/keyHelp.h"

#include <algorithm>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "ui/sceneFlow.h"
#include "ui/ui.h"

namespace keyHelp {

namespace {

constexpr float kPanelWidth = 900;
constexpr float kTitleSize = 40;
constexpr float kHeadingSize = 26;
constexpr float kRowSize = 20;
constexpr float kRowHeight = 42;
constexpr float kCapWidth = 220;
constexpr float kCapGap = 24;
constexpr float kSectionGap = 18;
constexpr float kPadding = 34;
constexpr float kCloseScale = 0.6f;
constexpr float kCloseInset = 12;
constexpr double kFadeTime = 150;

struct State {
    std::weak_ptr<pf::Group> box;
    // Play was running on this scene when the help opened, so closing it starts play again.
    bool pausedPlay = false;
    std::weak_ptr<pf::Group> pausedScene;
    // The key that closed the help: its release is the help's too, or it would press a
    // button of the page beneath (modal boxes answer on the release).
    std::string closingKey;
};
State& state() {
    static State s;
    return s;
}

pf::Color colorOf(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

std::shared_ptr<pf::Text> text(const std::string& s, float size, pf::Color color, pf::Group& parent, bool embossed) {
    pf::TextDef d;
    d.text = s;
    d.font = consts.fontName;
    d.fontSize = size;
    d.color = color;
    d.embossed = embossed;
    d.parent = &parent;
    return pf::newText(d);
}

// Pairs of (keys, meaning) from a list entry of the string table; anything else is skipped.
std::vector<std::pair<std::string, std::string>> rowsOf(const std::string& key) {
    std::vector<std::pair<std::string, std::string>> out;
    const pf::Json v = i10l.getValue(key);
    if (!v.is_array()) return out;
    for (const pf::Json& row : v)
        if (row.is_array() && row.size() == 2 && row[0].is_string() && row[1].is_string())
            out.emplace_back(row[0].get<std::string>(), row[1].get<std::string>());
    return out;
}

// One section: its heading, then a key cap and its meaning per row; returns the new bottom.
float section(pf::Group& dialog, const std::string& heading, const std::string& rowsKey, float top) {
    const pf::Color title = colorOf(consts.titleColor);
    auto h = text(i10l.getString(heading), kHeadingSize, title, dialog, true);
    h->anchorX = 0;
    h->x = -kPanelWidth / 2 + kPadding;
    h->y = top + h->height() / 2;
    float y = top + h->height() + 8;
    for (const auto& [keys, meaning] : rowsOf(rowsKey)) {
        auto cap = assetLoader.NewImage("keyCap");
        dialog.insert(cap);
        cap->x = -kPanelWidth / 2 + kPadding + kCapWidth / 2;
        cap->y = y + kRowHeight / 2;
        auto k = text(keys, kRowSize, title, dialog, false);
        k->x = cap->x;
        k->y = cap->y - 1;
        auto m = text(meaning, kRowSize, title, dialog, false);
        m->anchorX = 0;
        m->x = cap->x + kCapWidth / 2 + kCapGap;
        m->y = cap->y;
        y += kRowHeight;
    }
    return y;
}

void closeBox(const pf::GroupPtr& box) {
    if (!box) return;
    box->removeSelf();
    State& s = state();
    s.box.reset();
    if (!s.pausedPlay) return;
    s.pausedPlay = false;
    pf::Scene* current = AppState.currentScene.get();
    if (current && current->viewPtr() == s.pausedScene.lock()) GamePause(false);
}

}  // namespace

bool isOpen() {
    auto box = state().box.lock();
    return box && box->isAlive();
}

std::shared_ptr<pf::Group> panel() {
    return isOpen() ? state().box.lock() : nullptr;
}

void show() {
    if (isOpen()) return;
    auto box = pf::newGroup();
    box->name = "keyHelp";
    const auto o = consts.getTransparentOverlayColor();
    auto shade = pf::newRect(pf::kContentWidth / 2, pf::kContentHeight / 2, float(AppState.screenW),
                             float(AppState.screenH), box.get());
    shade->setFillColor(float(o[0]), float(o[1]), float(o[2]), float(o[3]));
    shade->isHitTestable = true;
    // A click anywhere closes the help, as a key does; nothing beneath is touched.
    std::weak_ptr<pf::Group> weak = box;
    shade->setTouchListener([weak](const pf::TouchEvent& e) {
        if (e.phase == pf::TouchPhase::Ended) closeBox(weak.lock());
        return true;
    });

    auto dialog = pf::newGroup(box.get());
    dialog->x = pf::kContentWidth / 2;
    auto title = text(i10l.getString("keyHelpTitle"), kTitleSize, colorOf(consts.titleColor), *dialog, true);
    title->y = kPadding + title->height() / 2;
    // The room has no board: its own keys take the board's place, and the panel stays on screen.
    const pf::Scene* shown = AppState.currentScene.get();
    const bool inRoom = shown && shown->name() == consts.roomPageScreenName;
    float bottom = section(*dialog, inRoom ? "keyHelpRoom" : "keyHelpBoard", inRoom ? "keyHelpRoomRows" : "keyHelpBoardRows",
                           title->y + title->height() / 2 + kSectionGap);
    bottom = section(*dialog, "keyHelpPages", "keyHelpPageRows", bottom + kSectionGap);
    // Clear of the picture's inner rim at the bottom.
    const float height = bottom + kPadding + 12;
    auto bg = assetLoader.NewImageRect("popup", 1, kPanelWidth, height);
    bg->y = height / 2;
    dialog->insertAt(1, bg);
    bg->setTouchListener([](const pf::TouchEvent&) { return true; });
    auto close = ui::newRoundImageButton("erase", [weak] { closeBox(weak.lock()); }, kCloseScale);
    dialog->insert(close);
    close->x = -kPanelWidth / 2 + kCloseInset;
    close->y = kCloseInset;
    dialog->y = pf::kContentHeight / 2 - height / 2;

    box->alpha = 0;
    // Fading in, it already keeps every touch from the page beneath.
    box->isHitTestable = true;
    pf::TweenDef in;
    in.time = kFadeTime;
    in.alpha = 1;
    pf::rt().transitions().to(box, in);
    music.playEventSound("popup");

    State& s = state();
    s.box = box;
    s.pausedPlay = !AppState.pause;
    GamePause(true);
    // GamePause answers only where a scene can pause: elsewhere there is nothing to restart.
    if (!AppState.pause) s.pausedPlay = false;
    pf::Scene* current = AppState.currentScene.get();
    s.pausedScene = current ? current->viewPtr() : nullptr;
}

void hide() {
    closeBox(state().box.lock());
}

bool onKey(const pf::KeyEvent& e) {
    const bool helpKey = e.keyName == "f1" || e.keyName == "question";
    State& s = state();
    if (e.phase == pf::KeyPhase::Up && !s.closingKey.empty() && e.keyName == s.closingKey) {
        s.closingKey.clear();
        return true;
    }
    if (!isOpen()) {
        if (!helpKey || e.ctrl || e.alt) return false;
        if (e.phase == pf::KeyPhase::Down) show();
        return true;
    }
    if (e.phase == pf::KeyPhase::Down &&
        (helpKey || e.keyName == "back" || e.keyName == "enter" || e.keyName == "space")) {
        hide();
        s.closingKey = e.keyName;
    }
    return true;
}

}  // namespace keyHelp
