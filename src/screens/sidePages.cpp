/*
 * Creates labels and corner buttons for the side pages and positions objects by their measured
 * boxes. The two box helpers subtract the parent's origin from content-space bounds, so their
 * results can be used directly as the object's own coordinates.
 */
#include "screens/sidePages.h"

#include "app/AppState.h"

namespace sidePages {

namespace {
constexpr float kCornerInset = 5;
}

pf::Color toColor(const Rgba& c) {
    return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

std::shared_ptr<pf::Text> newLabel(pf::Group& parent, const std::string& text, float size, const Rgba& colour,
                                   bool embossed) {
    pf::TextDef d;
    d.text = text;
    d.font = consts.fontName;
    d.fontSize = size;
    d.color = toColor(colour);
    d.embossed = embossed;
    d.parent = &parent;
    return pf::newText(d);
}

// Shifts by the difference between wanted and measured edge, so the object's reference point does
// not matter. With the parent's origin at 100, a box starting at 130 and left = 0, x drops by 30.
void placeLeftEdge(pf::DisplayObject& o, float left) {
    const pf::Bounds b = o.contentBounds();
    const pf::Vec2 origin = o.parent() ? o.parent()->localToContent({0, 0}) : pf::Vec2{0, 0};
    o.x += left - (b.xMin - origin.x);
}

pf::Vec2 boxCentre(const pf::DisplayObject& o) {
    const pf::Bounds b = o.contentBounds();
    const pf::Vec2 origin = o.parent() ? o.parent()->localToContent({0, 0}) : pf::Vec2{0, 0};
    return {(b.xMin + b.xMax) / 2 - origin.x, (b.yMin + b.yMax) / 2 - origin.y};
}

ButtonPtr newCornerButton(pf::Group& parent, const std::string& icon, bool right, ReleaseFn onRelease) {
    auto b = ui::newImageButton(icon, std::move(onRelease));
    parent.insert(b);
    // The size is known only once the button exists, so it is placed after creation.
    const float halfW = b->width() / 2, halfH = b->height() / 2;
    b->x = right ? float(AppState.maxContentX) - halfW - kCornerInset : float(AppState.sceneX) + halfW + kCornerInset;
    b->y = float(AppState.sceneY) + halfH + kCornerInset;
    return b;
}

}  // namespace sidePages
