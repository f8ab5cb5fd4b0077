/*
 * Implements a tree of drawable objects that share ownership of their children and point back to
 * their parent with a plain pointer. The factories hang a new object under a group or, without
 * one, on the current runtime's stage. Drawing walks down the tree, carrying the combined
 * transform and alpha, while position, visibility and hit queries walk up the parent pointers on
 * demand. Detaching leaves an object usable elsewhere; removal is final and takes the whole
 * subtree with it. Pictures, masks and text layouts are cached inside const draw and measuring
 * calls, so setters that affect them must drop the cache.
 */
#include "platform/Display.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/Renderer.h"
#include "platform/Runtime.h"
#include "platform/TextRender.h"

namespace pf {

namespace {
std::atomic<uint64_t> g_nextObjectId{1};

// The axis-aligned box around a transformed box. Every corner is examined because a rotation or
// negative scale can make any of them the extreme one: a box from (-1, -2) to (1, 2) turned by 90
// degrees becomes (-2, -1) to (2, 1).
Bounds boxThrough(const Affine& m, Bounds b) {
    const Vec2 pts[4] = {m.apply({b.xMin, b.yMin}), m.apply({b.xMax, b.yMin}),
                         m.apply({b.xMax, b.yMax}), m.apply({b.xMin, b.yMax})};
    Bounds r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Vec2& p : pts) {
        r.xMin = std::min(r.xMin, p.x);
        r.yMin = std::min(r.yMin, p.y);
        r.xMax = std::max(r.xMax, p.x);
        r.yMax = std::max(r.yMax, p.y);
    }
    return r;
}

// The order is the one DrawContext::quad expects, so the picture turns and mirrors with the
// object.
void corners(const Affine& m, Bounds b, Vec2 out[4]) {
    out[0] = m.apply({b.xMin, b.yMin});
    out[1] = m.apply({b.xMax, b.yMin});
    out[2] = m.apply({b.xMax, b.yMax});
    out[3] = m.apply({b.xMin, b.yMax});
}

Color faded(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// With neither a parent nor a runtime the object stays unattached, and the returned pointer is its
// only owner.
template <class T>
std::shared_ptr<T> attach(std::shared_ptr<T> obj, Group* parent) {
    if (parent) {
        parent->insert(obj);
    } else if (Runtime* r = Runtime::current()) {
        r->stage().insert(obj);
    }
    return obj;
}
}  // namespace

DisplayObject::DisplayObject() : m_id(g_nextObjectId++) {}

DisplayObject::~DisplayObject() = default;

void DisplayObject::removeSelf() {
    if (m_removed) return;
    // The parent may hold the last reference. This one keeps the object alive until markRemoved
    // has finished with it.
    auto keep = weak_from_this().lock();
    if (m_parent) m_parent->detach(this);
    markRemoved();
}

// Runs on each object of the subtree, after the topmost one has left its parent. The flag is set
// first, so anything the cancellations reach already sees the object as dead, and a nested
// removeSelf returns at once.
void DisplayObject::markRemoved() {
    m_removed = true;
    if (Runtime* r = Runtime::current()) {
        r->transitions().cancelAll(this);
        r->timers().cancelOwnedBy(this);
        r->releaseFocus(this);
    }
    // Listeners often capture their own object; dropping them breaks the cycle.
    m_touch = nullptr;
    if (auto* g = dynamic_cast<Group*>(this)) {
        // The list is moved to a local so that the group is already empty while its children are
        // torn down, and each child stays alive until its own markRemoved has returned.
        std::vector<DisplayPtr> children = std::move(g->m_children);
        g->m_children.clear();
        for (auto& c : children) {
            c->m_parent = nullptr;
            c->markRemoved();
        }
    }
}

void DisplayObject::toFront() {
    if (!m_parent) return;
    auto& v = m_parent->m_children;
    auto it = std::find_if(v.begin(), v.end(), [&](const DisplayPtr& c) { return c.get() == this; });
    // Shifts the later siblings down by one and keeps their order: moving B in A B C D gives A C D
    // B.
    if (it != v.end()) std::rotate(it, it + 1, v.end());
}

void DisplayObject::toBack() {
    if (!m_parent) return;
    auto& v = m_parent->m_children;
    auto it = std::find_if(v.begin(), v.end(), [&](const DisplayPtr& c) { return c.get() == this; });
    // The mirror of toFront: moving C in A B C D gives C A B D.
    if (it != v.end()) std::rotate(v.begin(), it, it + 1);
}

Bounds DisplayObject::localBox() const {
    const float w = width(), h = height();
    return {-anchorX * w, -anchorY * h, (1 - anchorX) * w, (1 - anchorY) * h};
}

Affine DisplayObject::localTransform() const { return Affine::make(x, y, rotation, xScale, yScale); }

Affine DisplayObject::worldTransform() const {
    Affine m = localTransform();
    // The parent's matrix goes on the left, so a point passes through the object's own transform
    // first and the outermost group's last.
    for (const Group* p = m_parent; p; p = p->m_parent) m = p->localTransform() * m;
    return m;
}

Bounds DisplayObject::contentBounds() const {
    // A group's content can lie anywhere around its origin. localBox knows only size and anchor
    // and would lose that offset, so groups use the union of their children instead.
    if (auto* g = dynamic_cast<const Group*>(this)) return boxThrough(worldTransform(), g->contentSize());
    return boxThrough(worldTransform(), localBox());
}

Vec2 DisplayObject::localToContent(Vec2 p) const { return worldTransform().apply(p); }
Vec2 DisplayObject::contentToLocal(Vec2 p) const { return worldTransform().inverse().apply(p); }

float DisplayObject::worldAlpha() const {
    float a = alpha;
    for (const Group* p = m_parent; p; p = p->m_parent) a *= p->alpha;
    return a;
}

bool DisplayObject::worldVisible() const {
    if (!isVisible) return false;
    for (const Group* p = m_parent; p; p = p->m_parent)
        if (!p->isVisible) return false;
    return true;
}

// Tests geometry only; visibility, alpha and group clips play no part here.
bool DisplayObject::hitTest(Vec2 p) const {
    const Affine m = worldTransform();
    // A zero scale on the object or an ancestor makes the determinant zero, and such a transform
    // has no inverse. Nothing can be hit then.
    if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12f) return false;
    const Vec2 l = m.inverse().apply(p);
    const Bounds b = localBox();
    // A little slack for the rounding of the inverse transform, so edges stay inside.
    const float e = 1e-3f;
    return l.x >= b.xMin - e && l.x <= b.xMax + e && l.y >= b.yMin - e && l.y <= b.yMax + e;
}

void Group::insert(const DisplayPtr& child) {
    if (!child || !child->isAlive() || child.get() == this) return;
    // Refuses an ancestor of this group as a child. The tree would otherwise become a loop, and
    // the walks up the parent pointers would not end.
    for (const Group* p = this; p; p = p->m_parent)
        if (p == child.get()) return;
    // The argument may be a reference into the old parent's own list, which detach erases from.
    // The copy keeps the object alive and the pointer valid. Inserting into the same group again
    // moves the child to the top.
    DisplayPtr keep = child;
    if (child->m_parent) child->m_parent->detach(child.get());
    m_children.push_back(keep);
    keep->m_parent = this;
}

void Group::insertAt(int index, const DisplayPtr& child) {
    insert(child);
    // insert refuses some children silently; the parent pointer tells whether this one was taken.
    if (!child || child->m_parent != this) return;
    const int n = int(m_children.size());
    const int at = std::clamp(index, 1, n) - 1;
    // The child was appended last and is now turned into its place. With A B C in the group and
    // index 2 for D, n is 4 and at is 1, which gives A D B C.
    std::rotate(m_children.begin() + at, m_children.end() - 1, m_children.end());
}

void Group::detach(DisplayObject* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const DisplayPtr& c) { return c.get() == child; });
    if (it == m_children.end()) return;
    // Erasing may drop the last reference, so this one is held until the parent pointer has been
    // cleared.
    DisplayPtr keep = *it;
    m_children.erase(it);
    keep->m_parent = nullptr;
}

DisplayPtr Group::child(int index) const {
    if (index < 1 || index > int(m_children.size())) return nullptr;
    return m_children[size_t(index - 1)];
}

int Group::indexOf(const DisplayObject* child) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child) return int(i) + 1;
    return 0;
}

// Computed afresh by walking the subtree on each call, so width and height of a large group are
// not free. Invisible children count as well.
Bounds Group::contentSize() const {
    bool any = false;
    Bounds r;
    for (const auto& c : m_children) {
        const auto* g = dynamic_cast<const Group*>(c.get());
        // An empty group has no extent; taking it in would stretch the union towards its position.
        if (g && g->m_children.empty()) continue;
        const Bounds b = boxThrough(c->localTransform(), g ? g->contentSize() : c->localBox());
        // The first box replaces r instead of being merged, so the default bounds never count as
        // content.
        if (!any) {
            r = b;
            any = true;
        } else {
            r.xMin = std::min(r.xMin, b.xMin);
            r.yMin = std::min(r.yMin, b.yMin);
            r.xMax = std::max(r.xMax, b.xMax);
            r.yMax = std::max(r.yMax, b.yMax);
        }
    }
    return r;
}

void Group::draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const {
    if (!isVisible) return;
    const float a = parentAlpha * alpha;
    if (a <= 0) return;
    const Affine world = parentWorld * localTransform();
    // The clip is the box around the transformed rectangle, so under a rotated group it is larger
    // than the rectangle itself. The early returns come before this push, which keeps pushes and
    // pops paired.
    if (m_hasClip) dc.pushClip(boxThrough(world, m_clip));
    for (const auto& c : m_children) c->draw(dc, world, a);
    if (m_hasClip) dc.popClip();
}

Image::Image(SheetPtr sheet, int frame, float w, float h)
    : m_sheet(std::move(sheet)), m_frame(frame), m_w(w), m_h(h) {}

void Image::setMask(const std::string& maskFile) {
    m_maskFile = maskFile;
    m_maskedTexture.reset();
    // Forgetting the source makes the next draw compose again, even for the same picture and
    // frame.
    m_maskedFrom = nullptr;
}

bool Image::hitTest(Vec2 p) const { return DisplayObject::hitTest(p); }

void Image::draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const {
    if (!isVisible || !m_sheet || !m_sheet->texture) return;
    const float a = parentAlpha * alpha;
    if (a <= 0 || m_sheet->frames.empty()) return;
    const Texture* tex = m_sheet->texture.get();
    // Frames count from 1: 0 or less draws the first and too large a number the last. The check
    // for an empty list above keeps the clamp range valid.
    const int f = std::clamp(m_frame, 1, m_sheet->frameCount()) - 1;
    const Bounds fr = m_sheet->frames[size_t(f)];
    // Texture pixels per sheet unit. A sheet 512 units wide with a 1024 pixel texture gives 2, so
    // a frame from 10 to 20 reads pixels 20 to 40. An unset sheet size counts as 1 to 1.
    const float sx = m_sheet->sheetWidth > 0 ? float(tex->w) / m_sheet->sheetWidth : 1.f;
    const float sy = m_sheet->sheetHeight > 0 ? float(tex->h) / m_sheet->sheetHeight : 1.f;
    Bounds src{fr.xMin * sx, fr.yMin * sy, fr.xMax * sx, fr.yMax * sy};
    if (!m_maskFile.empty()) {
        // Composed once per picture and frame, then drawn like any texture.
        if (m_maskedFrom != tex || m_maskedFrame != f) {
            // The key is stored before the attempt, so a mask that yields no texture is not tried
            // again on every draw. The picture is drawn unmasked until the picture, frame or mask
            // changes.
            m_maskedFrom = tex;
            m_maskedFrame = f;
            m_maskedTexture.reset();
            if (auto* r = dynamic_cast<Renderer*>(&dc)) {
                const Runtime* rt = Runtime::current();
                const std::string mask = rt ? rt->resourcePath(m_maskFile) : m_maskFile;
                m_maskedTexture = r->maskedTexture(*tex, mask, src);
            }
        }
        if (m_maskedTexture) {
            tex = m_maskedTexture.get();
            src = {0, 0, float(tex->w), float(tex->h)};
        }
    }
    Vec2 pts[4];
    corners(parentWorld * localTransform(), localBox(), pts);
    dc.quad(tex, src, pts, faded(m_fill, a), blendMode);
}

Shape::Shape(Kind kind, float w, float h, float cornerRadius)
    : m_kind(kind), m_w(w), m_h(h), m_radius(cornerRadius) {
    // With no radius each corner arc would collapse into repeated points, so the plain four-point
    // outline is used.
    if (m_kind == Kind::RoundedRect && m_radius <= 0) m_kind = Kind::Rect;
}

bool Shape::hitTest(Vec2 p) const {
    if (m_kind != Kind::Circle) return DisplayObject::hitTest(p);
    const Affine m = worldTransform();
    if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12f || m_w <= 0 || m_h <= 0) return false;
    const Vec2 l = m.inverse().apply(p);
    const Bounds b = localBox();
    const float cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
    // Offsets are measured in half sizes, which turns an ellipse into a unit circle. In a 100 by
    // 50 shape a point 30 right and 20 below the centre gives 0.6 and 0.8, whose squares add up to
    // 1: on the edge, and a hit.
    const float dx = (l.x - cx) / (m_w / 2), dy = (l.y - cy) / (m_h / 2);
    return dx * dx + dy * dy <= 1.0f + 1e-4f;
}

namespace {
// The outline of a shape's box (inset by `inset`), clockwise, with `seg` points per corner arc.
void outline(Shape::Kind kind, Bounds b, float radius, float inset, int seg, std::vector<Vec2>& out) {
    out.clear();
    b.xMin += inset;
    b.yMin += inset;
    b.xMax -= inset;
    b.yMax -= inset;
    constexpr float kPi = 3.14159265358979f;
    if (kind == Shape::Kind::Rect) {
        out = {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
        return;
    }
    if (kind == Shape::Kind::Circle) {
        const float cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
        const float rx = std::max(0.f, b.width() / 2), ry = std::max(0.f, b.height() / 2);
        const int n = seg * 4;
        for (int i = 0; i < n; ++i) {
            const float t = 2 * kPi * float(i) / float(n);
            out.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
        }
        return;
    }
    // The radius shrinks with the inset, so both arcs share a centre and the stroke keeps its
    // width round the corner: radius 10 with inset 3 gives 7. The cap at half the shorter side
    // stops arcs from overlapping.
    const float r = std::clamp(radius - inset, 0.f, std::min(b.width(), b.height()) / 2);
    const Vec2 centres[4] = {{b.xMax - r, b.yMin + r}, {b.xMax - r, b.yMax - r},
                             {b.xMin + r, b.yMax - r}, {b.xMin + r, b.yMin + r}};
    for (int c = 0; c < 4; ++c) {
        // Corners run top right, bottom right, bottom left, top left, each a quarter turn further
        // on. The first arc goes from straight up to the right, since y grows downwards.
        const float start = -kPi / 2 + float(c) * kPi / 2;
        for (int i = 0; i <= seg; ++i) {
            const float t = start + (kPi / 2) * float(i) / float(seg);
            out.push_back({centres[c].x + r * std::cos(t), centres[c].y + r * std::sin(t)});
        }
    }
}
}  // namespace

void Shape::draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const {
    if (!isVisible) return;
    const float a = parentAlpha * alpha;
    if (a <= 0 || m_w <= 0 || m_h <= 0) return;
    const Affine world = parentWorld * localTransform();
    // The square root of the determinant is the mean scale when the axes differ: scales of 2 and 8
    // give 4.
    const float scale = dc.pixelScale() * std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    const float r = m_kind == Kind::Circle ? std::max(m_w, m_h) / 2 : m_radius;
    // Segments per quarter turn, one for each 3 output pixels of radius: radius 30 at scale 2
    // gives 20. The limits keep tiny shapes round enough and huge ones affordable.
    const int seg = std::clamp(int(std::ceil(r * scale / 3.f)), 3, 64);
    const Bounds b = localBox();
    // Scratch buffers that keep their capacity between draws. Their contents are good only within
    // this call.
    thread_local std::vector<Vec2> outer, inner, tris;
    outline(m_kind, b, m_radius, 0, seg, outer);
    const Color fill = faded(m_fill, a);
    // Half the shorter side is the most a stroke can take before its inner edge would cross the
    // centre: a 10 by 4 box with stroke width 5 uses 2.
    const float sw = std::min(strokeWidth, std::min(m_w, m_h) / 2);
    const bool stroke = sw > 0 && m_stroke.a > 0;
    if (fill.a > 0) {
        const std::vector<Vec2>& poly = outer;
        tris.clear();
        const Vec2 c = world.apply({(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2});
        // A fan round the centre covers the shape because these outlines are convex. The modulo
        // joins the last point to the first.
        for (size_t i = 0; i < poly.size(); ++i) {
            tris.push_back(c);
            tris.push_back(world.apply(poly[i]));
            tris.push_back(world.apply(poly[(i + 1) % poly.size()]));
        }
        dc.triangles(tris.data(), int(tris.size()), fill, blendMode);
    }
    if (stroke) {
        // Built with the same kind and seg as the outer outline, so points pair up by index. Each
        // edge becomes two triangles between the outlines, which gives a plain rectangle 8
        // triangles.
        outline(m_kind, b, m_radius, sw, seg, inner);
        tris.clear();
        const size_t n = std::min(outer.size(), inner.size());
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const Vec2 o0 = world.apply(outer[i]), o1 = world.apply(outer[j]);
            const Vec2 i0 = world.apply(inner[i]), i1 = world.apply(inner[j]);
            tris.insert(tris.end(), {o0, o1, i1, o0, i1, i0});
        }
        dc.triangles(tris.data(), int(tris.size()), faded(m_stroke, a), blendMode);
    }
}

// The layout depends on the definition alone and survives a change of scale; the texture is good
// only near textureScale.
struct Text::Cache {
    TextLayout layout;
    std::shared_ptr<Texture> texture;
    float textureScale = 0;
};

Text::Text(const TextDef& def) : m_def(def) {
    // Starting values only: later changes to position or fill colour need no new layout.
    x = def.x;
    y = def.y;
    m_fill = def.color;
}

void Text::setText(const std::string& text) {
    // Setting the same text again keeps the layout and texture, so callers may do so every frame.
    if (text == m_def.text) return;
    m_def.text = text;
    m_cache.reset();
}

void Text::setFontSize(float size) {
    if (size == m_def.fontSize) return;
    m_def.fontSize = size;
    m_cache.reset();
}

// Builds the layout on first need. Measuring and drawing both go through here, so m_cache is set
// whenever they read it.
void Text::layout() const {
    if (m_cache) return;
    m_cache = std::make_shared<Cache>();
    m_cache->layout = layoutText(m_def);
}

float Text::width() const {
    layout();
    return m_cache->layout.width;
}

float Text::height() const {
    layout();
    return m_cache->layout.height;
}

bool Text::hitTest(Vec2 p) const { return DisplayObject::hitTest(p); }

void Text::draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const {
    if (!isVisible) return;
    const float a = parentAlpha * alpha;
    if (a <= 0 || m_def.text.empty()) return;
    layout();
    auto* r = dynamic_cast<Renderer*>(&dc);
    // Only a Renderer can rasterise glyphs; on other contexts text draws nothing.
    if (!r) return;
    const Affine world = parentWorld * localTransform();
    // Rasterise at the pixels the text really covers on screen, so it stays crisp when scaled.
    const float objScale = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    const float scale = std::clamp(dc.pixelScale() * objScale, 0.25f, 8.f);
    // A scale within 1 percent reuses the texture, so at 2 it is redone beyond a change of 0.02.
    // The comparison is with the scale it was rasterised at, so slow drift adds up and is caught.
    if (!m_cache->texture || std::fabs(m_cache->textureScale - scale) > 0.01f * scale) {
        m_cache->texture = rasterText(m_def, m_cache->layout, scale, *r);
        m_cache->textureScale = scale;
    }
    const Texture* tex = m_cache->texture.get();
    if (!tex) return;
    const Bounds box = localBox();
    const Bounds src{0, 0, float(tex->w), float(tex->h)};
    // Sized from the texture rather than the layout box, so glyphs are not stretched: 300 pixels
    // at scale 2 cover 150 units.
    const Bounds body{box.xMin, box.yMin, box.xMin + float(tex->w) / scale, box.yMin + float(tex->h) / scale};
    Vec2 pts[4];
    if (m_def.embossed) {
        // The one-unit shifts are in local space and so scale and turn with the text. Both copies
        // are drawn before the body, which leaves only their rims showing.
        const Bounds below{body.xMin, body.yMin + 1, body.xMax, body.yMax + 1};
        const Bounds above{body.xMin, body.yMin - 1, body.xMax, body.yMax - 1};
        corners(world, below, pts);
        dc.quad(tex, src, pts, {1, 1, 1, 0.6f * a}, blendMode);
        corners(world, above, pts);
        dc.quad(tex, src, pts, {0, 0, 0, 0.5f * a}, blendMode);
    }
    corners(world, body, pts);
    dc.quad(tex, src, pts, faded(m_fill, a), blendMode);
}

GroupPtr newGroup(Group* parent) { return attach(std::make_shared<Group>(), parent); }

std::shared_ptr<Image> newImage(SheetPtr sheet, int frame, float w, float h, Group* parent) {
    return attach(std::make_shared<Image>(std::move(sheet), frame, w, h), parent);
}

// The position is that of the anchor, by default the centre: a 40 by 20 rectangle at (100, 50)
// covers 80 to 120 across and 40 to 60 down.
std::shared_ptr<Shape> newRect(float x, float y, float w, float h, Group* parent) {
    auto s = std::make_shared<Shape>(Shape::Kind::Rect, w, h);
    s->x = x;
    s->y = y;
    return attach(std::move(s), parent);
}

std::shared_ptr<Shape> newRoundedRect(float x, float y, float w, float h, float radius, Group* parent) {
    auto s = std::make_shared<Shape>(Shape::Kind::RoundedRect, w, h, radius);
    s->x = x;
    s->y = y;
    return attach(std::move(s), parent);
}

std::shared_ptr<Shape> newCircle(float x, float y, float radius, Group* parent) {
    auto s = std::make_shared<Shape>(Shape::Kind::Circle, radius * 2, radius * 2);
    s->x = x;
    s->y = y;
    return attach(std::move(s), parent);
}

std::shared_ptr<Text> newText(const TextDef& def) { return attach(std::make_shared<Text>(def), def.parent); }

}  // namespace pf
