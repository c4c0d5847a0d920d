// Soft-body and fluid particles that share a room's physics world with its rigid bodies: the
// particle buffers, groups over contiguous index ranges, removal at the next step (indices of
// the survivors close up in order), and a small solver stepped with the world: neighbours on
// a grid, pressure from local density, viscosity, damping, and collision with the world's
// fixtures. Positions and velocities are metres and metres per second.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class b2Fixture;
class b2Shape;
class b2World;

// Particle flag bits the solver reads; the others are kept and handed back unchanged.
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;   // removed at the next step
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;     // never moves
constexpr uint32_t PARTICLE_FLAG_VISCOUS = 1u << 5;  // stronger viscosity
// Group flag bits the system reads.
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;        // moves as one body; its transform follows
constexpr uint32_t PARTICLE_GROUP_CAN_BE_EMPTY = 1u << 2;  // an empty group is kept

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleGroup {
  int32_t first = 0, last = 0;  // its particles are first .. last - 1
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  float x = 0.0f, y = 0.0f, angle = 0.0f;  // its transform: metres, radians (moved only if rigid)
  int32_t slot = -1;                        // the world's table entry naming it, -1 for none
};

struct PhysicsParticleDef {
  uint32_t flags = 0;
  float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
  ParticleColour colour;
  int64_t user = 0;
};

struct PhysicsParticleGroupDef {
  uint32_t flags = 0, groupFlags = 0;
  float x = 0.0f, y = 0.0f, angle = 0.0f;  // metres, radians
  float vx = 0.0f, vy = 0.0f, angularVelocity = 0.0f;
  ParticleColour colour;
  float strength = 1.0f;
  int64_t user = 0;
};

// The mass properties of a group read back (kilograms, metres, radians).
struct ParticleGroupMotion {
  float mass = 0.0f, inertia = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;
  float vx = 0.0f, vy = 0.0f, angularVelocity = 0.0f;
};

class PhysicsParticleSystem {
 public:
  // A group the system frees (emptied at a step, or joined into another): the owner forgets it.
  using GroupGone = void (*)(void* context, PhysicsParticleGroup* group);
  PhysicsParticleSystem(GroupGone gone, void* context) : gone_(gone), goneContext_(context) {}

  int32_t Count() const { return static_cast<int32_t>(flags.size()); }
  // The new particle's index, or -1 when the maximum count is reached.
  int32_t CreateParticle(const PhysicsParticleDef& def);
  // Particles on a grid of the particle stride over the shape (in the group's frame); null
  // when the particles would pass the maximum count or kParticleGroupLimit.
  PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def, const b2Shape& shape);
  // The particles of b move next to a's and join it; b is freed.
  void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
  void DestroyParticlesInGroup(const PhysicsParticleGroup* group);
  // Marks the particles inside the shape placed at (x, y) for removal; how many.
  int32_t DestroyParticlesInShape(const b2Shape& shape, float x, float y);
  // The particle count a group of that shape would get (for the limit check).
  int64_t CountGridPoints(const b2Shape& shape, float x, float y, float angle) const;
  ParticleGroupMotion GroupMotion(const PhysicsParticleGroup* group) const;
  float ParticleMass() const;
  float Stride() const { return 0.75f * 2.0f * radius; }

  // One world step of dt seconds: removals, then the solver in sub-steps.
  void Step(b2World* world, float dt);

  // Settings of the whole system.
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  int32_t maxCount = 0;  // 0: no limit

  // The buffers, one entry per particle.
  std::vector<float> position;  // x, y pairs
  std::vector<float> velocity;  // x, y pairs
  std::vector<uint32_t> flags;
  std::vector<ParticleColour> colour;
  std::vector<int64_t> user;
  std::vector<PhysicsParticleGroup*> groupOf;

 private:
  struct Contact {
    int32_t a, b;
    float w, nx, ny;  // weight and the unit normal from a to b
  };
  struct BodyContact {
    int32_t a;
    void* fixture;
    int32_t child;
    float w, nx, ny;  // the unit normal from the fixture to the particle
    float depth;      // how far the particle is inside (0 outside)
  };
  struct Proxy {
    uint64_t tag;
    int32_t index;
    bool operator<(const Proxy& o) const { return tag < o.tag || (tag == o.tag && index < o.index); }
  };
  void RemoveZombies();
  void DestroyEmptyGroups();
  void Rotate(int32_t start, int32_t mid, int32_t end);
  void FreeGroup(PhysicsParticleGroup* group);
  void SubStep(b2World* world, float h);
  void SolveRigid(float h);
  void FindContacts();
  void FindBodyContacts(b2World* world, float h);
  template <typename Visit>
  void ForEachInBox(float lx, float ly, float ux, float uy, Visit&& visit) const;
  uint64_t TagOf(float x, float y) const;
  int32_t Append(const PhysicsParticleDef& def);

  GroupGone gone_;
  void* goneContext_;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> groups_;
  std::vector<Proxy> proxies_;
  std::vector<Contact> contacts_;
  std::vector<BodyContact> bodyContacts_;
  std::vector<float> weight_, pressure_;
  std::vector<b2Fixture*> fixtures_;
};

// Particles a single group may hold: a shape far larger than the particles is refused.
constexpr int64_t kParticleGroupLimit = 1 << 20;
