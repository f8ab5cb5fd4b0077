#pragma once
// What the menu's side pages (settings, about, feedback, more games) build alike: texts in the
// game's font, the corner buttons and the one-shot way out.
#include <functional>
#include <memory>
#include <string>

#include "core/consts.h"
#include "platform/Display.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

namespace sidePages {

pf::Color toColor(const Rgba& c);

// A finished text in consts.fontName inserted into `parent`, reference point at its centre.
std::shared_ptr<pf::Text> newLabel(pf::Group& parent, const std::string& text, float size, const Rgba& colour,
                                   bool embossed = true);
// Moves `o` (a child of an unmoved, unscaled group) so that its box starts at x = left.
void placeLeftEdge(pf::DisplayObject& o, float left);
// The bounds' centre of `o` in its parent's space (the parent unmoved and unscaled).
pf::Vec2 boxCentre(const pf::DisplayObject& o);

// Image buttons in the top corners of the visible area: centre half their size plus 5 units in.
ButtonPtr newCornerButton(pf::Group& parent, const std::string& icon, bool right, ReleaseFn onRelease);

// Runs `leave` on the first call only; later calls while the page is leaving do nothing.
class WayOut {
public:
    bool leaving() const { return m_leaving; }
    void reset() { m_leaving = false; }
    void take(const std::function<void()>& leave) {
        if (m_leaving) return;
        m_leaving = true;
        leave();
    }

private:
    bool m_leaving = false;
};

}  // namespace sidePages
