#pragma once
// Buttons and check boxes. A button is a group of, in this order: the normal picture, the
// pressed picture (when it has one), the icon (when it has one) and the caption (when it has
// one); other screens address the first two by position. It plays "buttonSelect" when touched,
// shows its pressed state while the finger is on it and runs its release callback when the
// finger is lifted inside it.
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/Display.h"
#include "platform/Touch.h"

// A release callback. It may return a bool (the touch handler's result) or nothing (the touch
// counts as handled), and may take the touch event or no argument.
class ReleaseFn {
public:
    ReleaseFn() = default;
    ReleaseFn(std::nullptr_t) {}
    template <class F>
        requires std::invocable<F&, const pf::TouchEvent&> || std::invocable<F&>
    ReleaseFn(F f) {
        m_fn = [f = std::move(f)](const pf::TouchEvent& e) mutable -> bool {
            if constexpr (std::invocable<F&, const pf::TouchEvent&>) {
                if constexpr (std::is_void_v<std::invoke_result_t<F&, const pf::TouchEvent&>>) {
                    f(e);
                    return true;
                } else {
                    return bool(f(e));
                }
            } else {
                if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                    f();
                    return true;
                } else {
                    return bool(f());
                }
            }
        };
    }
    explicit operator bool() const { return bool(m_fn); }
    bool operator()(const pf::TouchEvent& e) const { return m_fn ? m_fn(e) : true; }

private:
    std::function<bool(const pf::TouchEvent&)> m_fn;
};

// The options of newButton; `defaultImage` (the option `default`) is required.
struct ButtonDef {
    std::string defaultImage;            // asset id of the normal picture
    std::string over;                    // pressed picture; none: no pressed state
    std::string overlay;                 // icon
    float scale = 1;                     // pictures and caption font size
    std::optional<float> overlayScale;   // default: scale
    float offset = 0;                    // added to the caption's x and y
    std::optional<float> overlayOffset;  // the icon's shift to the right; default: offset
    std::optional<std::string> text;     // the caption, a finished text
    std::optional<std::string> font;     // default: consts.fontName
    std::optional<float> size;           // caption size before scaling; default 12
    pf::Color textColor{1, 1, 1, 1};
    bool textOnBottom = false;           // caption below the icon's centre
    ReleaseFn onRelease;
    std::optional<float> x, y;
    std::string id;
};

class Button : public pf::Group {
public:
    std::string id;
    ReleaseFn onRelease;

    void Show(bool visible) { isVisible = visible; }
    // Disabled: ignores touch; picture, icon and caption at alpha 0.6 (not the pressed picture).
    void Enable(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setText(const std::string& text);
    bool isPressed() const { return m_pressed; }
    // Under the pointer: the pictures, icon and caption stand slightly raised (not while pressed
    // or disabled).
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    const std::shared_ptr<pf::Image>& normalImage() const { return m_normal; }
    const std::shared_ptr<pf::Image>& pressedImage() const { return m_pressedImage; }
    const std::shared_ptr<pf::Image>& overlayImage() const { return m_overlay; }
    const std::shared_ptr<pf::Text>& caption() const { return m_text; }

private:
    friend class ButtonBuilder;
    bool onTouch(const pf::TouchEvent& e);
    void showPressed(bool pressed);
    float partsShift() const;
    void layoutCaption();

    std::shared_ptr<pf::Image> m_normal, m_pressedImage, m_overlay;
    std::shared_ptr<pf::Text> m_text;
    pf::Vec2 m_overlayRest, m_textRest;
    std::string m_font;
    float m_fontSize = 12, m_offset = 0;
    pf::Color m_textColor;
    bool m_textOnBottom = false;
    bool m_enabled = true;
    bool m_pressed = false;
    bool m_hovered = false;
    std::optional<int64_t> m_touch;  // the touch that owns the button
};
using ButtonPtr = std::shared_ptr<Button>;

// The options of newCheckBoxButton; `defaultImage` is the box picture.
struct CheckBoxDef {
    std::string defaultImage = "checkbox";
    std::optional<std::string> text;
    std::optional<std::string> font;
    pf::Color textColor{1, 1, 1, 1};
    std::optional<float> size;
    float scale = 1;
    bool state = false;
    float offset = 0;
    ReleaseFn onRelease;
    std::optional<float> x, y;
    std::string id;
};

class CheckBox : public pf::Group {
public:
    std::string id;
    ReleaseFn onRelease;
    // True when the check mark shows.
    bool State() const { return m_mark && m_mark->isVisible; }

    const std::shared_ptr<pf::Image>& box() const { return m_box; }
    const std::shared_ptr<pf::Text>& caption() const { return m_text; }
    const std::shared_ptr<pf::Image>& mark() const { return m_mark; }

private:
    friend class ButtonBuilder;
    bool onTouch(const pf::TouchEvent& e);
    std::shared_ptr<pf::Image> m_box, m_mark;
    std::shared_ptr<pf::Text> m_text;
    std::optional<int64_t> m_touch;
};
using CheckBoxPtr = std::shared_ptr<CheckBox>;

namespace ui {

// Every constructor puts the new widget on the stage; the caller inserts it into its group.
ButtonPtr newButton(const ButtonDef& def);
ButtonPtr newDefaultButton(const std::string& textKey, ReleaseFn onRelease = {}, float scale = 1, float offset = 0);
ButtonPtr newImageButton(const std::string& assetId, ReleaseFn onRelease = {}, float scale = 1, float offset = 0);
ButtonPtr newRoundImageButton(const std::string& iconId, ReleaseFn onRelease = {}, float scale = 1, float offset = 0);
ButtonPtr newRectImageButton(const std::string& iconId, ReleaseFn onRelease = {}, float scale = 1,
                             std::optional<float> iconScale = std::nullopt, float offset = 0);
// Defaults: normal "rectButton2", pressed "rectButtonOver2", font size 32, colour consts.titleColor.
ButtonPtr newTextImageButton(const std::string& textKey, const std::string& iconId, const std::string& normal = "",
                             const std::string& pressed = "", ReleaseFn onRelease = {}, float scale = 1,
                             std::optional<float> iconScale = std::nullopt, std::optional<float> iconOffset = std::nullopt,
                             std::optional<float> fontSize = std::nullopt,
                             std::optional<pf::Color> textColor = std::nullopt, bool captionBelow = false,
                             float offset = 0);

CheckBoxPtr newCheckBoxButton(const CheckBoxDef& def);
CheckBoxPtr newDefaultCheckBoxButton(const std::string& textKey, bool state = false, ReleaseFn onRelease = {},
                                     float scale = 1, float offset = 0);

}  // namespace ui
