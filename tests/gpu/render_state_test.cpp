// The render-state manager's dirty bits and stack, and the GL state groups and uniform blocks
// the state layer hands to the recording back end.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/state_layer.h"
#include "engine/platform/console.h"

namespace {

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    lines.emplace_back(line);
    return nullptr;
  }
  std::vector<std::string> lines;
};

class RenderStates : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DebugConsole;
    g_DebugConsole = &console;
    g_GpuPipelineHooks = nullptr;  // the state layer's own entries
    g_GpuDisplay = GpuDisplayState{};
    Gpu_InstallServices(&backend);
    ASSERT_TRUE(GR_D3D_Init(64, 32, 0));
    m.stackDepth = 0;
    std::memset(m.stack, 0, sizeof m.stack);
    m.Reset();
    m.FlushDirty();
    StateManagerFlush(true);
    backend.log.clear();
    console.lines.clear();
  }
  void TearDown() override {
    GR_D3D_Finish();
    Gpu_Uninstall();
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    g_DebugConsole = saved_;
    m.stackDepth = 0;
    m.Reset();
  }
  // Hands the dirty states over and flushes the groups; the recorded state lines.
  std::vector<std::string> Apply(bool full = false) {
    backend.log.clear();
    m.FlushDirty();
    StateManagerFlush(full);
    return backend.log;
  }

  RenderStateManager& m = g_RenderStateManager;
  RecordingBackend backend;
  Quiet console;

 private:
  tagIConsole* saved_ = nullptr;
};

TEST_F(RenderStates, DirtyBitsAreExactPerState) {
  // A state set away and back before any draw leaves nothing dirty and nothing reaches GL.
  m.SetRenderState(RS_BLENDENABLE, 0);
  EXPECT_EQ(m.renderDirty, uint64_t{1} << RS_BLENDENABLE);
  EXPECT_NE(m.anyDirty, 0u);
  m.SetRenderState(RS_BLENDENABLE, 1);
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.anyDirty, 0u);
  EXPECT_TRUE(Apply().empty());

  // Sampler state 2 of stage 3 is index 32: only that bit, of the first word.
  m.SetSamplerState(3, 2, 0);
  EXPECT_EQ(m.samplerDirty[0], uint64_t{1} << 32);
  EXPECT_EQ(m.samplerDirty[1], 0u);
  EXPECT_EQ(m.renderDirty, 0u);
  m.SetSamplerState(3, 2, 1);
  EXPECT_EQ(m.samplerDirty[0], 0u);
  EXPECT_EQ(m.anyDirty, 0u);
  m.SetSamplerState(7, 9, 0);  // index 79: bit 15 of the second word
  EXPECT_EQ(m.samplerDirty[1], uint64_t{1} << 15);

  // Out of range: ignored when set, 0 when read.
  m.SetSamplerState(8, 0, 5);
  m.SetSamplerState(0, 10, 5);
  m.SetRenderState(36, 5);
  EXPECT_EQ(m.GetRenderState(36), 0);
  EXPECT_EQ(m.GetSamplerState(8, 0), 0);
  EXPECT_EQ(m.GetAppliedSamplerState(0, 10), 0);
  EXPECT_EQ(m.samplerDirty[1], uint64_t{1} << 15);
}

TEST_F(RenderStates, FlushHandsOverInIdOrderAndMarksApplied) {
  m.SetRenderState(RS_ZWRITEENABLE, 0);
  m.SetRenderState(RS_ZTESTENABLE, 1);
  m.SetSamplerState(2, SS_MAXANISO, 4);
  m.FlushDirty();
  EXPECT_EQ(m.renderDirty | m.samplerDirty[0] | m.samplerDirty[1] | m.anyDirty, 0u);
  EXPECT_EQ(m.appliedRender[RS_ZTESTENABLE], 1);
  EXPECT_EQ(m.GetAppliedSamplerState(2, SS_MAXANISO), 4);
  // New-format data (the default header): state 1 does not touch the depth write state 4 set.
  EXPECT_TRUE(g_GpuStates.state.depthEnable);
  EXPECT_FALSE(g_GpuStates.state.depthWrite);
  // Setting back to the applied value after a flush leaves the bit clear; away sets it.
  m.SetRenderState(RS_ZTESTENABLE, 0);
  EXPECT_EQ(m.renderDirty, uint64_t{1} << RS_ZTESTENABLE);
}

TEST_F(RenderStates, StackHoldsThirtyOneSetsAndPopsBelowBottomToEntryZero) {
  for (int32_t i = 0; i < 31; ++i) {
    m.SetRenderState(RS_ALPHATESTREF, i);
    m.PushStates();
  }
  EXPECT_EQ(m.stackDepth, 31);
  EXPECT_TRUE(console.lines.empty());
  m.SetRenderState(RS_ALPHATESTREF, 99);
  m.PushStates();
  EXPECT_EQ(m.stackDepth, 31);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "GPU state stack has run out of space\n");
  EXPECT_EQ(m.PeekPrevState(RS_ALPHATESTREF), 30);
  m.PopStates();
  EXPECT_EQ(m.GetRenderState(RS_ALPHATESTREF), 30);  // the 31st pushed set, not the failed push
  EXPECT_EQ(m.stackDepth, 30);

  while (m.stackDepth > 0) m.PopStates();
  EXPECT_EQ(m.GetRenderState(RS_ALPHATESTREF), 0);
  console.lines.clear();
  m.SetRenderState(RS_ALPHATESTREF, 77);
  m.SetSamplerState(5, SS_MIPBIAS, Gpu_FloatBits(2.5f));
  m.PopStates();  // empty: warns and restores entry 0 (the set pushed first)
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(m.stackDepth, 0);
  EXPECT_EQ(m.GetRenderState(RS_ALPHATESTREF), 0);
  EXPECT_EQ(m.GetSamplerState(5, SS_MIPBIAS), Gpu_FloatBits(0.0f));
  // Restored values equal to the applied ones leave no dirty bit.
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.samplerDirty[0] | m.samplerDirty[1], 0u);

  console.lines.clear();
  EXPECT_EQ(m.PeekPrevState(RS_ALPHATESTREF), 0);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
}

TEST_F(RenderStates, ResetKeepsTheStackAndBlendModesMapAsTabled) {
  m.PushStates();
  m.SetRenderState(RS_CULLMODE, 2);
  m.Reset();
  EXPECT_EQ(m.stackDepth, 1);
  EXPECT_EQ(m.GetRenderState(RS_CULLMODE), 0);
  EXPECT_EQ(m.renderDirty, (uint64_t{1} << 36) - 1);
  EXPECT_EQ(m.GetSamplerState(7, SS_MAXMIP), Gpu_FloatBits(16.0f));

  struct Case { int32_t mode, src, dest; };
  for (const Case c : {Case{0, 5, 6}, Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{7, 5, 6}, Case{-1, 5, 6}}) {
    m.SetRenderState(RS_SRCBLEND, 9);
    m.SetRenderState(RS_DESTBLENDALPHA, 9);
    GR_SetBlendMode(c.mode);
    EXPECT_EQ(m.GetRenderState(RS_SRCBLEND), c.src) << c.mode;
    EXPECT_EQ(m.GetRenderState(RS_DESTBLEND), c.dest) << c.mode;
    EXPECT_EQ(m.GetRenderState(RS_SRCBLENDALPHA), c.src) << c.mode;
    EXPECT_EQ(m.GetRenderState(RS_DESTBLENDALPHA), c.dest) << c.mode;
  }

  uint8_t words[35 * 4];
  EXPECT_EQ(m.WriteToBuffer(words), 35);
  EXPECT_EQ(words[(RS_COLORWRITEENABLE - 1) * 4], 15);
}

// Each state group's GL description, for one state change each.
TEST_F(RenderStates, GroupsCarryTheConvertedGlValues) {
  struct Case {
    int32_t id, value;
    const char* line;
  };
  char expect[8][160];
  std::snprintf(expect[0], sizeof expect[0], "Blend 0 0x%x 0x%x 0x%x 0x%x mask 15", GL_SRC_ALPHA,
                GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  std::snprintf(expect[1], sizeof expect[1], "Blend 1 0x%x 0x%x 0x%x 0x%x mask 15", GL_CONSTANT_COLOR,
                GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  std::snprintf(expect[2], sizeof expect[2], "Blend 1 0x%x 0x%x 0x%x 0x%x mask 15", GL_ZERO,
                GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  std::snprintf(expect[3], sizeof expect[3], "Blend 1 0x%x 0x%x 0x%x 0x%x mask 15", GL_SRC_ALPHA,
                GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  std::snprintf(expect[4], sizeof expect[4], "Blend 1 0x%x 0x%x 0x%x 0x%x mask 10", GL_SRC_ALPHA,
                GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  std::snprintf(expect[5], sizeof expect[5], "Raster 0x%x cull 1 0x%x front 0x%x", GL_FILL, GL_FRONT, GL_CW);
  std::snprintf(expect[6], sizeof expect[6], "Raster 0x%x cull 0 0x%x front 0x%x", GL_FILL, GL_BACK, GL_CW);
  std::snprintf(expect[7], sizeof expect[7], "Raster 0x%x cull 0 0x%x front 0x%x", GL_LINE, GL_BACK, GL_CW);
  const Case cases[] = {
      {RS_BLENDENABLE, 0, expect[0]},
      {RS_SRCBLEND, 14, expect[1]},
      {RS_SRCBLEND, 12, expect[2]},        // not in the table: zero
      {RS_SRCBLENDALPHA, 10, expect[3]},   // inverse destination colour blends alpha as inverse destination alpha
      {RS_COLORWRITEENABLE, 0xFA, expect[4]},  // only the low four bits count
      {RS_CULLMODE, 1, expect[5]},
      {RS_CULLMODE, 3, expect[6]},         // culls nothing
      {RS_FILLMODE, 2, expect[7]},
  };
  for (const Case& c : cases) {
    m.Reset();
    m.FlushDirty();
    StateManagerFlush(true);
    m.SetRenderState(c.id, c.value);
    const auto lines = Apply();
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0], c.line);
  }
  // Separate alpha (33) changes no group.
  m.SetRenderState(RS_SEPALPHAENABLE, 1);
  EXPECT_TRUE(Apply().empty());

  // Depth and stencil: comparisons, operations and the masks' low bytes.
  m.SetRenderState(RS_ZTESTENABLE, 1);
  m.SetRenderState(RS_ZFUNC, 9);  // not a comparison: always
  m.SetRenderState(RS_STENCILENABLE, 1);
  m.SetRenderState(RS_STENCILFAIL, 3);
  m.SetRenderState(RS_STENCILZFAIL, 7);
  m.SetRenderState(RS_STENCILPASS, 9);
  m.SetRenderState(RS_STENCILFUNC, 3);
  m.SetRenderState(RS_STENCILREF, 5);
  m.SetRenderState(RS_STENCILREADMASK, 0x1234);
  char depth[200];
  std::snprintf(depth, sizeof depth, "DepthStencil 1 1 0x%x stencil 1 0x34 0xff 0x%x 0x%x 0x%x 0x%x ref 5", GL_ALWAYS,
                GL_REPLACE, GL_INCR_WRAP, GL_KEEP, GL_EQUAL);
  const auto lines = Apply();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], depth);
}

TEST_F(RenderStates, UniformBlocksGoOutOnFullFlushesOnly) {
  m.SetRenderState(RS_FOGENABLE, 1);
  m.SetRenderState(RS_FOGCOLOR, static_cast<int32_t>(0xFF3366FFu));
  m.SetRenderState(RS_FOGSTART, Gpu_FloatBits(5.0f));
  m.SetRenderState(RS_FOGEND, Gpu_FloatBits(5.0f));
  m.SetRenderState(RS_ALPHATESTENABLE, 1);
  m.SetRenderState(RS_ALPHATESTREF, 51);
  EXPECT_TRUE(Apply(false).empty());  // the blocks wait for a full flush
  EXPECT_EQ(g_GpuStates.dirty & (GPU_DIRTY_FOG_BLOCK | GPU_DIRTY_PIXEL_BLOCK), GPU_DIRTY_FOG_BLOCK | GPU_DIRTY_PIXEL_BLOCK);
  backend.log.clear();
  StateManagerFlush(true);
  EXPECT_EQ(backend.log, (std::vector<std::string>{"UniformBlock 1 16", "UniformBlock 3 48"}));
  EXPECT_EQ(g_GpuStates.dirty, 0u);

  auto f32 = [](const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
  };
  auto i32 = [](const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  const auto& fog = backend.blocks[GPU_BLOCK_VERTEX_MATERIAL];
  EXPECT_EQ(i32(fog, 0), 0);  // lighting off by default
  EXPECT_EQ(i32(fog, 4), 1);
  EXPECT_EQ(f32(fog, 8), 5.0f);
  EXPECT_EQ(f32(fog, 12), 1.0f);  // no range: a scale of 1
  const auto& pixel = backend.blocks[GPU_BLOCK_PIXEL_MATERIAL];
  EXPECT_EQ(i32(pixel, 0), 1);
  EXPECT_EQ(f32(pixel, 16), 1.0f);         // red from the low byte
  EXPECT_EQ(f32(pixel, 20), 102.0f / 255.0f);
  EXPECT_EQ(f32(pixel, 24), 51.0f / 255.0f);
  EXPECT_EQ(i32(pixel, 28), 1);
  EXPECT_EQ(f32(pixel, 32), 51.0f / 255.0f);

  m.SetRenderState(RS_FOGEND, Gpu_FloatBits(9.0f));
  Apply(true);
  EXPECT_EQ(f32(backend.blocks[GPU_BLOCK_VERTEX_MATERIAL], 12), 0.25f);

  // The matrix and light blocks go out once after a reset of every group (a device rebuild).
  GPU_PIPELINE(markStateDirty);
  backend.log.clear();
  StateManagerFlush(true);
  EXPECT_EQ(backend.Matching("UniformBlock").size(), 4u);
  const auto& lights = backend.blocks[GPU_BLOCK_LIGHTS];
  ASSERT_EQ(lights.size(), 528u);
  EXPECT_EQ(f32(lights, 16 + 4), 1.0f);    // first directional record points up
  EXPECT_EQ(f32(lights, 16 + 12), 1.0f);   // range 1
  EXPECT_EQ(f32(lights, 16 + 28), 0.0f);   // no colour
  EXPECT_EQ(f32(backend.blocks[GPU_BLOCK_MATRICES], 64 + 20), 1.0f);
}

TEST_F(RenderStates, SamplersRebuildOnlyForBoundStages) {
  m.SetSamplerState(2, SS_MAXANISO, 8);
  m.SetSamplerState(2, SS_MIPFILTER, 2);
  EXPECT_TRUE(Apply(true).empty());  // stage 2 has no texture
  const uint32_t white = 0xFFFFFFFFu;
  CDeviceTexture* tex = GR_D3D_CreateTextureFromPixels(&white, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
  ASSERT_NE(tex, nullptr);
  GR_D3D_SetTexture(2, tex);  // binding marks the stage
  backend.log.clear();
  StateManagerFlush(false);
  char line[200];
  std::snprintf(line, sizeof line, "Sampler 2 0x%x 0x%x 0x%x 0x%x lod 0 16 bias 0 aniso 8", GL_LINEAR_MIPMAP_LINEAR,
                GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(backend.Matching("Sampler"), (std::vector<std::string>{line}));

  // Point filtering with wrap in u.
  m.SetSamplerState(2, SS_MIPFILTER, 0);
  m.SetSamplerState(2, SS_MAGFILTER, 0);
  m.SetSamplerState(2, SS_ADDRESSU, 0);
  std::snprintf(line, sizeof line, "Sampler 2 0x%x 0x%x 0x%x 0x%x lod 0 16 bias 0 aniso 1", GL_LINEAR_MIPMAP_NEAREST,
                GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(Apply(false), (std::vector<std::string>{line}));
  GR_D3D_SetTexture(2, nullptr);
  GR_D3D_FreeTexture(tex);
}

TEST_F(RenderStates, SaveAndRestoreBringBackTheWholeRecord) {
  m.SetRenderState(RS_LIGHTING, 1);
  m.SetRenderState(RS_CULLMODE, 2);
  Apply(true);
  D3DState_Save();
  D3DState_SetDefaults();  // the copy's own states: one / zero, no culling, lighting on
  EXPECT_EQ(g_GpuStates.state.cullMode, 0);
  EXPECT_EQ(g_GpuStates.state.srcBlend, 2);
  EXPECT_EQ(g_GpuStates.dirty, GPU_DIRTY_ALL & ~(GPU_DIRTY_MATRICES | GPU_DIRTY_LIGHT_BLOCK));
  m.SetRenderState(RS_LIGHTING, 0);
  Apply(true);
  EXPECT_FALSE(g_GpuStates.lightingCopy);
  D3DState_Restore();
  EXPECT_EQ(g_GpuStates.state.cullMode, 2);
  EXPECT_TRUE(g_GpuStates.lightingCopy);
  char raster[120];
  std::snprintf(raster, sizeof raster, "Raster 0x%x cull 1 0x%x front 0x%x", GL_FILL, GL_BACK, GL_CW);
  backend.log.clear();
  StateManagerFlush(false);
  EXPECT_EQ(backend.Matching("Raster"), (std::vector<std::string>{raster}));
  EXPECT_EQ(g_GpuStates.dirty, GPU_DIRTY_PIXEL_BLOCK | GPU_DIRTY_FOG_BLOCK);  // blocks wait for a full flush
}

}  // namespace
