// The per-step update of particle systems, emitter bursts, particles made at a point, and the
// random distributions both use.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/error.h"
#include "engine/core/random.h"
#include "engine/draw/colour.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/profiler.h"
#include "engine/sprites/particles/particle_internal.h"
#include "engine/sprites/particles/particles.h"

using namespace particles;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSixth = 0.16666667f;

int32_t s_MaxPerSystem = PARTICLE_DEFAULT_MAX_PER_SYSTEM;
int64_t s_Frame = 0;          // advanced by every UpdateAll
int64_t s_ReportedFrame = -1;  // the frame the cap was last reported in
int32_t s_DyingInUpdate = 0;   // particles died in the ageing pass, still in their list

float Uniform(float a, float b) { return Particle_RandomRange(a, b, PART_DIST_LINEAR); }

// Room left in the system for n more particles; reports (once a frame) what the cap drops.
int32_t Room(int32_t system, int32_t n) {
  // The dead of the running ageing pass leave at its end: they hold no place.
  const int32_t have = ParticleSystem_CountParticles(system) - s_DyingInUpdate;
  const int32_t room = have >= s_MaxPerSystem ? 0 : s_MaxPerSystem - have;
  if (n <= room) return n;
  if (s_ReportedFrame != s_Frame) {
    s_ReportedFrame = s_Frame;
    g_DebugConsole->Output("Particle system %d holds its limit of %d particles: new particles dropped\n", system,
                           s_MaxPerSystem);
  }
  return room;
}

// Spawns from one parent with a signed number: n > 0 makes n; n < 0 makes one with probability
// 1/|n|.
int32_t SpawnCount(int32_t n) {
  if (n > 0) return n;
  if (n < 0) {
    const double draw = Random_Real(1.0) * std::abs(static_cast<double>(n));
    return static_cast<int64_t>(draw) == 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace

void Particles_SetMaxPerSystem(int32_t count) { s_MaxPerSystem = count < 1 ? PARTICLE_DEFAULT_MAX_PER_SYSTEM : count; }
int32_t Particles_MaxPerSystem() { return s_MaxPerSystem; }

float Particle_RandomRange(float a, float b, int32_t distribution) {
  if (b - a <= 0.0f) return a;
  if (distribution == PART_DIST_GAUSSIAN || distribution == PART_DIST_INVGAUSSIAN) {
    float x, y;
    double r;
    do {
      x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
      y = std::exp(-0.5f * x * x);
      r = Random_Real(1.0);
    } while (!(y > r));
    if (distribution == PART_DIST_GAUSSIAN) x += 3.0f;
    else if (x < 0.0f) x += 6.0f;
    return a + x * kSixth * (b - a);
  }
  return static_cast<float>(a + Random_Real(1.0) * (static_cast<double>(b) - a));
}

void Particle_UpdateColour(CParticle* p) {
  const CParticleType* t = TypeAt(p->type);
  if (!t) return;
  const uint32_t* c = reinterpret_cast<const uint32_t*>(t->colour);
  if (p->age > 0 && p->life > 0) {
    if (t->colourMode == 1) {
      const float k = std::fmin(1.0f, static_cast<float>(p->age) / static_cast<float>(p->life));
      p->colour = GR_Colour_Merge(c[0], c[1], k);
    } else if (t->colourMode == 2) {
      const float k = std::fmin(2.0f, 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life));
      p->colour = k < 1.0f ? GR_Colour_Merge(c[0], c[1], k) : GR_Colour_Merge(c[1], c[2], k - 1.0f);
    }
    return;
  }
  switch (t->colourMode) {
    case 0:
    case 1:
    case 2: p->colour = c[0]; break;
    case 3: {
      const auto ch = [&](int k) {
        return static_cast<uint32_t>(static_cast<int64_t>(Uniform(static_cast<float>(c[k]), static_cast<float>(c[k + 1]))) & 0xFF);
      };
      const uint32_t red = ch(0), green = ch(2), blue = ch(4);
      p->colour = red + 256 * green + 65536 * blue;
      break;
    }
    case 4: {
      const auto ch = [&](int k) {
        return static_cast<float>(static_cast<int64_t>(Uniform(static_cast<float>(c[k]), static_cast<float>(c[k + 1]))));
      };
      const float h = ch(0), s = ch(2), v = ch(4);
      p->colour = GR_Colour_FromHSV(GR_Colour_ClampHSV(h, s, v));
      break;
    }
    case 5: p->colour = GR_Colour_Merge(c[0], c[1], static_cast<float>(Random_Real(1.0))); break;
    default: break;
  }
}

void Particle_Init(float x, float y, int32_t type, CParticle* p) {
  const CParticleType* t = TypeAt(type);
  if (!t) return;
  p->x = p->xPrev = x;
  p->y = p->yPrev = y;
  p->alive = true;
  p->type = type;
  p->speed = Uniform(t->speedMin, t->speedMax);
  p->direction = Uniform(t->dirMin, t->dirMax);
  p->orientation = Uniform(t->angMin, t->angMax);
  p->life = static_cast<int32_t>(Uniform(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax)));
  p->age = 0;
  Particle_UpdateColour(p);
  p->alpha = t->alpha1;
  p->size = Uniform(t->sizeMin, t->sizeMax);
  p->subImage = t->randomSubImage ? static_cast<int32_t>(Random_Below(10000)) : t->subImage;
  p->random = static_cast<int32_t>(Random_Below(100000));
}

void ParticleEmitter_AddParticles(int32_t system, int32_t emitter, float x, float y, int32_t type, int32_t n,
                                  bool useColour, uint32_t colour) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s || n < 1 || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return;
  CParticleEmitter* e = s->emitters[static_cast<size_t>(emitter)];
  if (!e) return;
  n = Room(system, n);
  e->particles.reserve(e->particles.size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    CParticle p;
    Particle_Init(x, y, type, &p);
    if (useColour) p.colour = colour;
    e->particles.push_back(p);
  }
}

namespace {

void CreateAt(int32_t system, float x, float y, int32_t type, int32_t n, bool useColour, uint32_t colour) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    g_DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  if (!TypeAt(type)) {
    g_DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  if (n < 1) return;
  if (s->emitters.empty()) ParticleEmitter_Create(system);
  ParticleEmitter_AddParticles(system, 0, x, y, type, n, useColour, colour);
}

}  // namespace

void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t n) {
  CreateAt(system, x, y, type, n, false, 0);
}

void Particles_CreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t n) {
  CreateAt(system, x, y, type, n, true, colour);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t n) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return;
  CParticleEmitter* e = s->emitters[static_cast<size_t>(emitter)];
  if (!e || !e->exists) return;
  if (n < 0) {
    const int32_t odds = n == INT32_MIN ? INT32_MAX : -n;
    if (Random_Below(odds) != 0) return;
    n = 1;
  }
  n = Room(system, n);
  if (n < 1) return;
  e->particles.reserve(e->particles.size() + static_cast<size_t>(n));
  const int32_t dist = e->distribution, shape = e->shape;
  for (int32_t made = 0; made < n;) {
    float c = Particle_RandomRange(0.0f, 1.0f, dist);
    float d = Particle_RandomRange(0.0f, 1.0f, dist);
    if (dist == PART_DIST_INVGAUSSIAN && shape != PART_REGION_LINE) {
      if (Random_Real(1.0) < 0.5) c = static_cast<float>(Random_Real(1.0));
      else d = static_cast<float>(Random_Real(1.0));
    }
    const float dc = c - 0.5f, dd = d - 0.5f;
    if (shape == PART_REGION_ELLIPSE && dc * dc + dd * dd > 0.25f) continue;
    if (shape == PART_REGION_DIAMOND && std::fabs(dc) + std::fabs(dd) > 0.5f) continue;
    const float x = e->xMin + (e->xMax - e->xMin) * c;
    const float y = e->yMin + (e->yMax - e->yMin) * (shape == PART_REGION_LINE ? c : d);
    CParticle p;
    Particle_Init(x, y, type, &p);
    e->particles.push_back(p);
    ++made;
  }
}

namespace {

void AgeEmitter(int32_t system, CParticleEmitter* e, size_t steppable) {
  for (size_t i = 0; i < steppable; ++i) {
    // Spawning may grow this very list: the particle is read by index, never held across it.
    CParticle& p = e->particles[i];
    ++p.age;
    const CParticleType* t = TypeAt(p.type);
    const float x = p.x, y = p.y;
    const int32_t own = p.type;
    if (p.age >= p.life) {
      p.alive = false;
      ++s_DyingInUpdate;
      if (t) {
        const int32_t n = SpawnCount(t->deathNumber);
        if (n > 0) Particles_Create(system, x, y, t->deathType, n);
      }
    }
    if (!e->particles[i].alive || !t) continue;
    const int32_t n = SpawnCount(t->stepNumber);
    if (n <= 0) continue;
    if (t->stepType == own) {
      Error_Raise("Error: a particle cannot spawn another of the same type");
      continue;
    }
    Particles_Create(system, x, y, t->stepType, n);
  }
}

// Closes up the living particles among the first `steppable` in order, keeping those made since
// after them; how many of the first stayed.
size_t RemoveDead(CParticleEmitter* e, size_t steppable) {
  std::vector<CParticle>& list = e->particles;
  size_t out = 0;
  for (size_t i = 0; i < steppable; ++i)
    if (list[i].alive) list[out++] = list[i];
  const size_t kept = out;
  for (size_t i = steppable; i < list.size(); ++i)
    if (list[i].alive) list[out++] = list[i];
  list.resize(out);
  return kept;
}

void Move(CParticle& p, const CParticleType& t) {
  p.xPrev = p.x;
  p.yPrev = p.y;
  p.speed += t.speedIncr;
  if (p.speed < 0.0f) p.speed = 0.0f;
  p.direction += t.dirIncr;
  p.orientation += t.angIncr;
  if (t.gravity != 0.0f) {
    const float d = p.direction * kPi / 180.0f, g = t.gravityDir * kPi / 180.0f;
    const float vx = p.speed * std::cos(d) + t.gravity * std::cos(g);
    const float vy = -p.speed * std::sin(d) - t.gravity * std::sin(g);
    if (vx != 0.0f) {
      const float a = std::atan2(vy, vx) * 180.0f / kPi;
      p.direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy > 0.0f) {
      p.direction = 270.0f;
    } else if (vy < 0.0f) {
      p.direction = 90.0f;
    }
    p.direction -= static_cast<float>(360 * static_cast<int32_t>(std::floor(p.direction / 360.0f)));
    p.speed = std::sqrt(vx * vx + vy * vy);
  }
  const float dirPhase = static_cast<float>((p.age + 3 * p.random) % 24) / 6.0f;
  const float speedPhase = static_cast<float>((p.age + 4 * p.random) % 20) / 5.0f;
  const float dir = (p.direction + Tri(dirPhase) * t.dirWiggle) * kPi / 180.0f;
  const float speed = p.speed + Tri(speedPhase) * t.speedWiggle;
  p.x += std::cos(dir) * speed;
  p.y -= std::sin(dir) * speed;
}

void Appear(CParticle& p, const CParticleType& t) {
  p.size += t.sizeIncr;
  if (p.size < 0.0f) p.size = 0.0f;
  Particle_UpdateColour(&p);
  const float c = p.life <= 0 ? 1.0f : 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
  p.alpha = c < 1.0f ? (1.0f - c) * t.alpha1 + c * t.alpha2 : (c - 1.0f) * t.alpha3 + (2.0f - c) * t.alpha2;
}

}  // namespace

void ParticleSystem_Update(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  for (size_t k = 0; k < s->emitters.size(); ++k) {
    CParticleEmitter* e = s->emitters[k];
    if (!e) continue;
    // Particles made during this update (spawns, the stream) wait for the next one: a spawn
    // chain cannot run away inside one update.
    const size_t steppable = RemoveDead(e, e->particles.size());
    s_DyingInUpdate = 0;
    try {
      AgeEmitter(index, e, steppable);
    } catch (...) {
      s_DyingInUpdate = 0;  // the dead stay in the list until the next update removes them
      throw;
    }
    const size_t kept = RemoveDead(e, steppable);
    s_DyingInUpdate = 0;
    for (size_t i = 0; i < kept; ++i) {
      CParticle& p = e->particles[i];
      if (const CParticleType* t = TypeAt(p.type)) Move(p, *t);
    }
    for (size_t i = 0; i < kept; ++i) {
      CParticle& p = e->particles[i];
      if (const CParticleType* t = TypeAt(p.type)) Appear(p, *t);
    }
    if (e->exists && e->mode != 1 && e->number != 0) ParticleEmitter_Burst(index, static_cast<int32_t>(k), e->streamType, e->number);
  }
}

void ParticleSystem_UpdateAll() {
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_PARTICLE_UPDATE_ALL);
  ++s_Frame;
  for (size_t i = 0; i < g_Systems.size(); ++i)
    if (g_Systems[i] && g_Systems[i]->autoUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
  if (g_ProfilingActive) Profiler_EndRegion();
}
