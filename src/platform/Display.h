#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Touch.h"

namespace pf {

class Group;
class DrawContext;
struct Texture;

enum class BlendMode { Normal, Multiply, Add };

// A node of the display tree. Objects are shared: the tree holds its children, and game code
// may hold further references; callbacks that outlive an object hold a weak_ptr.
// Properties are plain fields, read and written directly, in content units and degrees.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    virtual ~DisplayObject();

    float x = 0, y = 0;
    float xScale = 1, yScale = 1;
    float rotation = 0;         // degrees, clockwise on screen
    float alpha = 1;            // 0..1, multiplied down the tree
    float anchorX = 0.5f;       // reference point as a fraction of the object's own size
    float anchorY = 0.5f;
    bool isVisible = true;
    bool isHitTestable = false; // receive touches even while invisible or at alpha 0
    BlendMode blendMode = BlendMode::Normal;
    std::string name;           // for dumps and debugging only

    // Natural size in local units before scaling (images and shapes: their set size;
    // groups: the size of their content; texts: the rendered text).
    virtual float width() const { return 0; }
    virtual float height() const { return 0; }
    // Resizes an image or shape; ignored by groups and texts.
    virtual void setSize(float /*w*/, float /*h*/) {}

    // Tint for images and texts, fill for shapes.
    void setFillColor(Color c) { m_fill = c; }
    void setFillColor(float r, float g, float b, float a = 1) { m_fill = {r, g, b, a}; }
    Color fillColor() const { return m_fill; }

    Group* parent() const { return m_parent; }
    // True from creation until removeSelf (or the removal of an ancestor).
    bool isAlive() const { return !m_removed; }
    // Takes the object (and its subtree) out of the tree for good: its animations and
    // timers are cancelled and its touch focus released. Safe to call twice.
    void removeSelf();
    void toFront();
    void toBack();

    // The object's box on the stage (content coordinates), through every ancestor transform.
    Bounds contentBounds() const;
    Vec2 localToContent(Vec2 p) const;
    Vec2 contentToLocal(Vec2 p) const;
    // Transform from this object's local space to the stage.
    Affine worldTransform() const;
    Affine localTransform() const;
    // Alpha multiplied through the ancestors; visibility through the ancestors.
    float worldAlpha() const;
    bool worldVisible() const;

    // One touch listener per object. It returns true when it handled the event; false lets
    // the event fall through to the objects beneath.
    using TouchListener = std::function<bool(const TouchEvent&)>;
    void setTouchListener(TouchListener fn) { m_touch = std::move(fn); }
    bool hasTouchListener() const { return bool(m_touch); }
    // The listener is copied for the call: it may remove its own object.
    bool dispatchTouch(const TouchEvent& e) { auto fn = m_touch; return fn ? fn(e) : false; }

    // Whether a content point lies on the object itself (edges included). Groups answer false:
    // they are hit through their children.
    virtual bool hitTest(Vec2 contentPoint) const;

    // Draws the object and its subtree.
    virtual void draw(DrawContext& /*dc*/, const Affine& /*parentWorld*/, float /*parentAlpha*/) const {}

    // Stable id for animation and timer bookkeeping.
    uint64_t id() const { return m_id; }

protected:
    DisplayObject();
    // The local box before transform: (-anchorX*w, -anchorY*h) to ((1-anchorX)*w, (1-anchorY)*h).
    Bounds localBox() const;
    Color m_fill;

private:
    friend class Group;
    void markRemoved();
    Group* m_parent = nullptr;
    bool m_removed = false;
    uint64_t m_id;
    TouchListener m_touch;
};

using DisplayPtr = std::shared_ptr<DisplayObject>;

// A container. Children draw in insertion order (later on top).
class Group : public DisplayObject {
public:
    Group() { anchorX = anchorY = 0; }
    // Inserts at the top, taking the child out of its previous group. Inserting a removed
    // object is ignored.
    void insert(const DisplayPtr& child);
    // Inserts at a position (1-based as the game counts; clamped to the ends).
    void insertAt(int index, const DisplayPtr& child);
    // Detaches a child without killing it (it may be inserted elsewhere).
    void detach(DisplayObject* child);
    int numChildren() const { return int(m_children.size()); }
    // 1-based, nullptr when out of range.
    DisplayPtr child(int index) const;
    const std::vector<DisplayPtr>& children() const { return m_children; }
    int indexOf(const DisplayObject* child) const;  // 1-based, 0 when absent

    float width() const override { return contentSize().width(); }
    float height() const override { return contentSize().height(); }
    bool hitTest(Vec2) const override { return false; }
    void draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const override;

    // Clips the group's drawing (and its hit testing) to a rectangle in its local space.
    void setClip(Bounds local) { m_clip = local; m_hasClip = true; }
    void clearClip() { m_hasClip = false; }
    bool hasClip() const { return m_hasClip; }
    Bounds clip() const { return m_clip; }

private:
    friend class DisplayObject;
    Bounds contentSize() const;  // union of the children's boxes in local space
    std::vector<DisplayPtr> m_children;
    Bounds m_clip;
    bool m_hasClip = false;
};

using GroupPtr = std::shared_ptr<Group>;

// A picture cut into frames (frames numbered from 1). Frame rectangles are in the content
// units of the sheet; the texture may be a higher-resolution file (@2x).
struct ImageSheet {
    std::string file;                 // path in the resource folder, as registered
    float sheetWidth = 0, sheetHeight = 0;
    std::vector<Bounds> frames;       // in sheet content units
    std::shared_ptr<Texture> texture; // null when the picture is missing: images draw nothing
    int frameCount() const { return int(frames.size()); }
};
using SheetPtr = std::shared_ptr<const ImageSheet>;

// The definition of a uniform sheet, as the asset table gives it.
struct SheetDef {
    std::string file;
    float frameWidth = 0, frameHeight = 0;
    int frameCount = 1;
    float sheetWidth = 0, sheetHeight = 0;
};

// One frame of a sheet, drawn at a set size.
class Image : public DisplayObject {
public:
    Image(SheetPtr sheet, int frame, float w, float h);
    float width() const override { return m_w; }
    float height() const override { return m_h; }
    void setSize(float w, float h) override { m_w = w; m_h = h; }
    void setFrame(int frame) { m_frame = frame; }
    int frame() const { return m_frame; }
    const SheetPtr& sheet() const { return m_sheet; }
    // Multiplies the picture's alpha by a mask picture of the same aspect (a path in the
    // resource folder); a missing mask leaves the picture unmasked.
    void setMask(const std::string& maskFile);
    bool hitTest(Vec2 p) const override;
    void draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const override;

private:
    SheetPtr m_sheet;
    int m_frame;
    float m_w, m_h;
    std::string m_maskFile;
    mutable const Texture* m_maskedFrom = nullptr;  // the picture the masked copy was made of
    mutable int m_maskedFrame = -1;
    mutable std::shared_ptr<Texture> m_maskedTexture;
};

// A filled and optionally outlined rectangle (rounded when cornerRadius > 0) or circle.
class Shape : public DisplayObject {
public:
    enum class Kind { Rect, RoundedRect, Circle };
    Shape(Kind kind, float w, float h, float cornerRadius = 0);
    float width() const override { return m_w; }
    float height() const override { return m_h; }
    void setSize(float w, float h) override { m_w = w; m_h = h; }
    float cornerRadius() const { return m_radius; }
    void setCornerRadius(float r) { m_radius = r; }
    void setStrokeColor(Color c) { m_stroke = c; }
    void setStrokeColor(float r, float g, float b, float a = 1) { m_stroke = {r, g, b, a}; }
    Color strokeColor() const { return m_stroke; }
    float strokeWidth = 0;  // content units, drawn inside the edge
    Kind kind() const { return m_kind; }
    bool hitTest(Vec2 p) const override;
    void draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const override;

private:
    Kind m_kind;
    float m_w, m_h, m_radius;
    Color m_stroke{0, 0, 0, 0};
};

enum class TextAlign { Left, Center, Right };

struct TextDef {
    std::string text;
    float x = 0, y = 0;
    float width = 0;                 // wrap width in content units; 0 = one line per line break
    std::string font = "Lemon";      // a TrueType font in the resource folder (font + ".ttf");
                                     // an unknown font falls back to "Lemon"
    float fontSize = 24;
    TextAlign align = TextAlign::Left;
    Color color{1, 1, 1, 1};
    bool embossed = false;           // light highlight below, dark shadow above
    Group* parent = nullptr;         // nullptr: the stage
};

// Text in a TrueType font, rasterised at the screen's real resolution.
class Text : public DisplayObject {
public:
    explicit Text(const TextDef& def);
    void setText(const std::string& text);
    const std::string& text() const { return m_def.text; }
    float fontSize() const { return m_def.fontSize; }
    void setFontSize(float size);
    float width() const override;
    float height() const override;
    bool hitTest(Vec2 p) const override;
    void draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const override;
    // The renderer's cache for this text; rebuilt after a change.
    struct Cache;

private:
    void layout() const;
    TextDef m_def;
    mutable std::shared_ptr<Cache> m_cache;
};

// Factories. A null parent inserts into the stage; every object starts at (0, 0) unless given.
GroupPtr newGroup(Group* parent = nullptr);
std::shared_ptr<Image> newImage(SheetPtr sheet, int frame, float w, float h, Group* parent = nullptr);
std::shared_ptr<Shape> newRect(float x, float y, float w, float h, Group* parent = nullptr);
std::shared_ptr<Shape> newRoundedRect(float x, float y, float w, float h, float radius, Group* parent = nullptr);
std::shared_ptr<Shape> newCircle(float x, float y, float radius, Group* parent = nullptr);
std::shared_ptr<Text> newText(const TextDef& def);

// Where objects draw. Implemented by the renderer; a null context (headless without
// screenshots) skips drawing altogether.
class DrawContext {
public:
    virtual ~DrawContext() = default;
    // A textured quad: the source rectangle (texture pixels) mapped onto four corners in
    // content coordinates (top-left, top-right, bottom-right, bottom-left), tinted and faded.
    virtual void quad(const Texture* tex, Bounds src, const Vec2 corners[4], Color tint, BlendMode mode) = 0;
    // Untextured triangles in content coordinates (shapes).
    virtual void triangles(const Vec2* points, int count, Color color, BlendMode mode) = 0;
    // Clip to a content-space box until popClip; nested clips intersect.
    virtual void pushClip(Bounds content) = 0;
    virtual void popClip() = 0;
    // Content units to output pixels (for rasterising text and choosing @2x).
    virtual float pixelScale() const = 0;
};

}  // namespace pf
