// The twelve ready-made effects: two particle systems of the runtime's own (one drawn below the
// scene, one above) and 35 types set up again by every call, with speeds and lives scaled so an
// effect looks the same above 30 frames per second as at 30.
#include <cmath>
#include <cstdint>

#include "engine/core/random.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particles.h"

namespace {

int32_t s_Below = -1, s_Above = -1;
int32_t s_Types[35];
bool s_TypesMade = false;

enum : int32_t {
  kExplosion = 0,  // small inner, small outer, medium inner, ...
  kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21, kSpark = 24, kFlare = 27,
  kCloud = 30, kRain = 33, kZari = 34
};

float K = 1;

int32_t L(double a) { return static_cast<int32_t>(std::nearbyint(a / K)); }  // ties to even

CParticleType* Type(int32_t slot) { return ParticleType_Get(s_Types[slot]); }

void Size(CParticleType* t, float a, float b, float c) {
  t->sizeMin = a;
  t->sizeMax = b;
  t->sizeIncr = c;
  t->sizeWiggle = 0;
}
void Speed(CParticleType* t, float a, float b) {
  t->speedMin = a;
  t->speedMax = b;
  t->speedIncr = t->speedWiggle = 0;
}
void Direction(CParticleType* t, float a, float b) {
  t->dirMin = a;
  t->dirMax = b;
  t->dirIncr = t->dirWiggle = 0;
}
void Spin(CParticleType* t) {
  t->angMin = 0;
  t->angMax = 360;
  t->angIncr = t->angWiggle = 0;
  t->angRelative = false;
}
void Fade(CParticleType* t, float a, float b) {
  t->alpha1 = a;
  t->alpha3 = b;
  t->alpha2 = (a + b) / 2;
}
void Life(CParticleType* t, int32_t a, int32_t b) {
  t->lifeMin = a;
  t->lifeMax = b;
}

void EnsureResources() {
  if (!ParticleSystem_Exists(s_Below)) {
    s_Below = ParticleSystem_CreateEmpty(-1, true);
    if (s_Below != -1) ParticleSystem_SetDepth(s_Below, 50);
  }
  if (!ParticleSystem_Exists(s_Above)) {
    s_Above = ParticleSystem_CreateEmpty(-1, true);
    if (s_Above != -1) ParticleSystem_SetDepth(s_Above, -15000);
  }
  if (s_TypesMade) return;
  s_TypesMade = true;
  for (int32_t& t : s_Types) t = ParticleType_Create();
}

// Medium for anything but 0 and 2.
int Pick(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

}  // namespace

float Effect_SpeedFactor() {
  const CRoom* room = Room_Current();
  if (!Layers_Active() && !room) return 1.0f;
  const int32_t s = static_cast<int32_t>(Layers_Active() ? GameSpeed_GetFPS() : room->speed);
  const int32_t fps = g_FrameTiming.fps;
  if (s > 30 && fps > 30)
    return static_cast<double>(s) / fps < 1.2 ? 30.0f / static_cast<float>(s) : 30.0f / static_cast<float>(fps);
  return 1.0f;
}

void Effect_Clear() {
  ParticleSystem_ClearParticles(s_Below);
  ParticleSystem_ClearParticles(s_Above);
}

void Effect_ForgetTypes() { s_TypesMade = false; }

void Effect_ForgetSystems() { s_Below = s_Above = -1; }

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  EnsureResources();
  const int32_t ps = below ? s_Below : s_Above;
  if (!ParticleSystem_Exists(ps)) return;
  K = Effect_SpeedFactor();
  const float k = K;
  const int z = Pick(size);
  const auto make = [&](int32_t slot, int32_t n, uint32_t c) {
    Particles_CreateColour(ps, x, y, s_Types[slot], c, n);
  };
  switch (kind) {
    case 0: {
      const float s[] = {0.1f, 0.3f, 0.4f}, i[] = {0.05f, 0.1f, 0.2f}, v[] = {2, 4, 7}, w[] = {0.1f, 0.18f, 0.2f};
      const float j[] = {0.1f, 0.2f, 0.4f};
      const double lo[] = {10, 12, 15}, hi[] = {15, 17, 20};
      CParticleType* in = Type(kExplosion + 2 * z);
      CParticleType* out = Type(kExplosion + 2 * z + 1);
      if (!in || !out) return;
      in->shape = 10;
      Size(in, s[z], s[z], i[z] * k);
      Spin(in);
      Direction(in, 0, 360);
      in->speedMin = in->speedMax = v[z] * k;
      in->speedIncr = -w[z] * k;
      Fade(in, 0.6f, 0);
      const int32_t m = L(hi[z]);
      Life(in, L(lo[z]), m);
      out->shape = 10;
      Size(out, s[z], s[z], j[z] * k);
      Spin(out);
      Fade(out, 0.8f, 0);
      Life(out, m, m);
      make(kExplosion + 2 * z, 20, colour);
      make(kExplosion + 2 * z + 1, 1, 0);
      break;
    }
    case 1:
    case 2: {
      const float ring[] = {0.15f, 0.25f, 0.4f}, ell[] = {0.2f, 0.35f, 0.6f};
      const double lo[] = {10, 13, 18}, hi[] = {12, 15, 20};
      const int32_t slot = (kind == 1 ? kRing : kEllipse) + z;
      CParticleType* t = Type(slot);
      if (!t) return;
      t->shape = 6;
      Fade(t, 1, 0);
      Size(t, 0, 0, (kind == 1 ? ring : ell)[z] * k);
      Life(t, L(lo[z]), L(hi[z]));
      if (kind == 2) {
        t->xScale = 1;
        t->yScale = 0.5f;
      }
      make(slot, 1, colour);
      break;
    }
    case 3: {
      const float m[] = {3, 6, 8}, g[] = {0.1f, 0.15f, 0.17f};
      const double lo[] = {15, 20, 30}, hi[] = {25, 30, 40};
      const int32_t n[] = {75, 150, 250};
      CParticleType* t = Type(kFirework + 1);
      if (!t) return;
      t->shape = 8;
      t->sizeMin = 0.1f;
      t->sizeMax = 0.2f;
      t->sizeIncr = 0;
      Speed(t, 0.5f * k, m[z] * k);
      Direction(t, 0, 360);
      Fade(t, 1, 0.4f);
      Life(t, L(lo[z]), L(hi[z]));
      t->gravity = g[z] * k;
      t->gravityDir = 270;
      make(kFirework + 1, n[z], colour);
      break;
    }
    case 4:
    case 5: {
      const float a[] = {0.2f, 0.4f, 0.4f}, b[] = {0.4f, 0.7f, 1.0f};
      const double life[] = {25, 30, 50};
      const int32_t n[] = {6, 11, 16}, o[] = {5, 15, 30};
      const int32_t slot = (kind == 4 ? kSmoke : kSmokeUp) + z;
      CParticleType* t = Type(slot);
      if (!t) return;
      t->shape = 10;
      Size(t, a[z], b[z], -0.01f * k);
      Fade(t, 0.4f, 0);
      Life(t, L(life[z]), L(life[z]));
      if (kind == 5) {
        const float lo[] = {3, 5, 6}, hi[] = {4, 6, 7};
        Speed(t, lo[z] * k, hi[z] * k);
        Direction(t, 90, 90);
      }
      for (int32_t i = 0; i < n[z]; ++i) {
        const float dy = static_cast<float>(Random_Below(2 * o[z]));
        const float dx = static_cast<float>(Random_Below(2 * o[z]));
        Particles_CreateColour(ps, x - static_cast<float>(o[z]) + dx, y - static_cast<float>(o[z]) + dy,
                               s_Types[slot], colour, 1);
      }
      break;
    }
    case 6:
    case 7:
    case 8: {
      const float a[] = {0.4f, 0.75f, 1.2f}, b[] = {kind == 6 ? 0.3f : 0.4f, 0.75f, 1.2f};
      const float c[] = {-0.02f, -0.03f, -0.04f};
      const double life[] = {20, 25, 30};
      const int32_t slot = (kind == 6 ? kStar : kind == 7 ? kSpark : kFlare) + z;
      CParticleType* t = Type(slot);
      if (!t) return;
      t->shape = kind == 6 ? 4 : kind == 7 ? 9 : 8;
      Size(t, a[z], b[z], c[z] * k);
      Spin(t);
      Life(t, L(life[z]), L(life[z]));
      make(slot, 1, colour);
      break;
    }
    case 9: {
      const float s[] = {2, 4, 8};
      CParticleType* t = Type(kCloud + z);
      if (!t) return;
      t->shape = 11;
      Size(t, s[z], s[z], 0);
      t->xScale = 1;
      t->yScale = 0.5f;
      t->alpha1 = 0;
      t->alpha2 = 0.3f;
      t->alpha3 = 0;
      Life(t, L(100), L(100));
      make(kCloud + z, 1, colour);
      break;
    }
    case 10:
    case 11: {
      const CRoom* room = Room_Current();
      if (!room) return;
      const bool rain = kind == 10;
      const int32_t slot = rain ? kRain : kZari;
      CParticleType* t = Type(slot);
      if (!t) return;
      if (rain) {
        t->shape = 3;
        Size(t, 0.2f, 0.3f, 0);
        t->angMin = t->angMax = t->angIncr = t->angWiggle = 0;
        t->angRelative = true;
        Speed(t, 7 * k, 7 * k);
        Direction(t, 260, 260);
        t->alpha1 = t->alpha2 = t->alpha3 = 0.4f;
        Life(t, L(0.2 * room->height), L(0.2 * room->height));
      } else {
        t->shape = 13;
        Size(t, 0.1f, 0.25f, 0);
        t->alpha1 = t->alpha2 = t->alpha3 = 0.6f;
        Spin(t);
        Speed(t, 2.5f * k, 3 * k);
        t->dirMin = 240;
        t->dirMax = 300;
        t->dirIncr = 0;
        t->dirWiggle = 20;
        Life(t, L(0.5 * room->height), L(0.5 * room->height));
      }
      const int32_t rainN[] = {2, 5, 9}, zariN[] = {1, 3, 7};
      const int32_t n = rain ? rainN[z] : zariN[z];
      for (int32_t i = 0; i < n; ++i) {
        const double px = room->width * 1.2 * Random_Real(1) - (rain ? 0 : 60);
        const double py = Random_Real(20) - 30;
        Particles_CreateColour(ps, static_cast<float>(px), static_cast<float>(py), s_Types[slot], colour, 1);
      }
      break;
    }
    default: break;
  }
}

int32_t Effect_System(bool below) { return below ? s_Below : s_Above; }
