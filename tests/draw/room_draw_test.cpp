// The layer walk on fake layers over the recording device: layers in depth order with their
// depths, backgrounds filling the target, invisible layers left alone, old tiles culled, and
// elements and layers freed for real while the walk stands on them. Also the pass's own
// arithmetic: the application surface's fit in the window, legacy view following and the
// depth clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/room_draw.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/draw/draw_install.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/runner_services.h"
#include "tests/draw/draw_device.h"

namespace {

// Heap records freed with delete, so a walk that keeps a freed one trips the address sanitizer.
struct FakeElement {
  int32_t id;
  DrawElement data;
  FakeElement* next = nullptr;
  struct FakeLayer* layer = nullptr;
};
struct FakeLayer {
  int32_t id;
  int32_t depth;
  bool visible = true;
  std::vector<FakeElement*> elements;
  const RValue* effect = nullptr;
};

struct FakeWorld {
  std::vector<FakeLayer*> layers;  // ascending depth, as a room keeps them
  std::map<int32_t, FakeLayer*> byId;
  std::map<int32_t, FakeElement*> elementsById;
  std::vector<std::string> log;
  std::function<void(const std::string&)> onDraw;
  std::vector<DrawTile> oldTiles;
  int32_t nextId = 1;

  ~FakeWorld() {
    while (!layers.empty()) DeleteLayer(layers.front()->id);
  }
  FakeLayer* AddLayer(int32_t depth, bool visible = true) {
    auto* l = new FakeLayer{nextId++, depth, visible, {}, nullptr};
    auto at = std::find_if(layers.begin(), layers.end(), [&](FakeLayer* o) { return o->depth > depth; });
    layers.insert(at, l);
    byId[l->id] = l;
    return l;
  }
  FakeElement* Add(FakeLayer* l, const DrawElement& d) {
    auto* e = new FakeElement{nextId++, d, nullptr, l};
    e->data.id = e->id;
    e->data.handle = e;
    if (!l->elements.empty()) l->elements.back()->next = e;
    l->elements.push_back(e);
    elementsById[e->id] = e;
    return e;
  }
  FakeElement* AddSprite(FakeLayer* l, int32_t sprite, float x = 0) {
    DrawElement d;
    d.kind = 4;
    d.sprite = {sprite, 0, 1, 1, 0, 0xFFFFFF, 1, x, 0};
    return Add(l, d);
  }
  void DeleteElement(int32_t id) {
    FakeElement* e = elementsById[id];
    elementsById.erase(id);
    auto& v = e->layer->elements;
    auto at = std::find(v.begin(), v.end(), e);
    if (at != v.begin()) (*(at - 1))->next = e->next;
    v.erase(at);
    delete e;
  }
  void DeleteLayer(int32_t id) {
    FakeLayer* l = byId[id];
    while (!l->elements.empty()) DeleteElement(l->elements.front()->id);
    byId.erase(id);
    layers.erase(std::find(layers.begin(), layers.end(), l));
    delete l;
  }
};
FakeWorld* s_World = nullptr;

void FillLayer(FakeLayer* l, DrawLayer* out) {
  *out = DrawLayer{};
  out->handle = l;
  out->id = l->id;
  out->depth = l->depth;
  out->visible = l->visible;
  out->effect = l->effect;
}
FakeLayer* LiveLayer(const DrawLayer& d) {
  auto it = s_World->byId.find(d.id);
  return it != s_World->byId.end() && it->second == d.handle ? it->second : nullptr;
}
FakeElement* LiveElement(const DrawLayer& l, const DrawElement& d) {
  auto it = s_World->elementsById.find(d.id);
  return it != s_World->elementsById.end() && it->second == d.handle && it->second->layer == LiveLayer(l) ? it->second
                                                                                                      : nullptr;
}

const RoomDrawLayerSeam kFakeLayers = {
    [](CRoom*, DrawLayer* out) {
      if (s_World->layers.empty()) return false;
      FillLayer(s_World->layers.back(), out);
      return true;
    },
    [](CRoom*, const DrawLayer& d, DrawLayer* out) {
      FakeLayer* l = LiveLayer(d);
      if (!l) return false;
      auto at = std::find(s_World->layers.begin(), s_World->layers.end(), l);
      if (at == s_World->layers.begin()) return false;
      FillLayer(*(at - 1), out);
      return true;
    },
    [](CRoom*, const DrawLayer& d, DrawLayer* out) {
      FakeLayer* l = LiveLayer(d);
      if (l) FillLayer(l, out);
      return l != nullptr;
    },
    [](CRoom*, int32_t id, DrawLayer* out) {
      auto it = s_World->byId.find(id);
      if (it == s_World->byId.end()) return false;
      FillLayer(it->second, out);
      return true;
    },
    [](CRoom*, const DrawLayer& d, DrawElement* out) {
      FakeLayer* l = LiveLayer(d);
      if (!l || l->elements.empty()) return false;
      *out = l->elements.front()->data;
      return true;
    },
    [](CRoom*, const DrawLayer& l, const DrawElement& d, DrawElement* out) {
      FakeElement* e = LiveElement(l, d);
      if (!e || !e->next) return false;
      *out = e->next->data;
      return true;
    },
    [](CRoom*, const DrawLayer& l, const DrawElement& d, DrawElement* out) {
      FakeElement* e = LiveElement(l, d);
      if (e) *out = e->data;
      return e != nullptr;
    },
    [](const DrawElement&) { return static_cast<int32_t>(s_World->oldTiles.size()); },
    [](const DrawElement&, int32_t i, DrawTile* out) {
      *out = s_World->oldTiles[static_cast<size_t>(i)];
      return true;
    },
    nullptr,
    nullptr,
    nullptr,
    [](const DrawLayer& l, const char* name) { s_World->log.push_back(std::string(name) + " " + std::to_string(l.id)); },
    nullptr,
    nullptr,
};

void Note(const std::string& what) {
  s_World->log.push_back(what);
  if (s_World->onDraw) s_World->onDraw(what);
}

const RoomDrawSpriteSeam kFakeSprites = {
    [](int32_t sprite) { return sprite >= 0 && sprite < 10; },
    [](int32_t, int32_t* w, int32_t* h) {
      *w = 64;
      *h = 64;
      return true;
    },
    [](int32_t sprite) { return sprite == 9; },
    [](int32_t sprite, int32_t, float x, float y, float xs, float ys, bool, bool, float, float, float, float, uint32_t,
       float) {
      char text[128];
      std::snprintf(text, sizeof text, "tiled %d at %g,%g scale %g,%g depth %g", sprite, x, y, xs, ys,
                    GR_GetDrawDepth());
      Note(text);
    },
    [](int32_t sprite, int32_t, float left, float, float, float, float x, float y, float, float, uint32_t, float) {
      char text[128];
      std::snprintf(text, sizeof text, "part %d from %g at %g,%g", sprite, left, x, y);
      Note(text);
    },
    [](int32_t sprite, float, float x, float, float, float, float, uint32_t, float) {
      char text[128];
      std::snprintf(text, sizeof text, "sprite %d at %g depth %g", sprite, x, GR_GetDrawDepth());
      Note(text);
    },
    nullptr,
    nullptr,
};

class LayerWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    s_World = &world;
    g_RoomDrawLayers = &kFakeLayers;
    g_RoomDrawSprites = &kFakeSprites;
    room.width = 1280;
    room.height = 720;
    Room_SetCurrent(&room);
    DrawState_ResetAll();
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    g_RoomDrawLayers = nullptr;
    g_RoomDrawSprites = nullptr;
    s_World = nullptr;
  }
  void Walk() {
    const float cull[4] = {0, 0, 640, 480};
    DrawLayers(cull);
  }
  drawtest::DrawDevice device;
  FakeWorld world;
  CRoom room;
};

DrawElement Background(int32_t sprite, uint32_t blend, float alpha, bool stretch = false) {
  DrawElement d;
  d.kind = 1;
  d.background = {true, sprite, true, true, stretch, 1, 1, blend, alpha, 0};
  return d;
}

TEST_F(LayerWalk, DeeperLayersDrawFirstEachAtItsOwnDepth) {
  FakeLayer* front = world.AddLayer(0);
  FakeLayer* back = world.AddLayer(100);
  world.AddSprite(front, 1, 10);
  world.Add(back, Background(-1, 0x0000FF, 1.0f));
  VertexBuilder_Flush();
  const int32_t callsBefore = g_VertexBatch.drawCalls;
  int32_t callsAtSprite = -1;
  world.onDraw = [&](const std::string&) { callsAtSprite = g_VertexBatch.drawCalls; };
  Walk();
  // The fill of the layer at depth 100 reached the device before the sprite at depth 0 was drawn.
  ASSERT_EQ(world.log.size(), 1u);
  EXPECT_EQ(world.log[0], "sprite 1 at 10 depth 0");
  EXPECT_EQ(callsAtSprite, callsBefore + 1);
  EXPECT_EQ(GR_GetDrawDepth(), 0.0f) << "the depth of the last layer stays";
}

TEST_F(LayerWalk, BackgroundWithoutSpriteFillsTheTargetAtItsAlphaWhateverTheView) {
  FakeLayer* l = world.AddLayer(0);
  world.Add(l, Background(-1, 0x123456, 0.5f));
  Matrix4 view;
  Matrix_Identity(&view);
  view.m[12] = 500;
  GR_SetMatrix(MATRIX_VIEW, view);
  VertexBuilder_Flush();
  const int32_t before = g_VertexBatch.drawCalls;
  Walk();
  EXPECT_EQ(g_VertexBatch.drawCalls, before + 1);
  Matrix4 after;
  GR_GetMatrix(MATRIX_VIEW, &after);
  EXPECT_EQ(after.m[12], 500.0f) << "the view comes back";
  EXPECT_EQ(world.log.size(), 0u);
}

TEST_F(LayerWalk, SpriteBackgroundsTileFromTheLayerOffsetAndStretchOverTheRoom) {
  FakeLayer* l = world.AddLayer(3);
  world.Add(l, Background(2, 0xFFFFFF, 1.0f));
  world.Add(l, Background(2, 0xFFFFFF, 1.0f, true));
  Walk();
  ASSERT_EQ(world.log.size(), 2u);
  EXPECT_EQ(world.log[0], "tiled 2 at 0,0 scale 1,1 depth 3");
  EXPECT_EQ(world.log[1], "tiled 2 at 0,0 scale 20,11.25 depth 3");  // 1280 x 720 over 64 x 64
}

TEST_F(LayerWalk, InvisibleLayersRunNoHooksAndDrawNothing) {
  RValue effect;
  effect.flags = 0;
  RValueFromReal(&effect, 1);
  FakeLayer* hidden = world.AddLayer(10, false);
  FakeLayer* shown = world.AddLayer(5);
  hidden->effect = shown->effect = &effect;
  world.AddSprite(hidden, 1);
  world.AddSprite(shown, 2);
  Walk();
  const std::vector<std::string> expected = {"layer_begin " + std::to_string(shown->id), "sprite 2 at 0 depth 5",
                                             "layer_end " + std::to_string(shown->id)};
  EXPECT_EQ(world.log, expected);
}

TEST_F(LayerWalk, OldTilesAreCulledByTheirOwnCornersWhateverTheScaleSign) {
  FakeLayer* l = world.AddLayer(0);
  DrawElement d;
  d.kind = 3;
  world.Add(l, d);
  auto tile = [](float x, float xs, bool visible) {
    DrawTile t;
    t.visible = visible;
    t.sprite = 1;
    t.x = x;
    t.width = 32;
    t.height = 32;
    t.xScale = xs;
    t.left = static_cast<int32_t>(x);
    return t;
  };
  world.oldTiles = {tile(100, 1, true), tile(700, 1, true), tile(660, -1, true), tile(-20, 1, true),
                    tile(10, 1, false), tile(-33, 1, true)};
  Walk();
  const std::vector<std::string> expected = {"part 1 from 100 at 100,0", "part 1 from 660 at 660,0",
                                             "part 1 from -20 at -20,0"};
  EXPECT_EQ(world.log, expected);
}

TEST_F(LayerWalk, NineSliceBackgroundsRaiseAndDrawTiledWhenTheErrorIsSuppressed) {
  FakeLayer* l = world.AddLayer(0);
  world.Add(l, Background(9, 0xFFFFFF, 1.0f));
  EXPECT_ANY_THROW(Walk());
  world.log.clear();
  g_ErrorsSuppressed = true;
  Walk();
  g_ErrorsSuppressed = false;
  ASSERT_EQ(world.log.size(), 1u);
  EXPECT_EQ(world.log[0].rfind("tiled 9", 0), 0u);
}

// A draw that frees records the walk holds: the next element, the element itself, its layer,
// the next layer. The walk goes on over what stands, and never reads a freed record.
TEST_F(LayerWalk, RecordsFreedDuringTheWalkAreNotFollowed) {
  struct Case {
    const char* name;
    std::function<void(FakeLayer*, FakeLayer*, std::vector<FakeElement*>&)> free;
    std::vector<std::string> drawn;
  };
  const std::vector<Case> cases = {
      {"the next element", [](FakeLayer*, FakeLayer*, std::vector<FakeElement*>& e) { s_World->DeleteElement(e[1]->id); },
       {"sprite 1 at 0 depth 20", "sprite 3 at 0 depth 20", "sprite 4 at 0 depth 10"}},
      {"the element itself",
       [](FakeLayer*, FakeLayer*, std::vector<FakeElement*>& e) { s_World->DeleteElement(e[0]->id); },
       {"sprite 1 at 0 depth 20", "sprite 2 at 0 depth 20", "sprite 3 at 0 depth 20", "sprite 4 at 0 depth 10"}},
      {"both", [](FakeLayer*, FakeLayer*, std::vector<FakeElement*>& e) {
         s_World->DeleteElement(e[1]->id);
         s_World->DeleteElement(e[0]->id);
       },
       {"sprite 1 at 0 depth 20", "sprite 4 at 0 depth 10"}},
      {"its layer", [](FakeLayer* back, FakeLayer*, std::vector<FakeElement*>&) { s_World->DeleteLayer(back->id); },
       {"sprite 1 at 0 depth 20", "sprite 4 at 0 depth 10"}},
      {"the next layer", [](FakeLayer*, FakeLayer* front, std::vector<FakeElement*>&) { s_World->DeleteLayer(front->id); },
       {"sprite 1 at 0 depth 20", "sprite 2 at 0 depth 20", "sprite 3 at 0 depth 20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld w;
    s_World = &w;
    FakeLayer* front = w.AddLayer(10);
    FakeLayer* back = w.AddLayer(20);
    std::vector<FakeElement*> e = {w.AddSprite(back, 1), w.AddSprite(back, 2), w.AddSprite(back, 3),
                                   w.AddSprite(front, 4)};
    bool done = false;
    w.onDraw = [&](const std::string& what) {
      if (done || what != "sprite 1 at 0 depth 20") return;
      done = true;
      c.free(back, front, e);
    };
    Walk();
    EXPECT_EQ(w.log, c.drawn);
    s_World = &world;
  }
}

TEST(RoomDrawArithmetic, ApplicationSurfaceKeepsItsAspectInTheWindow) {
  const struct {
    float sw, sh, W, H;
    bool keep;
    float x, y, w, h;
  } cases[] = {
      {640, 360, 640, 480, true, 0, 60, 640, 360},   // bars above and below
      {640, 480, 1280, 480, true, 320, 0, 640, 480},  // bars left and right
      {640, 480, 1280, 960, true, 0, 0, 1280, 960},   // the same shape
      {640, 360, 640, 480, false, 0, 0, 640, 480},  // stretched
  };
  for (const auto& c : cases) {
    float out[4];
    RoomDraw_FitSurface(c.sw, c.sh, c.keep, c.W, c.H, out);
    EXPECT_EQ(out[0], c.x);
    EXPECT_EQ(out[1], c.y);
    EXPECT_EQ(out[2], c.w);
    EXPECT_EQ(out[3], c.h);
  }
}

TEST(RoomDrawArithmetic, LegacyViewFollowing) {
  // position, view x, view width, border, speed, room width -> new view x
  const struct {
    float ix, x0, w, border, speed, room, expected;
  } cases[] = {
      {300, 0, 200, 32, -1, 1000, 132},   // past the right border: jumps at once
      {300, 0, 200, 32, 4, 1000, 4},      // ... or moves 4 a frame
      {100, 0, 200, 32, -1, 1000, 0},     // inside the borders: stays
      {10, 100, 200, 32, -1, 1000, 0},    // left of the border, clamped at 0
      {10, 100, 200, 32, 4, 1000, 96},    // ... 4 a frame to the left
      {990, 700, 200, 32, -1, 1000, 800}, // near the room's right edge: stops at room - width
      {500, 0, 60, 32, -1, 1000, 470},    // a view narrower than two borders centres the target
      {50, 0, 400, 32, -1, 300, -100},    // a view wider than the room ends at a negative x
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoomDraw_FollowAxis(c.ix, c.x0, c.w, c.border, c.speed, c.room, true), c.expected)
        << c.ix << " from " << c.x0;
}

TEST(RoomDrawArithmetic, DepthsAreClampedTo16000) {
  EXPECT_EQ(GR_ClampDepth(20000), 16000.0f);
  EXPECT_EQ(GR_ClampDepth(-20000), -16000.0f);
  EXPECT_EQ(GR_ClampDepth(15999.5f), 15999.5f);
}

TEST(RoomDrawGui, GuiSpaceMapsWindowPixelsToTheSetGuiSize) {
  drawtest::DrawDevice device;
  g_GpuDisplay.displayBufferWidth = 640;
  g_GpuDisplay.displayBufferHeight = 480;
  g_DisplayGui = DisplayGuiState{};
  g_DisplayGui.guiWidth = 320;
  g_DisplayGui.guiHeight = 240;
  Matrix4 view, inverse;
  float xs, ys, xo, yo;
  GR_BuildGUIMatrices(&view, &inverse, &xs, &ys, &xo, &yo);
  EXPECT_EQ(xs, 2.0f);
  EXPECT_EQ(ys, 2.0f);
  EXPECT_EQ(xo, -320.0f);
  EXPECT_EQ(yo, -240.0f);
  EXPECT_EQ(view.m[0], 2.0f);
  EXPECT_EQ(view.m[12], -320.0f);
  EXPECT_EQ(view.m[14], 16000.0f);
  // Window pixel (100, 50) is GUI (50, 25).
  EXPECT_EQ(100 * inverse.m[0] + inverse.m[12], 50.0f);
  EXPECT_EQ(50 * inverse.m[5] + inverse.m[13], 25.0f);

  // Maximised: the window's own scale, offsets added when set.
  g_DisplayGui = DisplayGuiState{};
  g_DisplayGui.maximise = true;
  g_DisplayGui.xScale = 2;
  g_DisplayGui.xOffset = 10;
  GR_BuildGUIMatrices(&view, &inverse, &xs, &ys, &xo, &yo);
  EXPECT_EQ(xs, 2.0f);
  EXPECT_EQ(ys, 1.0f);
  EXPECT_EQ(xo, -310.0f);
  EXPECT_EQ(yo, -240.0f);
  g_DisplayGui = DisplayGuiState{};
}

TEST(RoomDrawGui, TheRoomListResetPutsTheGuiSettingsBack) {
  g_DisplayGui.guiWidth = 5;
  g_DisplayGui.maximise = true;
  g_DisplayGui.xOffset = 3;
  g_DisplayGui.displayScaleX = 4;
  RoomList_Reset();
  EXPECT_EQ(g_DisplayGui.guiWidth, -1);
  EXPECT_EQ(g_DisplayGui.guiHeight, -1);
  EXPECT_FALSE(g_DisplayGui.maximise);
  EXPECT_EQ(g_DisplayGui.xOffset, 2147483648.0f);
  EXPECT_EQ(g_DisplayGui.displayScaleX, 1.0f);
}

TEST(RoomDrawDepth, ASelfThatIsNoInstanceHasTheDrawingDepth) {
  RunnerServices services{};
  Draw_FillRunnerServices(&services);
  const RunnerServices* saved = g_RunnerServices;
  g_RunnerServices = &services;
  GR_SetDrawDepth(20000);
  EXPECT_EQ(Instance_DepthOf(nullptr), 16000.0f);
  GR_SetDrawDepth(-42);
  EXPECT_EQ(Instance_DepthOf(nullptr), -42.0f);
  g_RunnerServices = saved;
  EXPECT_EQ(Instance_DepthOf(nullptr), saved && saved->drawDepth ? -42.0f : 0.0f);
  GR_SetDrawDepth(0);
}

}  // namespace
