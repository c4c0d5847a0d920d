// Particle drawing on the recording back end: shape quads with tinted colours and alpha bytes,
// the draw order, the blend switches between additive and normal types, and particles that
// cannot be drawn skipped one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/draw/draw_state.h"
#include "engine/gpu/matrix.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/particles/particle_internal.h"
#include "engine/sprites/particles/particles.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/core/gc_world.h"
#include "tests/draw/draw_device.h"

namespace {

struct Vert {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

class ParticleDrawing : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    VertexBuilder_Flush();
    Particles_Shutdown();
    // A system record of its own: drawing needs no room.
    particles::g_Systems.push_back(new CParticleSystem());
    sys_ = 0;
    ParticleEmitter_Create(sys_);
  }
  void TearDown() override {
    VertexBuilder_Flush();
    Particles_Shutdown();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    World::TearDown();
  }
  // The vertices waiting in the batch, then flushed.
  static std::vector<Vert> Take() {
    std::vector<Vert> out;
    if (g_VertexBatch.format == VF_TEXTURED && g_VertexBatch.count > 0) {
      out.resize(static_cast<size_t>(g_VertexBatch.count));
      std::memcpy(out.data(), g_VertexBatch.staging, out.size() * sizeof(Vert));
    }
    VertexBuilder_Flush();
    return out;
  }
  int32_t Type(uint32_t colour, bool additive = false) {
    const int32_t t = ParticleType_Create();
    ParticleType_Get(t)->colour[0] = static_cast<int32_t>(colour);
    ParticleType_Get(t)->additive = additive;
    return t;
  }
  CParticle& Last() { return ParticleSystem_Get(sys_)->emitters[0]->particles.back(); }

  drawtest::DrawDevice device_;
  int32_t sys_ = -1;
};

TEST_F(ParticleDrawing, ShapesAreTintedQuadsAboutTheTruncatedCentreInCreationOrder) {
  ParticleSystem_SetPosition(sys_, 100.0f, 50.0f);
  Particles_Create(sys_, 10.7f, 20.2f, Type(0x0000FF), 1);  // red
  Last().size = 0.25f;  // a 16-pixel quad
  Last().alpha = 0.5f;
  Particles_Create(sys_, 0.0f, 0.0f, Type(0xFF8000), 1);
  GR_SetDrawDepth(7.0f);
  ParticleSystem_Draw(sys_, 0x80FFFF, 1.0f);  // halves blue
  std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 12u);
  // The first (oldest) particle: centre (110, 70), half extent 8.
  const float xs[6] = {102, 118, 118, 118, 102, 102}, ys[6] = {62, 62, 78, 78, 78, 62};
  const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].u, us[i]);
    EXPECT_EQ(v[i].v, vs[i]);
    EXPECT_EQ(v[i].z, 7.0f);
    EXPECT_EQ(v[i].colour, 0x7F0000FFu);  // alpha byte trunc(0.5 * 255)
  }
  // The second: 0xFF8000 tinted by 0x80FFFF gives blue 0x80, green 0x80; full alpha; size 1.
  EXPECT_EQ(v[6].colour, 0xFF808000u);
  EXPECT_EQ(v[6].x, 100.0f - 32.0f);

  // New to old: the newest first, so the oldest ends on top.
  ParticleSystem_SetDrawOrder(sys_, false);
  ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
  v = Take();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].x, 68.0f);
  EXPECT_EQ(v[6].x, 102.0f);
}

TEST_F(ParticleDrawing, RotatedShapesTurnAboutTheirCentre) {
  const int32_t t = Type(0xFFFFFF);
  ParticleType_Get(t)->angMin = ParticleType_Get(t)->angMax = 90.0f;
  Particles_Create(sys_, 50.0f, 50.0f, t, 1);
  Last().size = 0.25f;
  ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
  std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 6u);
  // A quarter turn counter-clockwise: the top-left corner (-8, -8) goes to (-8, +8).
  EXPECT_NEAR(v[0].x, 42.0f, 1e-4);
  EXPECT_NEAR(v[0].y, 58.0f, 1e-4);
}

TEST_F(ParticleDrawing, BlendSwitchesForAdditiveTypesAndIsNormalAfterTheEmitter) {
  const int32_t normal = Type(0xFFFFFF), additive = Type(0xFFFFFF, true);
  Particles_Create(sys_, 10, 10, normal, 1);
  Particles_Create(sys_, 20, 10, additive, 2);
  Particles_Create(sys_, 30, 10, normal, 1);
  VertexBuilder_Flush();
  device_.Mark();
  ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
  EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), 6);  // normal again
  VertexBuilder_Flush();
  std::vector<std::string> seen;
  for (const std::string& line : device_.backend.log) {
    if (line.rfind("draw kind", 0) == 0) seen.push_back(line.substr(0, line.find(" offset")));
    // Source alpha over one is additive; over one minus source alpha, normal.
    if (line.rfind("Blend ", 0) == 0) seen.push_back(line.find(" 0x1 ") != std::string::npos ? "additive" : "normal");
  }
  const std::vector<std::string> expected = {
      "normal", "draw kind 4 layout 24 count 6", "additive", "draw kind 4 layout 24 count 12", "normal",
      "draw kind 4 layout 24 count 6"};
  EXPECT_EQ(seen, expected);
}

TEST_F(ParticleDrawing, ParticlesThatCannotBeDrawnAreSkippedAlone) {
  const int32_t good = Type(0xFFFFFF), badShape = Type(0xFFFFFF);
  ParticleType_Get(badShape)->shape = 14;
  Particles_Create(sys_, 0, 0, badShape, 1);
  Particles_Create(sys_, 0, 0, good, 1);
  Particles_Create(sys_, 0, 0, good, 1);
  Last().life = 0;
  Particles_Create(sys_, 0, 0, good, 1);
  const int32_t gone = Type(0xFFFFFF);
  Particles_Create(sys_, 0, 0, gone, 1);
  ParticleType_Destroy(gone);
  ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
  EXPECT_EQ(Take().size(), 12u);  // the two good ones with a life
  EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), 6);
}

// Sprites: the frame follows the age when animated, spread over the life when stretched; a
// sprite without frames skips only its own particles.
TEST_F(ParticleDrawing, SpriteParticlesPickTheirFrameFromAgeOrLife) {
  const int32_t index = Sprite_CreateNew();
  CSprite* sprite = Sprite_Get(index);
  ASSERT_NE(sprite, nullptr);
  sprite->width = sprite->height = 8;
  sprite->originX = sprite->originY = 4;
  sprite->frameCount = sprite->textureCount = 4;
  sprite->textures = static_cast<int32_t*>(VN_ALLOC(sizeof(int32_t) * 4));
  for (int32_t i = 0; i < 4; ++i) sprite->textures[i] = GR_Texture_CreateBlank(8, 8, GPU_FORMAT_RGBA8);
  sprite->ComputeCullRadius();
  const auto frameTexture = [&](int32_t f) { return GR_Texture_GetDeviceTexture(sprite->textures[f]); };

  const int32_t animated = Type(0xFFFFFF), stretched = Type(0xFFFFFF), still = Type(0xFFFFFF);
  for (int32_t t : {animated, stretched, still}) {
    ParticleType_Get(t)->sprite = index;
    ParticleType_Get(t)->subImage = 1;
  }
  ParticleType_Get(stretched)->stretch = true;
  ParticleType_Get(still)->animate = false;
  struct Case {
    int32_t type, age, life, frame;
  } cases[] = {
      {animated, 0, 100, 1}, {animated, 2, 100, 3}, {animated, 5, 100, 2},  // 1 + 5 wraps to 2
      {stretched, 50, 100, 3},                                               // 4 * 50 / 100 + 1
      {stretched, 99, 100, 0},                                               // 3 + 1 wraps to 0
      {still, 7, 100, 1},
  };
  for (const Case& c : cases) {
    ParticleSystem_ClearParticles(sys_);
    Particles_Create(sys_, 50, 50, c.type, 1);
    Last().age = c.age;
    Last().life = c.life;
    ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
    EXPECT_EQ(g_VertexBatch.texture, frameTexture(c.frame)) << "type " << c.type << " age " << c.age;
    EXPECT_EQ(Take().size(), 6u);
  }

  // No frames: that particle alone is left out.
  const int32_t empty = Sprite_CreateNew();
  const int32_t blank = Type(0xFFFFFF);
  ParticleType_Get(blank)->sprite = empty;
  ParticleSystem_ClearParticles(sys_);
  Particles_Create(sys_, 50, 50, blank, 1);
  Particles_Create(sys_, 50, 50, Type(0xFFFFFF), 1);
  ParticleSystem_Draw(sys_, 0xFFFFFF, 1.0f);
  EXPECT_EQ(Take().size(), 6u);
}

}  // namespace
