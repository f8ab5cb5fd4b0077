/*
 * Mirrors display objects as Box2D bodies, converting content units and degrees to metres and
 * radians on the way in and back on the way out. start must have built the world before addBody or
 * addPivot yields a handle. Each frame the registered stepper calls advance, which drops bodies
 * whose objects died, reads moved static objects, runs fixed steps and writes the results back to
 * the other objects. The id maps hold raw pointers owned by the world, so an entry has to go when
 * its body or joint does.
 */
#include "platform/Physics.h"

#include <box2d/box2d.h>

#include <cmath>

#include "platform/Runtime.h"

namespace pf {

namespace {
constexpr float kPi = 3.14159265358979f;
// Solver passes per step: more of them make contacts and joints stiffer but cost time in each
// step.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
}  // namespace

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() { stop(); }

void PhysicsWorld::start(PhysicsDef def) {
    stop();
    m_def = def;
    // The scale is a divisor throughout, so zero must not get past here.
    if (m_def.unitsPerMetre <= 0) m_def.unitsPerMetre = 60;
    if (m_def.stepMs <= 0) m_def.stepMs = 1000.0 / 60;
    m_world = std::make_unique<b2World>(b2Vec2(def.gravity.x, def.gravity.y));
    m_accumulator = 0;
    m_steps = 0;
    m_paused = false;
    if (Runtime* cur = Runtime::current()) {
        // Kept weak so that stop can tell whether the current runtime is still the one that issued
        // m_stepper.
        m_stage = cur->stagePtr();
        m_stepper = cur->addStepper([this](double dt) { advance(dt); }, [this] { return moving(); });
    }
}

void PhysicsWorld::stop() {
    Runtime* cur = Runtime::current();
    // A stepper id means something only to the runtime that gave it out, so it is removed only
    // when the stages match. The callbacks capture this, so they must be detached before the world
    // goes.
    if (m_stepper && cur && m_stage.lock() == cur->stagePtr()) cur->removeStepper(m_stepper);
    m_stepper = 0;
    m_joints.clear();
    m_bodies.clear();
    m_world.reset();
}

void PhysicsWorld::setGravity(Vec2 g) {
    m_def.gravity = g;
    if (m_world) m_world->SetGravity({g.x, g.y});
}

BodyId PhysicsWorld::addBody(const DisplayPtr& object, const BodyDef& def) {
    if (!m_world || !object || !object->isAlive()) return {};
    const float s = m_def.unitsPerMetre;
    b2BodyDef bd;
    bd.type = def.type == BodyType::Static ? b2_staticBody
              : def.type == BodyType::Kinematic ? b2_kinematicBody : b2_dynamicBody;
    // At 60 units per metre, an object at x = 120 gets a body at 2 m.
    bd.position.Set(object->x / s, object->y / s);
    bd.angle = object->rotation * kPi / 180.f;
    bd.angularDamping = def.angularDamping;
    bd.linearDamping = def.linearDamping;
    // Bodies and joints share this counter and start does not reset it, so a handle from an
    // earlier world finds nothing in the new one.
    const uint64_t id = m_nextId++;
    bd.userData.pointer = uintptr_t(id);
    b2Body* body = m_world->CreateBody(&bd);

    // The shape is centred on the object's picture, wherever its reference point is.
    const float w = (def.width > 0 ? def.width : object->width() * std::fabs(object->xScale));
    const float h = (def.height > 0 ? def.height : object->height() * std::fabs(object->yScale));
    // The body's origin stays at the reference point, so sync can copy positions directly; only
    // the shape is shifted. With anchorX 0, w 120 and s 60, the centre lies 0.5 * 120 / 60 = 1 m
    // to the right.
    const b2Vec2 centre((0.5f - object->anchorX) * w / s, (0.5f - object->anchorY) * h / s);
    b2FixtureDef fd;
    fd.density = def.density;
    fd.friction = def.friction;
    fd.restitution = def.bounce;
    // Both shapes are declared outside the branches because fd.shape points to one of them until
    // CreateFixture clones it.
    b2PolygonShape box;
    b2CircleShape circle;
    if (def.shape == BodyShape::Circle) {
        circle.m_radius = std::max(def.radius > 0 ? def.radius : w / 2, 0.5f) / s;
        circle.m_p = centre;
        fd.shape = &circle;
    } else {
        // SetAsBox takes half extents: a width of 120 at scale 60 gives 1 m. The minimum of one
        // unit keeps an empty picture from making a degenerate polygon.
        box.SetAsBox(std::max(w, 1.f) / 2 / s, std::max(h, 1.f) / 2 / s, centre, 0);
        fd.shape = &box;
    }
    body->CreateFixture(&fd);
    // Storing the starting pose keeps the first sync from taking a static object as moved.
    m_bodies[id] = {body, object, def.type, object->x, object->y, object->rotation};
    return {id};
}

// Invalidates the iterator. Clearing the joint ids here makes a later removeJoint a no-op instead
// of a second free.
void PhysicsWorld::destroyBody(std::map<uint64_t, Body>::iterator it) {
    // Box2D frees a body's joints with it; forget them first.
    for (b2JointEdge* e = it->second.body->GetJointList(); e; e = e->next)
        m_joints.erase(uint64_t(e->joint->GetUserData().pointer));
    m_world->DestroyBody(it->second.body);
    m_bodies.erase(it);
}

void PhysicsWorld::removeBody(BodyId id) {
    auto it = m_bodies.find(id.value);
    if (it != m_bodies.end()) destroyBody(it);
}

JointId PhysicsWorld::addPivot(const PivotDef& def) {
    auto a = m_bodies.find(def.a.value), b = m_bodies.find(def.b.value);
    if (!m_world || a == m_bodies.end() || b == m_bodies.end()) return {};
    const float s = m_def.unitsPerMetre;
    b2RevoluteJointDef jd;
    // Initialize takes the bodies' present poses as the reference, so the limits count from their
    // relative angle at this moment.
    jd.Initialize(a->second.body, b->second.body, b2Vec2(def.anchor.x / s, def.anchor.y / s));
    // Tests whether a limit was given, not its value, so 0 is a real limit. With only lowerDeg =
    // -45, the range is -45 to 180 degrees.
    if (def.lowerDeg || def.upperDeg) {
        jd.enableLimit = true;
        jd.lowerAngle = def.lowerDeg.value_or(-180.f) * kPi / 180.f;
        jd.upperAngle = def.upperDeg.value_or(180.f) * kPi / 180.f;
    }
    const uint64_t id = m_nextId++;
    jd.userData.pointer = uintptr_t(id);
    m_joints[id] = m_world->CreateJoint(&jd);
    return {id};
}

void PhysicsWorld::removeJoint(JointId id) {
    auto it = m_joints.find(id.value);
    if (it == m_joints.end()) return;
    m_world->DestroyJoint(it->second);
    m_joints.erase(it);
}

void PhysicsWorld::applyLinearImpulse(BodyId id, Vec2 impulse, Vec2 point) {
    auto it = m_bodies.find(id.value);
    if (it == m_bodies.end()) return;
    const float s = m_def.unitsPerMetre;
    // Only the point is scaled, since the impulse is already in newton seconds. The final true
    // wakes a sleeping body, which would otherwise ignore the push.
    it->second.body->ApplyLinearImpulse({impulse.x, impulse.y}, {point.x / s, point.y / s}, true);
}

Vec2 PhysicsWorld::velocity(BodyId id) const {
    auto it = m_bodies.find(id.value);
    if (it == m_bodies.end()) return {};
    const b2Vec2 v = it->second.body->GetLinearVelocity();
    return {v.x * m_def.unitsPerMetre, v.y * m_def.unitsPerMetre};
}

float PhysicsWorld::angularVelocity(BodyId id) const {
    auto it = m_bodies.find(id.value);
    return it == m_bodies.end() ? 0.f : it->second.body->GetAngularVelocity() * 180.f / kPi;
}

Vec2 PhysicsWorld::position(BodyId id) const {
    auto it = m_bodies.find(id.value);
    if (it == m_bodies.end()) return {};
    const b2Vec2 p = it->second.body->GetPosition();
    return {p.x * m_def.unitsPerMetre, p.y * m_def.unitsPerMetre};
}

float PhysicsWorld::rotation(BodyId id) const {
    auto it = m_bodies.find(id.value);
    return it == m_bodies.end() ? 0.f : it->second.body->GetAngle() * 180.f / kPi;
}

void PhysicsWorld::dropDeadBodies() {
    for (auto it = m_bodies.begin(); it != m_bodies.end();) {
        auto obj = it->second.object.lock();
        // Taken first because destroyBody erases the current entry; other map iterators stay
        // valid.
        auto next = std::next(it);
        if (!obj || !obj->isAlive()) destroyBody(it);
        it = next;
    }
}

// Data flows from object to body for static bodies and from body to object for the others, so a
// game's own change to a moving object's position is overwritten here.
void PhysicsWorld::sync() {
    const float s = m_def.unitsPerMetre;
    for (auto& [id, b] : m_bodies) {
        auto obj = b.object.lock();
        if (!obj) continue;
        if (b.type == BodyType::Static) {
            // The game moved the object: the body goes with it.
            if (obj->x != b.lastX || obj->y != b.lastY || obj->rotation != b.lastRot) {
                b.body->SetTransform({obj->x / s, obj->y / s}, obj->rotation * kPi / 180.f);
                b.lastX = obj->x;
                b.lastY = obj->y;
                b.lastRot = obj->rotation;
            }
            continue;
        }
        const b2Vec2 p = b.body->GetPosition();
        obj->x = b.lastX = p.x * s;
        obj->y = b.lastY = p.y * s;
        obj->rotation = b.lastRot = b.body->GetAngle() * 180.f / kPi;
    }
}

// Box2D puts bodies that came to rest to sleep; a world of sleeping bodies needs no frames.
// Whatever wakes one (a drag, a joint, a new body) happens in a frame, which then sees it.
bool PhysicsWorld::moving() const {
    // A paused world asks for no frames even if its bodies are awake.
    if (!m_world || m_paused) return false;
    for (const b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() != b2_staticBody && b->IsAwake()) return true;
    return false;
}

void PhysicsWorld::advance(double dtMs) {
    if (!m_world || m_paused) return;
    dropDeadBodies();
    sync();  // static bodies take moves made since the last frame
    m_accumulator += dtMs;
    int steps = 0;
    const float step = float(m_def.stepMs / 1000.0);
    // The tolerance lets a step run when rounding leaves the sum a hair short. A 40 ms frame with
    // 16.67 ms steps runs two and carries about 6.67 ms over.
    while (m_accumulator + 1e-9 >= m_def.stepMs && steps < m_def.maxStepsPerFrame) {
        m_world->Step(step, kVelocityIterations, kPositionIterations);
        m_accumulator -= m_def.stepMs;
        ++steps;
    }
    // After a 200 ms frame, five steps use about 83 ms and the remaining 117 ms are discarded; a
    // remainder shorter than one step is kept.
    if (steps == m_def.maxStepsPerFrame && m_accumulator >= m_def.stepMs) m_accumulator = 0;
    m_steps += steps;
    sync();
}

}  // namespace pf
