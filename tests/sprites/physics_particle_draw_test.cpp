// Physics particles drawn as sprite quads on the recording back end: which particles the type
// mask and category select, the frame a sub-image picks, the plain form's own colours and the
// extended form's scale, turn and single colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/physics_particle_draw.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"
#include "tests/core/gc_world.h"
#include "tests/draw/draw_device.h"

namespace {

struct Vert {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

constexpr float kScale = 0.1f;

class PhysicsParticleDrawing : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    VertexBuilder_Flush();
    PhysicsParticleDraw_Install();
    world_ = new CPhysicsWorld(kScale, 60);
    // A 16 x 8 sprite of three frames with its origin at (4, 2).
    sprite_ = Sprite_CreateNew();
    CSprite* s = Sprite_Get(sprite_);
    s->width = 16;
    s->height = 8;
    s->originX = 4;
    s->originY = 2;
    s->frameCount = s->textureCount = 3;
    s->textures = static_cast<int32_t*>(VN_ALLOC(sizeof(int32_t) * 3));
    for (int32_t i = 0; i < 3; ++i) s->textures[i] = GR_Texture_CreateBlank(16, 8, GPU_FORMAT_RGBA8);
  }
  void TearDown() override {
    VertexBuilder_Flush();
    delete world_;
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    World::TearDown();
  }
  static std::vector<Vert> Take() {
    std::vector<Vert> out;
    if (g_VertexBatch.format == VF_TEXTURED && g_VertexBatch.count > 0) {
      out.resize(static_cast<size_t>(g_VertexBatch.count));
      std::memcpy(out.data(), g_VertexBatch.staging, out.size() * sizeof(Vert));
    }
    VertexBuilder_Flush();
    return out;
  }
  CDeviceTexture* Frame(int32_t f) { return GR_Texture_GetDeviceTexture(Sprite_Get(sprite_)->textures[f]); }

  drawtest::DrawDevice device_;
  CPhysicsWorld* world_ = nullptr;
  int32_t sprite_ = -1;
};

TEST_F(PhysicsParticleDrawing, TheTypeMaskAndCategorySelectParticles) {
  // Flags 0, 4, 8 and 4|8 in categories 1, 2, 1, 2, at x = 10, 20, 30, 40.
  const uint32_t flags[] = {0, 4, 8, 12};
  for (int32_t i = 0; i < 4; ++i) world_->CreateParticle(flags[i], 10.0f * (i + 1), 0, 0, 0, 0, 1, 1 + i % 2);
  struct Case {
    uint32_t mask;
    int32_t category;
    std::vector<float> lefts;  // quad left edges, in particle order
  };
  const Case cases[] = {
      {0, 0, {6}},                 // mask 0: only flags 0
      {4, 0, {6, 16, 36}},         // flags 0 or sharing bit 4
      {0xFFFFFFFF, 0, {6, 16, 26, 36}},
      {0xFFFFFFFF, 2, {16, 36}},   // category 2 only
      {8, 1, {6, 26}},
      {0, 7, {}},
  };
  for (const Case& c : cases) {
    world_->DrawParticles(c.mask, c.category, sprite_, 0);
    const std::vector<Vert> v = Take();
    ASSERT_EQ(v.size(), 6 * c.lefts.size()) << c.mask << " " << c.category;
    for (size_t q = 0; q < c.lefts.size(); ++q) EXPECT_EQ(v[6 * q].x, c.lefts[q]) << c.mask << " " << q;
  }
}

TEST_F(PhysicsParticleDrawing, ThePlainFormUsesEachParticlesColourAndTheFramesPlace) {
  world_->CreateParticle(0, 100, 50, 0, 0, 0x0000FF, 0.5f, 0);  // red, half alpha
  world_->CreateParticle(0, 200, 60, 0, 0, 0xFF8000, 1.0f, 0);
  GR_SetDrawDepth(7.0f);
  world_->DrawParticles(0, 0, sprite_, 1);
  EXPECT_EQ(g_VertexBatch.texture, Frame(1));
  const std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 12u);
  // (left, top), (right, top), (right, bottom), (right, bottom), (left, bottom), (left, top).
  const float xs[6] = {96, 112, 112, 112, 96, 96}, ys[6] = {48, 48, 56, 56, 56, 48};
  const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
    EXPECT_FLOAT_EQ(v[i].u, us[i]) << i;
    EXPECT_FLOAT_EQ(v[i].v, vs[i]) << i;
    EXPECT_EQ(v[i].z, 7.0f);
    EXPECT_EQ(v[i].colour, 0x7F0000FFu);
  }
  EXPECT_EQ(v[6].colour, 0xFFFF8000u);
  EXPECT_FLOAT_EQ(v[6].x, 196.0f);
}

TEST_F(PhysicsParticleDrawing, SubImagesWrapToTheFrames) {
  world_->CreateParticle(0, 100, 50, 0, 0, 0, 1, 0);
  const struct {
    int32_t subimage, frame;
  } cases[] = {{0, 0}, {2, 2}, {3, 0}, {-1, 2}, {-4, 2}, {7, 1}};
  for (const auto& c : cases) {
    world_->DrawParticles(0, 0, sprite_, c.subimage);
    EXPECT_EQ(g_VertexBatch.texture, Frame(c.frame)) << c.subimage;
    EXPECT_EQ(Take().size(), 6u);
  }
  // No such sprite, or no particle selected: nothing.
  world_->DrawParticles(0, 0, sprite_ + 1, 0);
  world_->DrawParticlesExt(0, 0, -1, 0, 1, 1, 0, 0, 1);
  world_->DrawParticles(0, 5, sprite_, 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsParticleDrawing, TheExtendedFormScalesTurnsAndColoursEveryQuadAlike) {
  world_->CreateParticle(0, 100, 50, 0, 0, 0x0000FF, 0.5f, 0);
  world_->CreateParticle(0, 150, 50, 0, 0, 0x00FF00, 0.2f, 0);
  struct Case {
    float xs, ys, angle, alpha;
    float x0, y0;  // the first vertex (top-left corner) of the first particle
    uint32_t colour;
  };
  const float quarter = 3.1415927f / 2.0f;
  const Case cases[] = {
      {2, 3, 0, 2.0f, 100 - 8, 50 - 6, 0xFF123456u},       // alpha clamped to 255
      {1, 1, quarter, -1.0f, 100 - 2, 50 + 4, 0x00123456u},  // (-4, -2) turned a quarter: (-2, 4)
      {1, 1, 0.0005f, 0.5f, 100 - 4, 50 - 2, 0x7F123456u},   // below 0.001: not turned
  };
  for (const Case& c : cases) {
    world_->DrawParticlesExt(0, 0, sprite_, 0, c.xs, c.ys, c.angle, 0x123456, c.alpha);
    const std::vector<Vert> v = Take();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NEAR(v[0].x, c.x0, 1e-4f) << c.angle;
    EXPECT_NEAR(v[0].y, c.y0, 1e-4f) << c.angle;
    for (const Vert& p : v) EXPECT_EQ(p.colour, c.colour);
    EXPECT_NEAR(v[6].x - v[0].x, 50.0f, 1e-4f);
  }
}

TEST_F(PhysicsParticleDrawing, ManyParticlesAreAllDrawnInOrder) {
  for (int32_t i = 0; i < 3000; ++i) world_->CreateParticle(0, static_cast<float>(i), 0, 0, 0, 0, 1, 0);
  world_->DrawParticles(0, 0, sprite_, 0);
  const std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 18000u);
  for (int32_t i = 0; i < 3000; i += 271) EXPECT_FLOAT_EQ(v[6 * i].x, static_cast<float>(i) - 4.0f) << i;
  EXPECT_FLOAT_EQ(v[6 * 2999].x, 2995.0f);
}

}  // namespace
