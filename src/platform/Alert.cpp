/*
 * Shows modal dialogs, a panel over a dimmed screen, and reports the chosen button a single time.
 * Opening a dialog builds its view and puts it on a shared stack, whose newest open entry gets the
 * keys. Touches, keys and cancelling all end in Dialog::answer, which takes the dialog off the
 * stack at once but leaves removing the view and calling back to a posted step. Buttons count from
 * 1, and 0 means closed without a button. InGameAlerts puts alert ids on top of this, and
 * FakeAlerts keeps ids and callbacks without drawing, to be answered by code.
 */
#include "platform/Alert.h"

#include <algorithm>

#include "platform/Runtime.h"

namespace pf {

namespace {

// Open dialogs, oldest first. The stack keeps them alive until they answer.
std::vector<std::shared_ptr<Dialog>>& stack() {
    // Created on first use, so it does not depend on the order in which static objects start up.
    static std::vector<std::shared_ptr<Dialog>> s;
    return s;
}


constexpr Color kPanel{1.0f, 0.985f, 0.96f, 1};
constexpr Color kPanelEdge{0.86f, 0.76f, 0.70f, 1};
constexpr Color kTitle{0.36f, 0.16f, 0.24f, 1};
constexpr Color kBody{0.30f, 0.27f, 0.32f, 1};
constexpr Color kCaption{0.58f, 0.52f, 0.56f, 1};
constexpr Color kPrimary{0.95f, 0.45f, 0.38f, 1};
constexpr Color kSecondary{0.91f, 0.89f, 0.88f, 1};
constexpr Color kStripe{0.96f, 0.93f, 0.90f, 1};
// The keyboard's choice among the buttons: the warm gold of the game's focus ring.
constexpr Color kFocusEdge{1.00f, 0.74f, 0.12f, 1};
constexpr float kFocusEdgeWidth = 4;

Color darker(Color c) { return {c.r * 0.85f, c.g * 0.85f, c.b * 0.85f, c.a}; }
// Under the pointer a button lightens a little, as the game's own buttons lift.
Color lighter(Color c) { return {c.r + (1 - c.r) * 0.18f, c.g + (1 - c.g) * 0.18f, c.b + (1 - c.b) * 0.18f, c.a}; }

// Text measures once rasterised; before the font is ready, a close estimate keeps the layout.
float heightOf(const Text& t, const TextDef& def) {
    if (t.height() > 0) return t.height();
    // A character is taken as 0.55 of the font size wide. At width 300 and size 22 that is 300 /
    // 12.1, about 24.8 a line, so 60 characters need 3 lines and 3 * 22 * 1.3 = 85.8 units.
    // Without a width nothing wraps, hence the huge number.
    const float lineChars = def.width > 0 ? std::max(1.f, def.width / (def.fontSize * 0.55f)) : 1e9f;
    int lines = 0;
    size_t start = 0;
    while (true) {
        const size_t nl = def.text.find('\n', start);
        const size_t len = (nl == std::string::npos ? def.text.size() : nl) - start;
        // An empty line still takes up one line. The length counts bytes, so text beyond ASCII is
        // estimated a little too long.
        lines += std::max(1, int(std::ceil(float(len) / lineChars)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return float(lines) * def.fontSize * 1.3f;
}

std::shared_ptr<Text> addText(Group* parent, const std::string& text, float size, Color color, float width,
                              TextAlign align, float& height) {
    TextDef d;
    d.text = text;
    d.fontSize = size;
    d.color = color;
    d.width = width;
    d.align = align;
    d.parent = parent;
    auto t = newText(d);
    height = heightOf(*t, d);
    return t;
}

// Shrinks a one-line text that would run past `maxWidth`.
void fitWidth(Text& t, float maxWidth) {
    const float w = t.width();
    // A text not yet measured has width 0 and keeps its scale, which also rules out a division by
    // zero.
    if (w > maxWidth && w > 0) t.xScale = t.yScale = maxWidth / w;
}

// Fixed measures of the panel, in content units.
constexpr float kPad = 30;
constexpr float kRowH = 36;
constexpr float kButtonH = 58;
constexpr float kButtonGap = 16;

// One block of the panel's column, top to bottom.
struct PanelItem {
    std::shared_ptr<DisplayObject> obj;
    float height, gapAfter;
};

// Dims the screen and swallows every touch beneath the dialog.
void addBlocker(const ScreenMetrics& m, Group* view) {
    // Rectangles are placed by their centre, so half the screen is added to its origin. The
    // screen's measures are used, not the content's, so the borders around the content are dimmed
    // too.
    auto blocker = newRect(m.sceneX + m.screenW / 2, m.sceneY + m.screenH / 2, m.screenW, m.screenH, view);
    blocker->setFillColor(0.06f, 0.04f, 0.09f, 0.55f);
    blocker->isHitTestable = true;
    blocker->setTouchListener([](const TouchEvent&) { return true; });
}

// The texts and the table group, in column order; `table` is set when there are rows.
std::vector<PanelItem> addItems(Group* panel, const DialogDef& def, float inner, std::shared_ptr<Group>& table) {
    std::vector<PanelItem> items;
    float h = 0;
    if (!def.title.empty()) {
        auto t = addText(panel, def.title, 30, kTitle, inner, TextAlign::Center, h);
        // A caption belongs to the title, so it follows at 4 units instead of 14.
        items.push_back({t, h, def.caption.empty() ? 14.f : 4.f});
    }
    if (!def.caption.empty()) {
        auto t = addText(panel, def.caption, 16, kCaption, inner, TextAlign::Center, h);
        items.push_back({t, h, 14});
    }
    if (!def.message.empty()) {
        auto t = addText(panel, def.message, 22, kBody, inner, TextAlign::Center, h);
        items.push_back({t, h, 18});
    }
    if (!def.rows.empty()) {
        table = newGroup(panel);
        // Only the height is reserved here. The rows are made in placeItems, since where the table
        // starts depends on the panel's total height.
        items.push_back({table, kRowH * float(def.rows.size()), 18});
    }
    return items;
}

// The gap after the last item counts as well and keeps it off the buttons. A title 39 high with
// gap 14, a message 29 high with gap 18 and buttons give 30 + 53 + 47 + 58 + 30 = 218.
float panelHeight(const std::vector<PanelItem>& items, bool hasButtons) {
    float total = kPad;
    for (const auto& it : items) total += it.height + it.gapAfter;
    if (hasButtons) total += kButtonH;
    return total + kPad;
}

// The panel and its shadow go beneath the items already added.
void addPanelBack(Group* panel, float width, float height) {
    auto shadow = newRoundedRect(0, 8, width, height, 22, panel);
    shadow->setFillColor(0, 0, 0, 0.22f);
    auto back = newRoundedRect(0, 0, width, height, 22, panel);
    back->setFillColor(kPanel);
    back->setStrokeColor(kPanelEdge);
    back->strokeWidth = 3;
    // Taps on the panel between the buttons end here.
    back->setTouchListener([](const TouchEvent&) { return true; });
    // Each toBack puts its object beneath everything else in the group, so the last call decides:
    // the shadow ends lowest, the panel just above it and the items on top.
    shadow->toBack();
    back->toBack();
    shadow->toBack();
}

void addTableRow(Group* table, const std::pair<std::string, std::string>& row, bool striped, float ry,
                 float inner) {
    if (striped) {
        // Two units less than the row height leave a thin gap between rows.
        auto stripe = newRoundedRect(0, ry, inner, kRowH - 2, 8, table);
        stripe->setFillColor(kStripe);
    }
    float th = 0;
    auto l = addText(table, row.first, 22, kBody, 0, TextAlign::Left, th);
    l->anchorX = 0;
    l->x = -inner / 2 + 12;
    l->y = ry;
    auto r = addText(table, row.second, 22, kTitle, 0, TextAlign::Right, th);
    r->anchorX = 1;
    r->x = inner / 2 - 12;
    r->y = ry;
    // The label keeps its width; a long value (a link) shrinks to the room left.
    fitWidth(*r, std::max(40.f, inner - 24 - l->width() - 20));
    // The label gives way only when the value has hit its floor of 40. With inner 400 and a label
    // 350 wide, the value gets max(40, 6) = 40, leaving the label 376 - 60 = 316, so it shrinks to
    // about 0.9. With a label of 120, a long value shrinks to 236 and the label keeps its full
    // 120.
    const float room = inner - 24 - (row.second.empty() ? 0 : r->width() * r->xScale + 20);
    fitWidth(*l, std::max(40.f, room));
}

// Stacks the items down from `y`; the table's rows are laid out where the table falls.
void placeItems(const std::vector<PanelItem>& items, const std::shared_ptr<Group>& table,
                const std::vector<std::pair<std::string, std::string>>& rows, float inner, float y) {
    for (const auto& it : items) {
        // Without rows `table` is null and matches no item, as each item holds an object.
        if (it.obj == table) {
            // The table group itself stays at 0, so its rows are placed in panel coordinates by
            // their centres: the first at y + 18, the second at y + 54.
            for (size_t r = 0; r < rows.size(); ++r)
                addTableRow(table.get(), rows[r], r % 2 == 0, y + kRowH * (float(r) + 0.5f), inner);
        } else {
            it.obj->y = y + it.height / 2;
        }
        y += it.height + it.gapAfter;
    }
}

}  // namespace

std::shared_ptr<Dialog> Dialog::open(Runtime& rt, DialogDef def) {
    std::shared_ptr<Dialog> d(new Dialog());
    // A row holds three buttons at most; further captions are dropped, so their indexes are never
    // answered.
    if (def.buttons.size() > 3) def.buttons.resize(3);
    d->m_def = std::move(def);
    d->m_rt = RuntimeLink(rt);
    // Must come after the shared pointer has taken over the dialog, because the buttons' listeners
    // are made from weak_from_this.
    d->build(rt);
    installKeys(rt);
    // The runtime keeps this listener, so a strong pointer would keep the dialog alive; the
    // destructor takes the listener out again.
    std::weak_ptr<Dialog> weak = d;
    d->m_pointerListener = rt.addPointerListener([weak](const PointerEvent& e) {
        if (auto self = weak.lock()) self->hoverAt(e);
    });
    stack().push_back(d);
    return d;
}

// One key listener per runtime routes Enter and Escape to the topmost dialog.
void Dialog::installKeys(Runtime& rt) {
    // Remembers the runtime that has the listener, so opening more dialogs on it does not add a
    // second one, which would handle each key twice.
    static RuntimeLink routed;
    if (routed.get() == &rt) return;
    routed = RuntimeLink(rt);
    rt.addKeyListener([](const KeyEvent& e) { return Dialog::handleKey(e); });
}

// Also takes down the view of a dialog that goes without an answer. Once the runtime is gone there
// is nothing left to detach from.
Dialog::~Dialog() {
    if (Runtime* r = m_rt.get()) {
        r->removePointerListener(m_pointerListener);
        if (auto v = m_view.lock()) v->removeSelf();
    }
}

void Dialog::hoverAt(const PointerEvent& e) {
    if (m_answered) return;
    int over = 0;
    // With the pointer outside the window the loop does not run, `over` stays 0 and the old
    // highlight is cleared.
    for (size_t i = 0; i < m_buttons.size() && e.inside; ++i)
        if (auto b = m_buttons[i].lock(); b && b->contentBounds().contains(e.x, e.y)) over = int(i + 1);
    if (over == m_hovered) return;
    const int was = m_hovered;
    m_hovered = over;
    // Only the button left and the button entered change colour; 0 stands for none. A pressed
    // button keeps its dark colour until touchButton changes it.
    for (const int i : {was, over}) {
        auto b = i > 0 ? m_buttons[size_t(i - 1)].lock() : nullptr;
        if (!b || i == m_pressed) continue;
        const Color base = m_buttonColors[size_t(i - 1)];
        b->setFillColor(i == over ? lighter(base) : base);
    }
    if (Runtime* r = m_rt.get()) r->setCursor(over ? Cursor::Hand : Cursor::Arrow);
}

void Dialog::build(Runtime& rt) {
    auto view = newGroup(&rt.systemLayer());
    view->name = "dialog";
    m_view = view;
    addBlocker(rt.metrics(), view.get());

    // The panel's origin is the middle of the content, so everything inside is placed from -total
    // / 2 to total / 2.
    auto panel = newGroup(view.get());
    panel->x = kContentWidth / 2;
    panel->y = kContentHeight / 2;
    const float inner = m_def.width - 2 * kPad;
    std::shared_ptr<Group> table;
    // The items come first, because their heights decide the panel's; its back is then slipped
    // beneath them.
    const std::vector<PanelItem> items = addItems(panel.get(), m_def, inner, table);
    const float total = panelHeight(items, !m_def.buttons.empty());
    addPanelBack(panel.get(), m_def.width, total);
    // For a total of 218 the items start at -109 + 30 = -79 and the buttons' centre is at 109 - 30
    // - 29 = 50. The items use 100 units, so they end at 21, exactly the buttons' upper edge.
    placeItems(items, table, m_def.rows, inner, -total / 2 + kPad);
    addButtons(panel.get(), inner, total / 2 - kPad - kButtonH / 2);
}

void Dialog::addButtons(Group* panel, float inner, float y) {
    const int n = int(m_def.buttons.size());
    if (n == 0) return;
    // Buttons share the width but grow no wider than 220. With inner 440, three get (440 - 32) / 3
    // = 136 each and stand at -152, 0 and 152, while a single one gets 220.
    const float bw = std::min(220.f, (inner - kButtonGap * float(n - 1)) / float(n));
    const float rowW = bw * float(n) + kButtonGap * float(n - 1);
    // 0 means not set, so the highlight falls back to the button Enter presses; if that is 0 too,
    // no button is highlighted.
    const int primary = m_def.primaryButton ? m_def.primaryButton : m_def.enterButton;
    for (int i = 0; i < n; ++i) {
        const float bx = -rowW / 2 + bw / 2 + float(i) * (bw + kButtonGap);
        auto b = newRoundedRect(bx, y, bw, kButtonH, 14, panel);
        const bool isPrimary = primary == i + 1;
        const Color base = isPrimary ? kPrimary : kSecondary;
        b->setFillColor(base);
        b->name = "button" + std::to_string(i + 1);
        float th = 0;
        auto label = addText(panel, m_def.buttons[size_t(i)], 23, isPrimary ? Color{1, 1, 1, 1} : kBody, 0,
                             TextAlign::Center, th);
        label->x = bx;
        label->y = y;
        fitWidth(*label, bw - 24);
        std::weak_ptr<Dialog> weak = weak_from_this();
        std::weak_ptr<Shape> wb = b;
        const int index = i + 1;
        b->setTouchListener([weak, wb, index, base](const TouchEvent& e) {
            auto self = weak.lock();
            auto btn = wb.lock();
            if (self && btn) self->touchButton(*btn, index, base, e);
            // The touch counts as handled even when the dialog has gone, so it does not reach what
            // lies below.
            return true;
        });
        // The two lists run in step: button i has its shape and its resting colour at i - 1.
        m_buttons.push_back(b);
        m_buttonColors.push_back(base);
    }
}

// A button answers on release inside it, so a press can still be taken back by sliding off.
void Dialog::touchButton(Shape& btn, int index, Color base, const TouchEvent& e) {
    if (m_answered) return;
    Runtime* r = m_rt.get();
    const bool inside = btn.contentBounds().contains(e.x, e.y);
    switch (e.phase) {
    case TouchPhase::Began:
        // The focus keeps this touch's later events coming to the button after the finger has left
        // it, which the release test needs.
        if (r) r->setFocus(&btn, e.id);
        m_pressed = index;
        btn.setFillColor(darker(base));
        break;
    case TouchPhase::Moved:
        btn.setFillColor(inside ? darker(base) : base);
        break;
    case TouchPhase::Ended:
        if (r) r->setFocus(nullptr, e.id);
        m_pressed = 0;
        // Under a pointer that is still hovering, the button goes back to its lightened colour,
        // not the resting one.
        btn.setFillColor(inside && m_hovered == index ? lighter(base) : base);
        if (inside) answer(index);
        break;
    // A cancelled touch puts the button back and never answers, wherever it was.
    case TouchPhase::Cancelled:
        if (r) r->setFocus(nullptr, e.id);
        m_pressed = 0;
        btn.setFillColor(base);
        break;
    }
}

void Dialog::answer(int index) {
    if (m_answered) return;
    // Set before anything else, so a second touch, key or cancel before the view is gone cannot
    // answer again.
    m_answered = true;
    // The stack may hold the last owner of the dialog, so this pointer keeps it alive past the
    // erase and, captured below, until the posted step has run.
    auto self = shared_from_this();
    auto& s = stack();
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    Runtime* r = m_rt.get();
    // Without a runtime nothing can be posted, so the callback is not called either.
    if (!r) return;
    // Taking the dialog down inside its own touch or key event would pull the tree from under
    // the dispatch; the next frame is soon enough.
    r->post([self, index] {
        // The view goes before the callback runs, so a callback that opens another dialog does not
        // put it above the old one. Moving the callback out also frees what it holds once it has
        // run.
        if (auto v = self->m_view.lock()) v->removeSelf();
        if (self->m_def.onAnswer) {
            auto cb = std::move(self->m_def.onAnswer);
            cb(index);
        }
    });
}

// An index out of range or a button already gone gives the origin (0, 0), which callers cannot
// tell from a real place.
Vec2 Dialog::buttonCenter(int index) const {
    if (index < 1 || index > int(m_buttons.size())) return {};
    auto b = m_buttons[size_t(index - 1)].lock();
    if (!b) return {};
    const Bounds bb = b->contentBounds();
    return {(bb.xMin + bb.xMax) / 2, (bb.yMin + bb.yMax) / 2};
}

std::shared_ptr<Dialog> Dialog::top() {
    auto& s = stack();
    // Dialogs whose runtime has gone never get an answer, so they are cleared out here before the
    // newest is taken.
    std::erase_if(s, [](const std::shared_ptr<Dialog>& d) { return !d->m_rt.get() || d->m_answered; });
    return s.empty() ? nullptr : s.back();
}

bool Dialog::handleKey(const KeyEvent& e) {
    auto d = top();
    if (!d) return false;
    const std::string& k = e.keyName;
    const bool down = e.phase == KeyPhase::Down;
    const int n = int(d->m_def.buttons.size());
    // Both phases are taken so the game never sees half of a key the dialog used.
    if (k == "enter" || (k == "space" && d->m_keyFocus > 0)) {
        const int chosen = d->m_keyFocus > 0 ? d->m_keyFocus : d->m_def.enterButton;
        if (!down && chosen > 0 && chosen <= n) d->answer(chosen);
        return true;
    }
    if (k == "back") {
        if (!down) d->answer(0);
        return true;
    }
    if (k == "tab" || k == "left" || k == "right") {
        // Focus moves on the press, so holding a key can repeat it, and the release is taken
        // without effect.
        if (down && n > 0) d->moveKeyFocus(k == "left" || (k == "tab" && e.shift) ? -1 : 1);
        return true;
    }
    return false;
}

// The first key lands on the button Enter would press, so Enter means the same before and after;
// later keys walk the row, round at its ends.
void Dialog::moveKeyFocus(int step) {
    const int n = int(m_buttons.size());
    if (n == 0 || m_answered) return;
    const int was = m_keyFocus;
    if (was == 0) {
        const int start = m_def.enterButton > 0 && m_def.enterButton <= n ? m_def.enterButton : 1;
        m_keyFocus = start;
    } else {
        // Counted from 0 for the remainder, with n added so that it stays positive: of 3 buttons,
        // left from 1 gives (0 - 1 + 3) % 3 + 1 = 3, and right from 3 gives (2 + 1 + 3) % 3 + 1 =
        // 1.
        m_keyFocus = (was - 1 + step + n) % n + 1;
    }
    for (int i = 1; i <= n; ++i) {
        auto b = m_buttons[size_t(i - 1)].lock();
        if (!b) continue;
        b->setStrokeColor(kFocusEdge);
        b->strokeWidth = i == m_keyFocus ? kFocusEdgeWidth : 0;
    }
}

AlertId InGameAlerts::show(AlertDef def) {
    Runtime* rt = m_rt.get();
    const AlertId id = m_next++;
    // The caller still gets a fresh id, but nothing is shown and onComplete is not called.
    if (!rt) return id;
    if (def.buttons.empty()) def.buttons.push_back("OK");
    DialogDef d;
    d.title = std::move(def.title);
    d.message = std::move(def.message);
    d.buttons = std::move(def.buttons);
    // The map is held weakly because the dialog can outlive this object. The entry goes before the
    // callback runs, so the callback already finds this alert closed. As answers are posted, the
    // entry set below exists by then.
    d.onAnswer = [open = std::weak_ptr<OpenMap>(m_open), id, cb = std::move(def.onComplete)](int index) {
        if (auto o = open.lock()) o->erase(id);
        if (cb) cb(index);
    };
    (*m_open)[id] = Dialog::open(*rt, std::move(d));
    return id;
}

// The callback still runs, with 0, as if the player had closed the alert. An unknown or already
// answered id does nothing.
void InGameAlerts::cancel(AlertId id) {
    if (auto d = dialog(id)) d->answer(0);
}

bool InGameAlerts::isShowing() const {
    // An answered dialog keeps its map entry until the posted step, so an entry alone does not
    // mean that it is showing.
    return std::any_of(m_open->begin(), m_open->end(), [](const auto& kv) {
        auto d = kv.second.lock();
        return d && d->isOpen();
    });
}

std::shared_ptr<Dialog> InGameAlerts::dialog(AlertId id) const {
    auto it = m_open->find(id);
    if (it == m_open->end()) return nullptr;
    auto d = it->second.lock();
    return d && d->isOpen() ? d : nullptr;
}

AlertId FakeAlerts::show(AlertDef def) {
    const AlertId id = m_next++;
    // Copied before the definition is moved into `shown`, which would leave it empty.
    m_open[id] = def.onComplete;
    shown.push_back(std::move(def));
    return id;
}

bool FakeAlerts::answer(int index, AlertId id) {
    if (m_open.empty()) return false;
    // Id 0 picks the last entry; ids only rise, so that is the newest alert still open.
    auto it = id ? m_open.find(id) : std::prev(m_open.end());
    if (it == m_open.end()) return false;
    auto cb = std::move(it->second);
    // Erased before the call, so a callback may show or answer further alerts without touching
    // this entry.
    m_open.erase(it);
    if (cb) cb(index);
    return true;
}

}  // namespace pf
