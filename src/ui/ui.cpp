#include "ui/ui.h"

#include <cmath>

#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Runtime.h"

namespace {

constexpr float kDisabledAlpha = 0.6f;
constexpr float kDefaultFontSize = 12;

pf::Color toColor(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

void putOnStage(const pf::DisplayPtr& obj) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->stage().insert(obj);
}

bool inside(const pf::DisplayObject& obj, const pf::TouchEvent& e) {
    return obj.contentBounds().contains(e.x, e.y);
}

void setFocus(pf::DisplayObject* obj, int64_t touchId) {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->setFocus(obj, touchId);
}

}  // namespace

class ButtonBuilder {
public:
    static ButtonPtr build(const ButtonDef& def) {
        auto b = std::make_shared<Button>();
        putOnStage(b);
        b->m_normal = assetLoader.NewImage(def.defaultImage, 1, def.scale);
        b->insert(b->m_normal);
        if (!def.over.empty()) {
            b->m_pressedImage = assetLoader.NewImage(def.over, 1, def.scale);
            b->m_pressedImage->isVisible = false;
            b->insert(b->m_pressedImage);
        }
        if (!def.overlay.empty()) {
            b->m_overlay = assetLoader.NewImage(def.overlay, 1, def.overlayScale.value_or(def.scale));
            b->m_overlay->x = def.overlayOffset.value_or(def.offset);
            b->insert(b->m_overlay);
            b->m_overlayRest = {b->m_overlay->x, b->m_overlay->y};
        }
        b->m_font = def.font.value_or(consts.fontName);
        b->m_fontSize = std::round(def.size.value_or(kDefaultFontSize) * def.scale);
        b->m_offset = def.offset;
        b->m_textColor = def.textColor;
        b->m_textOnBottom = def.textOnBottom;
        if (def.text) b->setText(*def.text);
        b->onRelease = def.onRelease;
        std::weak_ptr<Button> weak = b;
        b->setTouchListener([weak](const pf::TouchEvent& e) {
            auto self = weak.lock();
            return self ? self->onTouch(e) : false;
        });
        if (def.x) b->x = *def.x;
        if (def.y) b->y = *def.y;
        b->id = def.id;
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
            td.font = def.font.value_or(consts.fontName);
            td.fontSize = std::round(def.size.value_or(kDefaultFontSize) * def.scale);
            td.color = def.textColor;
            td.parent = c.get();
            c->m_text = pf::newText(td);
            c->m_text->x = c->m_box->width() / 2 + c->m_text->width() / 2 + def.offset;
            c->m_text->y = def.offset;
        }
        c->m_mark = assetLoader.NewImage("vsign", 1, def.scale);
        c->m_mark->x = c->m_mark->width() / 4 + def.offset;
        c->m_mark->y = -c->m_mark->height() / 4 + def.offset;
        c->m_mark->isVisible = def.state;
        c->insert(c->m_mark);
        c->onRelease = def.onRelease;
        std::weak_ptr<CheckBox> weak = c;
        c->setTouchListener([weak](const pf::TouchEvent& e) {
            auto self = weak.lock();
            return self ? self->onTouch(e) : false;
        });
        if (def.x) c->x = *def.x;
        if (def.y) c->y = *def.y;
        c->id = def.id;
        return c;
    }
};

void Button::showPressed(bool pressed) {
    m_pressed = pressed;
    if (m_pressedImage) {
        m_pressedImage->isVisible = pressed;
        m_normal->isVisible = !pressed;
    }
    const float dy = pressed ? 1.f : 0.f;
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
        m_touch = e.id;
        showPressed(true);
        music.playEventSound("buttonSelect");
        setFocus(this, e.id);
        return true;
    }
    // Later phases of a touch that began elsewhere are not this button's.
    if (m_touch != e.id) return false;
    switch (e.phase) {
        case pf::TouchPhase::Began:
        case pf::TouchPhase::Moved:
            showPressed(inside(*this, e));
            return true;
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            const bool released = e.phase == pf::TouchPhase::Ended && inside(*this, e);
            m_touch.reset();
            showPressed(false);
            setFocus(nullptr, e.id);
            if (released && onRelease) {
                // The button may be removed by its own callback: keep it alive for the call.
                auto keep = shared_from_this();
                pf::TouchEvent ev = e;
                ev.target = this;
                const ReleaseFn fn = onRelease;
                return fn(ev);
            }
            return true;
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
    if (!enabled && m_pressed) {
        showPressed(false);
        if (m_touch) setFocus(nullptr, *m_touch);
        m_touch.reset();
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
    if (m_pressed) m_text->y += 1;
}

void Button::layoutCaption() {
    m_text->x = m_offset;
    m_text->y = m_offset;
    if (m_overlay) {
        m_text->x += m_overlay->width() * m_overlay->xScale / 2 - 4;
        if (m_textOnBottom) m_text->y += m_overlay->height() * m_overlay->yScale / 2 - 4;
    }
    m_textRest = {m_text->x, m_text->y};
}

bool CheckBox::onTouch(const pf::TouchEvent& e) {
    if (e.phase == pf::TouchPhase::Began) {
        m_touch = e.id;
        music.playEventSound("buttonSelect");
        setFocus(this, e.id);
        return true;
    }
    if (m_touch != e.id) return false;
    switch (e.phase) {
        case pf::TouchPhase::Began:
        case pf::TouchPhase::Moved:
            return true;
        case pf::TouchPhase::Ended:
        case pf::TouchPhase::Cancelled: {
            const bool released = e.phase == pf::TouchPhase::Ended && inside(*this, e);
            m_touch.reset();
            setFocus(nullptr, e.id);
            if (!released) return true;
            m_mark->isVisible = !m_mark->isVisible;
            if (!onRelease) return true;
            auto keep = shared_from_this();
            pf::TouchEvent ev = e;
            ev.target = this;
            const ReleaseFn fn = onRelease;
            return fn(ev);
        }
    }
    return true;
}

namespace ui {

ButtonPtr newButton(const ButtonDef& def) {
    return ButtonBuilder::build(def);
}

ButtonPtr newDefaultButton(const std::string& textKey, ReleaseFn onRelease, float scale, float offset) {
    ButtonDef d;
    d.defaultImage = consts.ButtonImageName;
    d.over = consts.ButtonOverImageName;
    d.text = i10l.getString(textKey);
    d.font = consts.fontName;
    d.textColor = toColor(consts.titleColor);
    d.size = float(consts.buttonFontSize);
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = textKey;
    return newButton(d);
}

ButtonPtr newImageButton(const std::string& assetId, ReleaseFn onRelease, float scale, float offset) {
    ButtonDef d;
    d.defaultImage = assetId;
    d.over = assetId;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = assetId;
    return newButton(d);
}

ButtonPtr newRoundImageButton(const std::string& iconId, ReleaseFn onRelease, float scale, float offset) {
    ButtonDef d;
    d.defaultImage = consts.RoundButtonImageName;
    d.over = consts.RoundButtonOverImageName;
    d.overlay = iconId;
    d.overlayScale = scale;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = iconId;
    return newButton(d);
}

ButtonPtr newRectImageButton(const std::string& iconId, ReleaseFn onRelease, float scale,
                             std::optional<float> iconScale, float offset) {
    ButtonDef d;
    d.defaultImage = consts.RectButtonImageName;
    d.over = consts.RectButtonOverImageName;
    d.overlay = iconId;
    d.overlayScale = iconScale;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = iconId;
    return newButton(d);
}

ButtonPtr newTextImageButton(const std::string& textKey, const std::string& iconId, const std::string& normal,
                             const std::string& pressed, ReleaseFn onRelease, float scale,
                             std::optional<float> iconScale, std::optional<float> iconOffset,
                             std::optional<float> fontSize, std::optional<pf::Color> textColor, bool captionBelow,
                             float offset) {
    ButtonDef d;
    d.defaultImage = normal.empty() ? consts.RectButtonImageName : normal;
    d.over = pressed.empty() ? consts.RectButtonOverImageName : pressed;
    d.overlay = iconId;
    d.overlayScale = iconScale;
    d.overlayOffset = iconOffset;
    d.text = i10l.getString(textKey);
    d.font = consts.fontName;
    d.size = fontSize.value_or(32);
    d.textColor = textColor.value_or(toColor(consts.titleColor));
    d.textOnBottom = captionBelow;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = iconId;
    return newButton(d);
}

CheckBoxPtr newCheckBoxButton(const CheckBoxDef& def) {
    return ButtonBuilder::build(def);
}

CheckBoxPtr newDefaultCheckBoxButton(const std::string& textKey, bool state, ReleaseFn onRelease, float scale,
                                     float offset) {
    CheckBoxDef d;
    d.defaultImage = "checkbox";
    d.text = i10l.getString(textKey);
    d.font = consts.fontName;
    d.textColor = toColor(consts.headerTextColor);
    d.size = float(consts.buttonFontSize);
    d.state = state;
    d.onRelease = std::move(onRelease);
    d.scale = scale;
    d.offset = offset;
    d.id = textKey;
    return newCheckBoxButton(d);
}

}  // namespace ui
