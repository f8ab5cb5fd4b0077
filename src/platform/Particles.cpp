/*
 * Emits, ages and draws particles. begin() registers update() with the current runtime; each
 * update lets started emitters create particles through their links, then moves, fades and
 * discards the ones held in each emitter's ParticleLayer, which the display tree draws. Names must
 * exist before attach() links them, and nothing is emitted before start(). Particles point
 * straight at the types in m_types, so a type must keep its address while they live. Particle
 * times follow the runtime's clock, while emission windows follow the summed update lengths.
 */
#include "platform/Particles.h"

#include <algorithm>
#include <cmath>

#include "platform/Renderer.h"
#include "platform/Runtime.h"

namespace pf {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
// The frame length assumed before the first frame has been measured.
constexpr double kUnmeasuredFrameMs = 33;
const std::vector<Particle> kNoParticles;
}  // namespace

// Draws every particle of one emitter as textured quads in a single pass, so a thousand
// particles cost one display object instead of a thousand.
class ParticleLayer final : public DisplayObject {
public:
    ParticleLayer() { anchorX = anchorY = 0; }
    std::vector<Particle> particles;

    void draw(DrawContext& dc, const Affine& parentWorld, float parentAlpha) const override {
        if (!isVisible) return;
        const float a = parentAlpha * alpha;
        if (a <= 0) return;
        const Affine m = parentWorld * localTransform();
        for (const Particle& p : particles) {
            const ParticleType& t = *p.type;
            if (!t.sheet || !t.sheet->texture || t.sheet->frames.empty()) continue;
            const Texture* tex = t.sheet->texture.get();
            const float pa = a * p.alpha * p.tint.a;
            if (pa <= 0) continue;
            const int f = std::clamp(p.frame, 1, t.sheet->frameCount()) - 1;
            const Bounds fr = t.sheet->frames[size_t(f)];
            // Frame rectangles are in the sheet's units and the texture may be of another size: a
            // 512-wide sheet on a 1024-wide texture gives 2, so xMin 10 reads from pixel 20.
            const float sx = t.sheet->sheetWidth > 0 ? float(tex->w) / t.sheet->sheetWidth : 1.f;
            const float sy = t.sheet->sheetHeight > 0 ? float(tex->h) / t.sheet->sheetHeight : 1.f;
            const Bounds src{fr.xMin * sx, fr.yMin * sy, fr.xMax * sx, fr.yMax * sy};
            const float r = p.rotation * kDegToRad;
            const float c = std::cos(r), s = std::sin(r);
            const float hw = t.width * p.scale / 2, hh = t.height * p.scale / 2;
            // Corners in the layer's space: rotate the half extents, then through the tree.
            const Vec2 ux{c * hw, s * hw}, uy{-s * hh, c * hh};
            const Vec2 ctr{p.x, p.y};
            const Vec2 corners[4] = {m.apply(ctr - ux - uy), m.apply(ctr + ux - uy), m.apply(ctr + ux + uy),
                                     m.apply(ctr - ux + uy)};
            dc.quad(tex, src, corners, {p.tint.r * m_fill.r, p.tint.g * m_fill.g, p.tint.b * m_fill.b, pa},
                    t.blendMode);
        }
    }
};

// The stepper number belongs to the runtime that issued it, so it is handed back only while that
// runtime's stage is the current one.
ParticleSystem::~ParticleSystem() {
    Runtime* cur = Runtime::current();
    if (m_stepper && cur && m_stage.lock() == cur->stagePtr()) cur->removeStepper(m_stepper);
}

ParticleSystem& particleSystem() {
    static ParticleSystem system;
    return system;
}

// A repeat call under the same runtime changes nothing; under a new one the old number is just
// overwritten. Clearing m_measured makes the next update count as 33 ms, whatever length it is
// given.
void ParticleSystem::begin() {
    Runtime* cur = Runtime::current();
    if (!cur) return;
    if (m_stepper && m_stage.lock() == cur->stagePtr()) return;
    m_stage = cur->stagePtr();
    m_measured = false;
    m_stepper = cur->addStepper([this](double dt) { update(dt); }, [this] { return busy(); });
}

void ParticleSystem::end() {
    Runtime* cur = Runtime::current();
    if (m_stepper && cur && m_stage.lock() == cur->stagePtr()) cur->removeStepper(m_stepper);
    m_stepper = 0;
    cleanup();
}

void ParticleSystem::createEmitter(const EmitterDef& def) {
    Emitter e;
    e.def = def;
    e.layer = std::make_shared<ParticleLayer>();
    e.layer->isVisible = def.visible;
    Group* layer = def.layer ? def.layer : (Runtime::current() ? &rt().stage() : nullptr);
    if (layer) layer->insert(e.layer);
    if (auto it = m_emitters.find(def.name); it != m_emitters.end()) it->second.layer->removeSelf();
    // Replacing the entry also drops the old particles, links and started state, so the emitter
    // needs attach() and start() again.
    m_emitters[def.name] = std::move(e);
}

void ParticleSystem::setEmitterPosition(const std::string& name, float x, float y) {
    if (auto it = m_emitters.find(name); it != m_emitters.end()) {
        it->second.def.x = x;
        it->second.def.y = y;
    }
}

// Live particles take on a new sheet, size, blending and fade at once, as these are read through
// the pointer; velocity, scale, tint and times were fixed at birth.
void ParticleSystem::createType(const std::string& name, ParticleType type) {
    // Replaced in place: live particles keep pointing at their type.
    auto& slot = m_types[name];
    if (slot) *slot = std::move(type);
    else slot = std::make_unique<ParticleType>(std::move(type));
}

// Does nothing unless both names exist, which lets update() look the type up unchecked: types
// leave only in cleanup(), together with the links. Attaching a pair twice makes two links that
// both emit.
void ParticleSystem::attach(const std::string& emitter, const std::string& type, float rate, double windowMs,
                            double delayMs) {
    auto it = m_emitters.find(emitter);
    if (it == m_emitters.end() || !m_types.count(type)) return;
    it->second.links.push_back({type, rate, windowMs, delayMs, 0});
}

void ParticleSystem::start(const std::string& emitter) {
    auto it = m_emitters.find(emitter);
    if (it == m_emitters.end()) return;
    it->second.started = true;
    it->second.elapsed = 0;
    for (auto& l : it->second.links) l.idleFrames = 0;
}

void ParticleSystem::freeze() {
    if (m_frozen) return;
    m_frozen = true;
    m_frozenAt = Runtime::current() ? rt().now() : 0;
}

void ParticleSystem::wake() {
    if (!m_frozen) return;
    m_frozen = false;
    // Frozen at 1000 and woken at 5000, a particle due to die at 1500 now dies at 5500, with its
    // 500 ms still left. Emitters' elapsed needs no shift, since it grows only in update().
    const double shift = (Runtime::current() ? rt().now() : 0) - m_frozenAt;
    for (auto& [name, e] : m_emitters)
        for (auto& p : e.layer->particles) {
            p.born += shift;
            p.fadeAt += shift;
            p.dieAt += shift;
        }
}

void ParticleSystem::cleanup() {
    for (auto& [name, e] : m_emitters) e.layer->removeSelf();
    m_emitters.clear();
    m_types.clear();
}

void ParticleSystem::emit(Emitter& e, const ParticleType& t, int count, double now) {
    Random& rnd = random();
    auto& out = e.layer->particles;
    out.reserve(out.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.type = &t;
        p.x = e.def.x;
        p.y = e.def.y;
        const float dir = (float(rnd.unit()) * t.directionSpread + e.def.rotation) * kDegToRad;
        const float speed = t.speed + float(rnd.unit()) * t.speedVariation;
        p.vx = std::cos(dir) * speed;
        p.vy = -std::sin(dir) * speed;  // counter-clockwise on a screen whose y grows downwards
        p.scale = t.scale + float(rnd.unit()) * t.scaleVariation;
        p.rotation = t.imageRotation;
        if (t.imageRotationVariation >= 1) p.rotation += float(rnd.range(0, int(t.imageRotationVariation) - 1));
        p.alpha = t.alpha;
        p.born = now;
        p.fadeAt = now + t.fadeDelay;
        p.dieAt = now + t.life;
        p.frame = t.frames.empty() ? 1 : t.frames[size_t(rnd.range(0, int(t.frames.size()) - 1))];
        if (!t.tints.empty()) p.tint = t.tints[size_t(rnd.range(0, int(t.tints.size()) - 1))];
        out.push_back(p);
    }
}

// Uses update()'s window test, but a link still in its delay counts as busy, because elapsed must
// go on growing: delay 50 and window 100 keep this true until elapsed reaches 150.
bool ParticleSystem::busy() const {
    if (m_frozen) return false;
    for (const auto& [name, e] : m_emitters) {
        if (!e.layer->particles.empty()) return true;
        if (!e.started) continue;
        for (const auto& l : e.links)
            if (e.elapsed < l.delay || e.elapsed - l.delay < l.window - 1e-6) return true;
    }
    return false;
}

void ParticleSystem::update(double dtMs) {
    if (m_frozen) return;
    if (dtMs <= 0 || !m_measured) dtMs = kUnmeasuredFrameMs;
    m_measured = true;
    const double now = Runtime::current() ? rt().now() : 0;
    const float dt = float(dtMs / 1000.0);
    for (auto& [name, e] : m_emitters) {
        // The target's x and y are copied unconverted, so they have to suit the emitter's layer.
        // Once the target is gone, the emitter stays where it last was.
        if (auto target = e.def.follow.lock()) {
            e.def.x = target->x;
            e.def.y = target->y;
        }
        if (e.started) {
            for (auto& l : e.links) {
                // The tolerance keeps sums of frame lengths (16.666.. x 6) from sneaking one frame past the window.
                if (e.elapsed < l.delay || e.elapsed - l.delay >= l.window - 1e-6) continue;
                // k grows with every frame that made nothing, so slow rates still emit.
                const double k = 1 + l.idleFrames;
                // At rate 10 and 33 ms frames, k = 1 to 4 gives 0.33, 0.66, 0.99 and 1.32: three
                // empty frames, then one particle, and k is back at 1.
                const int count = int(std::floor(double(l.rate) * dtMs / 1000.0 * k + 1e-9));
                if (count <= 0) {
                    ++l.idleFrames;
                    continue;
                }
                l.idleFrames = 0;
                emit(e, *m_types[l.type], count, now);
            }
            // Added after the links have run, so the first update after start() sees 0 and a link
            // without delay can emit at once.
            e.elapsed += dtMs;
        }
        auto& ps = e.layer->particles;
        size_t keep = 0;
        // Survivors slide down over the dead in one pass, keeping their order. Particles emitted
        // just above are included and move in their first frame.
        for (size_t i = 0; i < ps.size(); ++i) {
            Particle& p = ps[i];
            if (now >= p.dieAt) continue;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            // Worked out from the type's alpha rather than the last one, so frame lengths do not
            // matter. By default the fade starts at 1000 ms, is at 0.5 by 1250, and the check
            // below drops the particle near 1500, well before its 3000 ms life ends.
            if (now > p.fadeAt) p.alpha = p.type->alpha + p.type->fadeSpeed * float((now - p.fadeAt) / 1000.0);
            if (p.alpha < 0.001f) continue;
            if (keep != i) ps[keep] = p;
            ++keep;
        }
        ps.resize(keep);
    }
}

size_t ParticleSystem::particleCount() const {
    size_t n = 0;
    for (const auto& [name, e] : m_emitters) n += e.layer->particles.size();
    return n;
}

// The reference holds until the emitter is replaced or cleaned up; updates change its contents.
const std::vector<Particle>& ParticleSystem::particles(const std::string& emitter) const {
    auto it = m_emitters.find(emitter);
    return it == m_emitters.end() ? kNoParticles : it->second.layer->particles;
}

DisplayObject* ParticleSystem::emitterLayer(const std::string& emitter) const {
    auto it = m_emitters.find(emitter);
    return it == m_emitters.end() ? nullptr : it->second.layer.get();
}

}  // namespace pf
