#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/Display.h"
#include "platform/Geometry.h"

class b2World;
class b2Body;
class b2Joint;

namespace pf {

// Cheap handles; 0 is none. Handles of removed bodies and joints are harmless to use.
struct BodyId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const BodyId&) const = default;
};
struct JointId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const JointId&) const = default;
};

enum class BodyType { Static, Dynamic, Kinematic };
enum class BodyShape { Box, Circle };

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    BodyShape shape = BodyShape::Box;
    float width = 0, height = 0;   // box size in content units; 0 = the display object's size
    float radius = 0;              // circle radius in content units; 0 = half the object's width
    float density = 1;             // kg per square metre
    float friction = 0.3f;
    float bounce = 0;              // restitution 0..1
    float angularDamping = 0;      // 1/s
    float linearDamping = 0;       // 1/s
};

struct PivotDef {
    BodyId a, b;
    Vec2 anchor;                   // content units, in the bodies' shared parent space
    std::optional<float> lowerDeg, upperDeg;  // rotation limits of b relative to a
};

struct PhysicsDef {
    float unitsPerMetre = 60;      // content units per metre
    Vec2 gravity{0, 9.8f};         // metres per second squared, y downwards
    double stepMs = 1000.0 / 60;   // the fixed step
    int maxStepsPerFrame = 5;      // a long frame drops the rest rather than spiralling
};

// A Box2D world stepped at a fixed rate from the runtime's frame loop. Bodies belong to
// display objects and live in their parent group's coordinates (bodies that touch must share a
// parent); every frame the objects of moving bodies take their body's position and rotation,
// and a static body follows its object when the game moves it. A body dies with its object.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Creates the world (dropping any previous one) and attaches it to the frame loop.
    void start(PhysicsDef def = {});
    // Detaches and destroys the world with every body and joint.
    void stop();
    bool isStarted() const { return m_world != nullptr; }
    // Keeps the bodies but stops stepping them.
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const { return m_paused; }
    void setGravity(Vec2 metresPerSecond2);

    BodyId addBody(const DisplayPtr& object, const BodyDef& def = {});
    void removeBody(BodyId id);
    bool hasBody(BodyId id) const { return m_bodies.count(id.value) != 0; }
    JointId addPivot(const PivotDef& def);
    void removeJoint(JointId id);
    bool hasJoint(JointId id) const { return m_joints.count(id.value) != 0; }

    // An impulse in newton seconds at a point in content units of the body's parent space.
    void applyLinearImpulse(BodyId id, Vec2 impulse, Vec2 point);
    // Velocity in content units per second, angular velocity in degrees per second.
    Vec2 velocity(BodyId id) const;
    float angularVelocity(BodyId id) const;
    Vec2 position(BodyId id) const;   // content units
    float rotation(BodyId id) const;  // degrees, clockwise on screen

    // Runs as many fixed steps as the accumulated time holds (the stepper calls it).
    void advance(double dtMs);
    // Whether a body is awake (not static, not yet at rest): the world needs the next frame.
    bool moving() const;
    int stepsTaken() const { return m_steps; }
    size_t bodyCount() const { return m_bodies.size(); }

private:
    struct Body {
        b2Body* body = nullptr;
        std::weak_ptr<DisplayObject> object;
        BodyType type = BodyType::Dynamic;
        float lastX = 0, lastY = 0, lastRot = 0;
    };
    void sync();
    void dropDeadBodies();
    void destroyBody(std::map<uint64_t, Body>::iterator it);

    PhysicsDef m_def;
    std::unique_ptr<b2World> m_world;
    std::map<uint64_t, Body> m_bodies;
    std::map<uint64_t, b2Joint*> m_joints;
    uint64_t m_nextId = 1;
    double m_accumulator = 0;
    int m_steps = 0;
    bool m_paused = false;
    uint64_t m_stepper = 0;
    std::weak_ptr<Group> m_stage;
};

}  // namespace pf
