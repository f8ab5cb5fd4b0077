/*
 * Turns a handful of numbers into a burst of tinted particles on a display object. The effect
 * functions fill a BurstDef, through burstOf or named, and hand it to burst, which creates an
 * emitter and a particle type, attaches one to the other and starts the emitter. All bursts share
 * one counter and one record of the last name. A scene calls Begin before its effects and End when
 * it is left.
 */
#include "play/particleEffect.h"

#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Particles.h"
#include "platform/Runtime.h"

namespace particleEffect {

namespace {

int g_counter = 0;
std::string g_lastName;

constexpr double kFireworksGap = 500;
constexpr int kFireworksRepeats = 4;

std::vector<pf::Color> palette() {
    std::vector<pf::Color> out;
    // Three channels are read from each colour; alpha is set to 1.
    for (const Rgb& c : consts.colors) out.push_back({float(c[0]), float(c[1]), float(c[2]), 1});
    return out;
}

// The emitter and the type are created first because attach refers to both by name, and start
// comes last. A null target returns before the counter moves, so no number is used up.
void burst(const pf::DisplayPtr& target, const BurstDef& def, float rotation, float spread) {
    if (!target) return;
    pf::ParticleSystem& ps = pf::particleSystem();
    const std::string name = "em" + std::to_string(g_counter++);
    g_lastName = name;

    pf::EmitterDef e;
    e.name = name;
    e.x = target->x;
    e.y = target->y;
    // x and y are the target's position inside its parent, so the emitter joins that same group;
    // in another group the same numbers could mark another spot.
    e.layer = target->parent();
    e.rotation = rotation;
    if (def.follow) e.follow = target;
    ps.createEmitter(e);

    pf::ParticleType t;
    t.sheet = assetLoader.GetImageSheet(def.sheet);
    // First 5 with count 4 gives frames 5, 6, 7 and 8; a count of 0 gives none.
    for (int f = def.first; f < def.first + def.count; ++f) t.frames.push_back(f);
    t.width = t.height = def.size;
    t.scale = 1;
    t.scaleVariation = 0.3f;
    t.speed = 30;
    t.speedVariation = 60;
    t.directionSpread = spread;
    t.imageRotation = 0;
    t.imageRotationVariation = 90;
    t.alpha = 1;
    t.fadeDelay = def.fadeDelay;
    t.fadeSpeed = -2;
    t.life = def.life;
    t.tints = palette();
    // Each burst keeps its own "starPt": replacing one shared type in place would change the
    // lives of the particles an earlier burst still shows.
    const std::string type = "starPt:" + name;
    ps.createType(type, std::move(t));
    ps.attach(name, type, def.rate, def.burst);
    ps.start(name);
}

// The burst the positional constructors describe, at the default particle size.
BurstDef burstOf(const std::string& sheet, int first, int count, bool follow, double life, double fadeDelay,
                 float rate, double window) {
    BurstDef d;
    d.sheet = sheet;
    d.first = first;
    d.count = count;
    d.follow = follow;
    d.life = life;
    d.fadeDelay = fadeDelay;
    d.rate = rate;
    d.burst = window;
    return d;
}

BurstDef named(const char* sheet, int first, int count, float size, double life, double fadeDelay, float rate,
               double window) {
    BurstDef d = burstOf(sheet, first, count, false, life, fadeDelay, rate, window);
    d.size = size;
    return d;
}

}  // namespace

void Begin() {
    // Names start again at em0, while lastEmitterName keeps the earlier name until the next burst.
    g_counter = 0;
    pf::particleSystem().begin();
}

void End() {
    pf::particleSystem().end();
    pf::particleSystem().cleanup();
}

void RemoveExistingEffects() {
    // The cleanup half of End without the end() call, for clearing effects while the scene goes
    // on.
    pf::particleSystem().cleanup();
}

void OnPause() {
    pf::particleSystem().freeze();
}

void OnResume() {
    pf::particleSystem().wake();
}

int emitterCounter() {
    return g_counter;
}

const std::string& lastEmitterName() {
    return g_lastName;
}

void AddExpandingParticle(const pf::DisplayPtr& target, const BurstDef& def) {
    burst(target, def, 0, 360);
}

void AddExpandingParticle(const std::string& sheet, int first, int count, const pf::DisplayPtr& target, bool follow,
                          double life, double fadeDelay, float rate, double window, float size) {
    BurstDef d = burstOf(sheet, first, count, follow, life, fadeDelay, rate, window);
    d.size = size;
    burst(target, d, 0, 360);
}

void AddDirectionalParticle(const std::string& sheet, int first, int count, const pf::DisplayPtr& target,
                            float angle, bool follow, double life, double fadeDelay, float rate, double window) {
    // An angle of 90 becomes a rotation of 45.
    burst(target, burstOf(sheet, first, count, follow, life, fadeDelay, rate, window), angle - 45, 150);
}

void addGlobalBoostFireworks(const pf::DisplayPtr& target) {
    AddExpandingParticle(target, named("spark1", 1, 1, 24, 3000, 2000, 2500, 100));
}

void addPuzzleCompleteFireworks(const pf::DisplayPtr& target) {
    // 2000 a second for 50 ms makes about 100 particles, on frames 5 to 8.
    AddExpandingParticle(target, named("particles", 5, 4, 8, 3000, 1000, 2000, 50));
}

void addFireworks(const pf::DisplayPtr& target) {
    addPuzzleCompleteFireworks(target);
    music.playEventSound("fireworks");
    // The callback holds a weak pointer, so waiting rounds don't keep a removed target alive; once
    // it is freed they do nothing.
    std::weak_ptr<pf::DisplayObject> weak = target;
    pf::TimerDef t;
    // One burst goes off at once and four follow 500 ms apart, the last about 2 seconds after the
    // call. The sound plays once.
    t.delay = kFireworksGap;
    t.iterations = kFireworksRepeats;
    t.owner = target;
    t.onTimer = [weak](int) {
        if (auto self = weak.lock()) addPuzzleCompleteFireworks(self);
    };
    pf::rt().timers().start(std::move(t));
}

void addPartPlacementEffect(const pf::DisplayPtr& target) {
    AddExpandingParticle(target, named("stars", 1, 1, 32, 1600, 1200, 500, 50));
}

void addCorrectAnswerEffect(const pf::DisplayPtr& target) {
    AddExpandingParticle(target, named("stars", 1, 1, 32, 800, 400, 100, 50));
}

void addBubbleExplodeEffect(const pf::DisplayPtr& target, int n) {
    // Each n has three frames of its own, counted from 1: n = 1 gives frames 1 to 3, n = 2 gives 4
    // to 6.
    AddExpandingParticle(target, named("bubblesColor", 3 * n - 2, 3, 16, 500, 300, 100, 50));
    music.playEventSound("pop");
}

}  // namespace particleEffect
