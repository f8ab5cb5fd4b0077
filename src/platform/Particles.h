#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace pf {

// What one kind of particle looks like and how it lives.
struct ParticleType {
    SheetPtr sheet;
    std::vector<int> frames;           // each particle shows one of these (1-based), at random
    float width = 8, height = 8;       // image size, content units
    float scale = 1, scaleVariation = 0;       // start scale = scale + random x variation
    float speed = 30, speedVariation = 60;     // content units per second, likewise
    float directionSpread = 360;       // degrees; direction = random x spread + emitter rotation
    float imageRotation = 0;           // degrees; plus a random whole number below the variation
    float imageRotationVariation = 0;
    float alpha = 1;                   // start alpha
    double fadeDelay = 1000;           // ms after birth before the fade begins
    float fadeSpeed = -2;              // alpha change per second while fading
    double life = 3000;                // ms; removed at the latest this long after birth
    std::vector<Color> tints;          // one chosen at random per particle; empty = white
    BlendMode blendMode = BlendMode::Normal;
};

struct EmitterDef {
    std::string name;
    float x = 0, y = 0;                // in the layer's coordinates
    Group* layer = nullptr;            // the group the particles draw in; nullptr: the stage
    float rotation = 0;                // degrees counter-clockwise from the right
    std::weak_ptr<DisplayObject> follow;  // when set, the emitter keeps moving to its position
    bool visible = true;
};

// One live particle, in its layer's coordinates; times in ms of the runtime's clock.
struct Particle {
    float x = 0, y = 0, vx = 0, vy = 0;  // units, units per second
    float scale = 1, rotation = 0, alpha = 1;
    double born = 0, fadeAt = 0, dieAt = 0;
    int frame = 1;
    Color tint;
    const ParticleType* type = nullptr;
};

class ParticleLayer;

// The particle system: named emitters, named particle types and the links between them.
// Between begin() and end() it updates every frame as a runtime stepper. Each emitter draws
// all its particles as one display object in its layer.
class ParticleSystem {
public:
    ParticleSystem() = default;
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Attaches the system to the runtime's frame loop / detaches it (and cleans up).
    void begin();
    void end();
    bool isAttached() const { return m_stepper != 0; }

    // An emitter of an existing name is replaced.
    void createEmitter(const EmitterDef& def);
    bool hasEmitter(const std::string& name) const { return m_emitters.count(name) != 0; }
    void setEmitterPosition(const std::string& name, float x, float y);
    void createType(const std::string& name, ParticleType type);
    // Links a type to an emitter: `rate` particles per second during `windowMs` after the
    // emitter starts (plus `delayMs`).
    void attach(const std::string& emitter, const std::string& type, float rate, double windowMs, double delayMs = 0);
    void start(const std::string& emitter);

    // No updates while frozen; wake moves every live particle's times on by the frozen span.
    void freeze();
    void wake();
    bool isFrozen() const { return m_frozen; }

    // Removes every particle, emitter, type and link.
    void cleanup();

    // One update of dt ms at the runtime's current time (the stepper calls it; dt <= 0 means
    // "not measured" and counts as 33 ms).
    void update(double dtMs);

    size_t particleCount() const;
    const std::vector<Particle>& particles(const std::string& emitter) const;
    // The display object that draws an emitter's particles (null when unknown).
    DisplayObject* emitterLayer(const std::string& emitter) const;

private:
    struct Link {
        std::string type;
        float rate = 0;
        double window = 0, delay = 0;
        int idleFrames = 0;
    };
    struct Emitter {
        EmitterDef def;
        std::vector<Link> links;
        bool started = false;
        double elapsed = 0;  // ms of updates since start
        std::shared_ptr<ParticleLayer> layer;
    };
    void emit(Emitter& e, const ParticleType& t, int count, double now);
    // Whether the next frame moves, makes or ends a particle.
    bool busy() const;

    std::map<std::string, Emitter> m_emitters;
    std::map<std::string, std::unique_ptr<ParticleType>> m_types;
    uint64_t m_stepper = 0;
    std::weak_ptr<Group> m_stage;  // the runtime the stepper belongs to
    bool m_frozen = false;
    bool m_measured = false;
    double m_frozenAt = 0;
};

// The app's one particle system (reset when a new runtime starts).
ParticleSystem& particleSystem();

}  // namespace pf
