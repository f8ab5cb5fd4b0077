#include "platform/Alert.h"

#include <algorithm>

#include "platform/Runtime.h"

namespace pf {

namespace {

// Open dialogs, oldest first. The stack keeps them alive until they answer.
std::vector<std::shared_ptr<Dialog>>& stack() {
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

Color darker(Color c) { return {c.r * 0.85f, c.g * 0.85f, c.b * 0.85f, c.a}; }

// Text measures once rasterised; before the font is ready, a close estimate keeps the layout.
float heightOf(const Text& t, const TextDef& def) {
    if (t.height() > 0) return t.height();
    const float lineChars = def.width > 0 ? std::max(1.f, def.width / (def.fontSize * 0.55f)) : 1e9f;
    int lines = 0;
    size_t start = 0;
    while (true) {
        const size_t nl = def.text.find('\n', start);
        const size_t len = (nl == std::string::npos ? def.text.size() : nl) - start;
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
    if (w > maxWidth && w > 0) t.xScale = t.yScale = maxWidth / w;
}

}  // namespace

std::shared_ptr<Dialog> Dialog::open(Runtime& rt, DialogDef def) {
    std::shared_ptr<Dialog> d(new Dialog());
    if (def.buttons.size() > 3) def.buttons.resize(3);
    d->m_def = std::move(def);
    d->m_rt = RuntimeLink(rt);
    d->build(rt);
    installKeys(rt);
    stack().push_back(d);
    return d;
}

// One key listener per runtime routes Enter and Escape to the topmost dialog.
void Dialog::installKeys(Runtime& rt) {
    static RuntimeLink routed;
    if (routed.get() == &rt) return;
    routed = RuntimeLink(rt);
    rt.addKeyListener([](const KeyEvent& e) { return Dialog::handleKey(e.keyName, e.phase == KeyPhase::Down); });
}

Dialog::~Dialog() {
    if (m_rt.get())
        if (auto v = m_view.lock()) v->removeSelf();
}

void Dialog::build(Runtime& rt) {
    const ScreenMetrics& m = rt.metrics();
    auto view = newGroup(&rt.systemLayer());
    view->name = "dialog";
    m_view = view;

    auto blocker = newRect(m.sceneX + m.screenW / 2, m.sceneY + m.screenH / 2, m.screenW, m.screenH, view.get());
    blocker->setFillColor(0.06f, 0.04f, 0.09f, 0.55f);
    blocker->isHitTestable = true;
    blocker->setTouchListener([](const TouchEvent&) { return true; });

    const float W = m_def.width, pad = 30, inner = W - 2 * pad;
    auto panel = newGroup(view.get());
    panel->x = kContentWidth / 2;
    panel->y = kContentHeight / 2;

    struct Item {
        std::shared_ptr<DisplayObject> obj;
        float height, gapAfter;
    };
    std::vector<Item> items;
    float h = 0;
    if (!m_def.title.empty()) {
        auto t = addText(panel.get(), m_def.title, 30, kTitle, inner, TextAlign::Center, h);
        items.push_back({t, h, m_def.caption.empty() ? 14.f : 4.f});
    }
    if (!m_def.caption.empty()) {
        auto t = addText(panel.get(), m_def.caption, 16, kCaption, inner, TextAlign::Center, h);
        items.push_back({t, h, 14});
    }
    if (!m_def.message.empty()) {
        auto t = addText(panel.get(), m_def.message, 22, kBody, inner, TextAlign::Center, h);
        items.push_back({t, h, 18});
    }
    const float rowH = 36;
    std::shared_ptr<Group> table;
    if (!m_def.rows.empty()) {
        table = newGroup(panel.get());
        items.push_back({table, rowH * float(m_def.rows.size()), 18});
    }

    float total = pad;
    for (const auto& it : items) total += it.height + it.gapAfter;
    const float buttonH = 58, gap = 16;
    if (!m_def.buttons.empty()) total += buttonH;
    total += pad;

    auto shadow = newRoundedRect(0, 8, W, total, 22, panel.get());
    shadow->setFillColor(0, 0, 0, 0.22f);
    auto back = newRoundedRect(0, 0, W, total, 22, panel.get());
    back->setFillColor(kPanel);
    back->setStrokeColor(kPanelEdge);
    back->strokeWidth = 3;
    back->setTouchListener([](const TouchEvent&) { return true; });
    shadow->toBack();
    back->toBack();
    shadow->toBack();

    float y = -total / 2 + pad;
    for (const auto& it : items) {
        if (it.obj == table) {
            for (size_t r = 0; r < m_def.rows.size(); ++r) {
                const float ry = y + rowH * (float(r) + 0.5f);
                if (r % 2 == 0) {
                    auto stripe = newRoundedRect(0, ry, inner, rowH - 2, 8, table.get());
                    stripe->setFillColor(kStripe);
                }
                float th = 0;
                auto l = addText(table.get(), m_def.rows[r].first, 22, kBody, 0, TextAlign::Left, th);
                l->anchorX = 0;
                l->x = -inner / 2 + 12;
                l->y = ry;
                auto rt2 = addText(table.get(), m_def.rows[r].second, 22, kTitle, 0, TextAlign::Right, th);
                rt2->anchorX = 1;
                rt2->x = inner / 2 - 12;
                rt2->y = ry;
                // The label keeps its width; a long value (a link) shrinks to the room left.
                fitWidth(*rt2, std::max(40.f, inner - 24 - l->width() - 20));
                const float room = inner - 24 - (m_def.rows[r].second.empty() ? 0 : rt2->width() * rt2->xScale + 20);
                fitWidth(*l, std::max(40.f, room));
            }
        } else {
            it.obj->y = y + it.height / 2;
        }
        y += it.height + it.gapAfter;
    }

    const int n = int(m_def.buttons.size());
    if (n > 0) {
        const float bw = std::min(220.f, (inner - gap * float(n - 1)) / float(n));
        const float rowW = bw * float(n) + gap * float(n - 1);
        const int primary = m_def.primaryButton ? m_def.primaryButton : m_def.enterButton;
        for (int i = 0; i < n; ++i) {
            const float bx = -rowW / 2 + bw / 2 + float(i) * (bw + gap);
            const float by = total / 2 - pad - buttonH / 2;
            auto b = newRoundedRect(bx, by, bw, buttonH, 14, panel.get());
            const bool isPrimary = primary == i + 1;
            const Color base = isPrimary ? kPrimary : kSecondary;
            b->setFillColor(base);
            b->name = "button" + std::to_string(i + 1);
            float th = 0;
            auto label = addText(panel.get(), m_def.buttons[size_t(i)], 23, isPrimary ? Color{1, 1, 1, 1} : kBody, 0,
                                 TextAlign::Center, th);
            label->x = bx;
            label->y = by;
            fitWidth(*label, bw - 24);
            std::weak_ptr<Dialog> weak = weak_from_this();
            std::weak_ptr<Shape> wb = b;
            const int index = i + 1;
            b->setTouchListener([weak, wb, index, base](const TouchEvent& e) {
                auto self = weak.lock();
                auto btn = wb.lock();
                if (!self || !btn || self->m_answered) return true;
                Runtime* r = self->m_rt.get();
                const bool inside = btn->contentBounds().contains(e.x, e.y);
                switch (e.phase) {
                case TouchPhase::Began:
                    if (r) r->setFocus(btn.get(), e.id);
                    btn->setFillColor(darker(base));
                    break;
                case TouchPhase::Moved:
                    btn->setFillColor(inside ? darker(base) : base);
                    break;
                case TouchPhase::Ended:
                    if (r) r->setFocus(nullptr, e.id);
                    btn->setFillColor(base);
                    if (inside) self->answer(index);
                    break;
                case TouchPhase::Cancelled:
                    if (r) r->setFocus(nullptr, e.id);
                    btn->setFillColor(base);
                    break;
                }
                return true;
            });
            m_buttons.push_back(b);
        }
    }
}

void Dialog::answer(int index) {
    if (m_answered) return;
    m_answered = true;
    auto self = shared_from_this();
    auto& s = stack();
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    Runtime* r = m_rt.get();
    if (!r) return;
    // Taking the dialog down inside its own touch or key event would pull the tree from under
    // the dispatch; the next frame is soon enough.
    r->post([self, index] {
        if (auto v = self->m_view.lock()) v->removeSelf();
        if (self->m_def.onAnswer) {
            auto cb = std::move(self->m_def.onAnswer);
            cb(index);
        }
    });
}

Vec2 Dialog::buttonCenter(int index) const {
    if (index < 1 || index > int(m_buttons.size())) return {};
    auto b = m_buttons[size_t(index - 1)].lock();
    if (!b) return {};
    const Bounds bb = b->contentBounds();
    return {(bb.xMin + bb.xMax) / 2, (bb.yMin + bb.yMax) / 2};
}

std::shared_ptr<Dialog> Dialog::top() {
    auto& s = stack();
    std::erase_if(s, [](const std::shared_ptr<Dialog>& d) { return !d->m_rt.get() || d->m_answered; });
    return s.empty() ? nullptr : s.back();
}

bool Dialog::handleKey(const std::string& keyName, bool down) {
    auto d = top();
    if (!d) return false;
    // Both phases are taken so the game never sees half of a key the dialog used.
    if (keyName == "enter") {
        if (!down && d->m_def.enterButton > 0 && d->m_def.enterButton <= int(d->m_def.buttons.size()))
            d->answer(d->m_def.enterButton);
        return true;
    }
    if (keyName == "back") {
        if (!down) d->answer(0);
        return true;
    }
    return false;
}

AlertId InGameAlerts::show(AlertDef def) {
    Runtime* rt = m_rt.get();
    const AlertId id = m_next++;
    if (!rt) return id;
    if (def.buttons.empty()) def.buttons.push_back("OK");
    DialogDef d;
    d.title = std::move(def.title);
    d.message = std::move(def.message);
    d.buttons = std::move(def.buttons);
    d.onAnswer = [open = std::weak_ptr<OpenMap>(m_open), id, cb = std::move(def.onComplete)](int index) {
        if (auto o = open.lock()) o->erase(id);
        if (cb) cb(index);
    };
    (*m_open)[id] = Dialog::open(*rt, std::move(d));
    return id;
}

void InGameAlerts::cancel(AlertId id) {
    if (auto d = dialog(id)) d->answer(0);
}

bool InGameAlerts::isShowing() const {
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
    m_open[id] = def.onComplete;
    shown.push_back(std::move(def));
    return id;
}

bool FakeAlerts::answer(int index, AlertId id) {
    if (m_open.empty()) return false;
    auto it = id ? m_open.find(id) : std::prev(m_open.end());
    if (it == m_open.end()) return false;
    auto cb = std::move(it->second);
    m_open.erase(it);
    if (cb) cb(index);
    return true;
}

}  // namespace pf
