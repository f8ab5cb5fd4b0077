/*
 * Builds buttons and check boxes from option structs and turns touches on them into release
 * callbacks. The factory functions fill in a ButtonDef or CheckBoxDef and hand it to
 * ButtonBuilder, which assembles the pictures and caption, connects the touch listener and
 * registers the widget with the focus ring. From then on onTouch drives the widget: the touch that
 * goes down on it becomes its owner, and lifting that touch inside the widget runs onRelease. A
 * button's look is recomputed from its pressed, hovered and enabled state against stored rest
 * positions.
 */
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Runtime.h"
#include "ui/focus.h"

namespace {

constexpr float kDisabledAlpha = 0.6f;
constexpr float kDefaultFontSize = 12;
constexpr float kHoverLift = 3;

pf::Color toColor(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

// The stage is the widget's first parent; a page may insert it into a group of its own afterwards,
// as the key help does with its close button. Without a runtime the widget simply has no parent
// yet.
void putOnStage(const pf::DisplayPtr& obj) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->stage().insert(obj);
}

bool inside(const pf::DisplayObject& obj, const pf::TouchEvent& e) {
    return obj.contentBounds().contains(e.x, e.y);
}

// Ties the touch to one object, so its later phases reach that object even when the finger has
// left it; a null object frees the touch again.
void setFocus(pf::DisplayObject* obj, int64_t touchId) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->setFocus(obj, touchId);
}

// The caption's font and its size in pixels, for either widget's options.
template <class Def>
std::string captionFont(const Def& def) {
    return def.font.value_or(consts.fontName);
}
template <class Def>
float captionSize(const Def& def) {
    // The size is scaled and then rounded to a whole number: 32 at scale 0.6 is 19.2 and gives 19,
    // and with no size given 12 at scale 1 stays 12.
    return std::round(def.size.value_or(kDefaultFontSize) * def.scale);
}

// A touch going down on a widget makes it the touch's owner.
void beginTouch(pf::DisplayObject& widget, std::optional<int64_t>& owner, const pf::TouchEvent& e) {
    owner = e.id;
    music.playEventSound("buttonSelect");
    setFocus(&widget, e.id);
}

// The owning touch is lifted or lost; true when it was lifted inside the widget.
bool endTouch(pf::DisplayObject& widget, std::optional<int64_t>& owner, const pf::TouchEvent& e) {
    // A cancelled touch never counts as a release, wherever it ends. The owner and the focus are
    // cleared before the caller runs onRelease, so the callback finds the widget idle.
    const bool released = e.phase == pf::TouchPhase::Ended && inside(widget, e);
    owner.reset();
    setFocus(nullptr, e.id);
    return released;
}

bool callRelease(pf::DisplayObject& widget, const ReleaseFn& onRelease, const pf::TouchEvent& e) {
    // The widget may be removed by its own callback: keep it alive for the call.
    auto keep = widget.shared_from_this();
    pf::TouchEvent ev = e;
    ev.target = &widget;
    // The callback may assign a new onRelease to its own widget; running a copy keeps the closure
    // alive until it returns.
    const ReleaseFn fn = onRelease;
    return fn(ev);
}

}  // namespace

// Assembles both kinds of widget. Children are inserted from back to front, so for a button the
// icon lies over the background pictures and the caption over the icon.
class ButtonBuilder {
public:
    static ButtonPtr build(const ButtonDef& def) {
        auto b = std::make_shared<Button>();
        putOnStage(b);
        b->m_normal = assetLoader.NewImage(def.defaultImage, 1, def.scale);
        b->insert(b->m_normal);
        // Without a pressed picture the normal one stays visible during a press, and the icon and
        // caption still sink.
        if (!def.over.empty()) {
            b->m_pressedImage = assetLoader.NewImage(def.over, 1, def.scale);
            b->m_pressedImage->isVisible = false;
            b->insert(b->m_pressedImage);
        }
        if (!def.overlay.empty()) {
            b->m_overlay = assetLoader.NewImage(def.overlay, 1, def.overlayScale.value_or(def.scale));
            b->m_overlay->x = def.overlayOffset.value_or(def.offset);
            b->insert(b->m_overlay);
            // showPressed places the icon from this rest position each time, so repeated presses
            // and hovers do not add up.
            b->m_overlayRest = {b->m_overlay->x, b->m_overlay->y};
        }
        b->m_font = captionFont(def);
        b->m_fontSize = captionSize(def);
        b->m_offset = def.offset;
        b->m_textColor = def.textColor;
        b->m_textOnBottom = def.textOnBottom;
        // The caption comes last because setText uses the font, size, colour and offset stored
        // above, and its layout depends on the icon's width.
        if (def.text) b->setText(*def.text);
        finish(b, def);
        return b;
    }

    static CheckBoxPtr build(const CheckBoxDef& def) {
        auto c = std::make_shared<CheckBox>();
        putOnStage(c);
        c->m_box = assetLoader.NewImage(def.defaultImage, 1, 0.75f * def.scale);
        c->insert(c->m_box);
        if (def.text) {
            pf::TextDef td;
            td.text = *def.text;
            td.font = captionFont(def);
            td.fontSize = captionSize(def);
            td.color = def.textColor;
            td.parent = c.get();
            c->m_text = pf::newText(td);
            // Positions are centres, so this puts the caption's left edge at the box's right edge
            // plus the offset: a box 40 wide, a caption 100 wide and offset 5 give x = 20 + 50 + 5
            // = 75, and the caption spans 25 to 125.
            c->m_text->x = c->m_box->width() / 2 + c->m_text->width() / 2 + def.offset;
            c->m_text->y = def.offset;
        }
        c->m_mark = assetLoader.NewImage("vsign", 1, def.scale);
        // The tick sits a quarter of its own size right of and above the box's centre, before the
        // offset is added.
        c->m_mark->x = c->m_mark->width() / 4 + def.offset;
        c->m_mark->y = -c->m_mark->height() / 4 + def.offset;
        c->m_mark->isVisible = def.state;
        c->insert(c->m_mark);
        finish(c, def);
        return c;
    }

private:
    // What both widgets take from their options once their pictures are in place.
    template <class Widget, class Def>
    static void finish(const std::shared_ptr<Widget>& w, const Def& def) {
        w->onRelease = def.onRelease;
        // The widget owns its listener, so a shared pointer captured here would form a cycle and
        // the widget would never be freed.
        std::weak_ptr<Widget> weak = w;
        w->setTouchListener([weak](const pf::TouchEvent& e) {
            auto self = weak.lock();
            return self ? self->onTouch(e) : false;
        });
        if (def.x) w->x = *def.x;
        if (def.y) w->y = *def.y;
        w->id = def.id;
        ui::makeFocusable(w);
    }
};

// Pressed sinks the icon and caption by one unit; hovered raises everything a little.
float Button::partsShift() const {
    if (m_pressed) return 1;
    // A press wins over hovering. A disabled button still remembers that it is hovered but does
    // not rise, so Enable can lift it later without the pointer moving.
    return m_hovered && m_enabled ? -kHoverLift : 0;
}

void Button::setHovered(bool hovered) {
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    // The pressed state is passed back unchanged; the call is made to lay out the parts with the
    // new shift.
    showPressed(m_pressed);
}

void Button::showPressed(bool pressed) {
    m_pressed = pressed;
    if (m_pressedImage) {
        m_pressedImage->isVisible = pressed;
        m_normal->isVisible = !pressed;
    }
    const float dy = partsShift();
    // The background follows the hover lift but not the press: a shift of -3 moves it to -3, while
    // a shift of 1 leaves it at 0 and moves just the icon and caption.
    const float lift = std::min(dy, 0.f);
    if (m_normal->y != lift) m_normal->y = lift;
    if (m_overlay) {
        m_overlay->x = m_overlayRest.x;
        m_overlay->y = m_overlayRest.y + dy;
    }
    if (m_text) {
        m_text->x = m_textRest.x;
        m_text->y = m_textRest.y + dy;
    }
}

bool Button::onTouch(const pf::TouchEvent& e) {
    if (!m_enabled) return false;
    if (e.phase == pf::TouchPhase::Began) {
        beginTouch(*this, m_touch, e);
        showPressed(true);
        return true;
    }
    // Later phases of a touch that began elsewhere are not this button's.
    if (m_touch != e.id) return false;
    switch (e.phase) {
        case pf::TouchPhase::Began:
        case pf::TouchPhase::Moved:
            // Sliding off shows the button released but keeps the touch, so sliding back presses
            // it again.
            showPressed(inside(*this, e));
            return true;
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            const bool released = endTouch(*this, m_touch, e);
            showPressed(false);
            // After a release inside, the callback's own result is returned; otherwise the touch
            // counts as handled.
            return released && onRelease ? callRelease(*this, onRelease, e) : true;
        }
    }
    return true;
}

void Button::Enable(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    const float a = enabled ? 1.f : kDisabledAlpha;
    m_normal->alpha = a;
    if (m_overlay) m_overlay->alpha = a;
    if (m_text) m_text->alpha = a;
    // Disabling a button while it is pressed drops the touch, so lifting the finger afterwards
    // does not run onRelease.
    if (!enabled && m_pressed) {
        showPressed(false);
        if (m_touch) setFocus(nullptr, *m_touch);
        m_touch.reset();
    } else if (m_hovered) {
        // The hover lift depends on m_enabled, so a hovered button must be laid out again when
        // that changes.
        showPressed(m_pressed);
    }
}

void Button::setText(const std::string& text) {
    if (m_text) m_text->removeSelf();
    pf::TextDef td;
    td.text = text;
    td.font = m_font;
    td.fontSize = m_fontSize;
    td.color = m_textColor;
    td.embossed = true;
    td.parent = this;
    m_text = pf::newText(td);
    layoutCaption();
    if (!m_enabled) m_text->alpha = kDisabledAlpha;
    // The new caption starts at its rest position, so it takes on the current shift here.
    // layoutCaption has already stored m_textRest, which stays free of the shift.
    m_text->y += partsShift();
}

void Button::layoutCaption() {
    m_text->x = m_offset;
    m_text->y = m_offset;
    if (m_overlay) {
        // Moves the caption right by half the icon's scaled width less 4: an icon 60 wide at scale
        // 1 adds 26. With m_textOnBottom the same is done downwards with the height, on top of the
        // move to the right.
        m_text->x += m_overlay->width() * m_overlay->xScale / 2 - 4;
        if (m_textOnBottom) m_text->y += m_overlay->height() * m_overlay->yScale / 2 - 4;
    }
    m_textRest = {m_text->x, m_text->y};
}

bool CheckBox::onTouch(const pf::TouchEvent& e) {
    if (e.phase == pf::TouchPhase::Began) {
        beginTouch(*this, m_touch, e);
        return true;
    }
    if (m_touch != e.id) return false;
    switch (e.phase) {
        case pf::TouchPhase::Began:
        case pf::TouchPhase::Moved:
            return true;
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            if (!endTouch(*this, m_touch, e)) return true;
            // The tick changes before the callback runs, so onRelease sees the new state. Lifting
            // outside the box or losing the touch leaves it as it was.
            m_mark->isVisible = !m_mark->isVisible;
            return onRelease ? callRelease(*this, onRelease, e) : true;
        }
    }
    return true;
}

namespace {

// The options every ready-made button shares.
ButtonDef readyMade(std::string normal, std::string pressed, std::string id, ReleaseFn onRelease, float scale,
                    float offset) {
    ButtonDef d;
    d.defaultImage = std::move(normal);
    d.over = std::move(pressed);
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = std::move(id);
    return d;
}

// A caption from the strings table in the game's font.
template <class Def>
void localisedCaption(Def& d, const std::string& textKey, pf::Color color, float size) {
    d.text = i10l.getString(textKey);
    d.font = consts.fontName;
    d.textColor = color;
    d.size = size;
}

}  // namespace

namespace ui {

ButtonPtr newButton(const ButtonDef& def) {
    return ButtonBuilder::build(def);
}

ButtonPtr newDefaultButton(const std::string& textKey, ReleaseFn onRelease, float scale, float offset) {
    ButtonDef d = readyMade(consts.ButtonImageName, consts.ButtonOverImageName, textKey, std::move(onRelease), scale,
                            offset);
    localisedCaption(d, textKey, toColor(consts.titleColor), float(consts.buttonFontSize));
    return newButton(d);
}

ButtonPtr newImageButton(const std::string& assetId, ReleaseFn onRelease, float scale, float offset) {
    // The same picture serves both states, so a press shows no other image; a hovered button drops
    // from its lift, because the pressed picture stays at 0.
    return newButton(readyMade(assetId, assetId, assetId, std::move(onRelease), scale, offset));
}

ButtonPtr newRoundImageButton(const std::string& iconId, ReleaseFn onRelease, float scale, float offset) {
    ButtonDef d = readyMade(consts.RoundButtonImageName, consts.RoundButtonOverImageName, iconId, std::move(onRelease),
                            scale, offset);
    d.overlay = iconId;
    d.overlayScale = scale;
    return newButton(d);
}

ButtonPtr newRectImageButton(const std::string& iconId, ReleaseFn onRelease, float scale,
                             std::optional<float> iconScale, float offset) {
    ButtonDef d = readyMade(consts.RectButtonImageName, consts.RectButtonOverImageName, iconId, std::move(onRelease),
                            scale, offset);
    d.overlay = iconId;
    // With no icon scale given, the builder uses the button's own scale.
    d.overlayScale = iconScale;
    return newButton(d);
}

ButtonPtr newTextImageButton(const std::string& textKey, const std::string& iconId, const std::string& normal,
                             const std::string& pressed, ReleaseFn onRelease, float scale,
                             std::optional<float> iconScale, std::optional<float> iconOffset,
                             std::optional<float> fontSize, std::optional<pf::Color> textColor, bool captionBelow,
                             float offset) {
    // An empty picture name selects the standard rectangular button picture. The widget's id is
    // the icon's name, not the text key.
    ButtonDef d = readyMade(normal.empty() ? consts.RectButtonImageName : normal,
                            pressed.empty() ? consts.RectButtonOverImageName : pressed, iconId, std::move(onRelease),
                            scale, offset);
    d.overlay = iconId;
    d.overlayScale = iconScale;
    d.overlayOffset = iconOffset;
    // The font size is given before scaling: the default 32 on a button of scale 0.5 is drawn at
    // 16.
    localisedCaption(d, textKey, textColor.value_or(toColor(consts.titleColor)), fontSize.value_or(32));
    d.textOnBottom = captionBelow;
    return newButton(d);
}

CheckBoxPtr newCheckBoxButton(const CheckBoxDef& def) {
    return ButtonBuilder::build(def);
}

CheckBoxPtr newDefaultCheckBoxButton(const std::string& textKey, bool state, ReleaseFn onRelease, float scale,
                                     float offset) {
    CheckBoxDef d;
    d.defaultImage = "checkbox";
    localisedCaption(d, textKey, toColor(consts.headerTextColor), float(consts.buttonFontSize));
    d.state = state;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    // The text key doubles as the widget's id, as in newDefaultButton.
    d.id = textKey;
    return newCheckBoxButton(d);
}

}  // namespace ui
