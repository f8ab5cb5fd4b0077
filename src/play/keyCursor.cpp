#include "play/keyCursor.h"

#include "core/assetLoader.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"

namespace {

// The frame's picture is 160 units wide around a 128-unit cell, room for the glow and arrows.
constexpr float kCellInPicture = 128;
constexpr double kGlideTime = 90;
constexpr double kBreathTime = 600;
constexpr float kBreathAlpha = 0.7f;

}  // namespace

void KeyCursor::build(GameScene& scene, pf::Group& layer, float cellSize) {
    m_scene = &scene;
    m_picked = m_breathing = false;
    m_view = pf::newGroup(&layer);
    m_view->name = "keyCursor";
    m_view->isVisible = false;
    const float scale = cellSize / kCellInPicture;
    m_frame = assetLoader.NewImage("keyCursor", 1, scale);
    m_held = assetLoader.NewImage("keyCursorPicked", 1, scale);
    m_view->insert(m_frame);
    m_view->insert(m_held);
    m_held->isVisible = false;
}

void KeyCursor::showAt(pf::Vec2 centre) {
    if (!m_view) return;
    if (!m_view->isVisible) {
        m_view->x = centre.x;
        m_view->y = centre.y;
        m_view->isVisible = true;
        m_view->toFront();
        breathe();
        return;
    }
    pf::TweenDef glide;
    glide.time = kGlideTime;
    glide.easing = pf::Easing::OutQuad;
    glide.x = centre.x;
    glide.y = centre.y;
    m_scene->animate(m_view, glide);
}

void KeyCursor::hide() {
    if (!m_view) return;
    m_view->isVisible = false;
    setPicked(false);
    // A hidden cursor keeps nothing moving, so an idle board stays still.
    if (m_breathing) m_scene->cancel(m_breath);
    m_breathing = false;
    for (const auto& img : {m_frame, m_held}) {
        pf::rt().transitions().cancelAll(img.get());
        img->alpha = 1;
    }
}

void KeyCursor::setPicked(bool picked) {
    m_picked = picked;
    if (!m_frame) return;
    m_frame->isVisible = !picked;
    m_held->isVisible = picked;
}

// The frames' alpha goes down and up for as long as the scene runs; the glide animates the
// group, the breath its pictures, so neither cancels the other.
void KeyCursor::breathe() {
    if (m_breathing) return;
    m_breathing = true;
    std::weak_ptr<pf::Image> frame = m_frame, held = m_held;
    GameScene* scene = m_scene;
    auto leg = [scene, frame, held](int count) {
        for (const auto& weak : {frame, held}) {
            auto img = weak.lock();
            if (!img) continue;
            pf::TweenDef t;
            t.time = kBreathTime;
            t.easing = pf::Easing::InOutQuad;
            t.alpha = count % 2 == 1 ? kBreathAlpha : 1.f;
            scene->animate(img, t);
        }
    };
    leg(1);
    m_breath = m_scene->every(kBreathTime, [leg](int count) { leg(count + 1); });
}
