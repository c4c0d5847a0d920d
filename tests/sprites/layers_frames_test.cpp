// Layers in whole runs of writer-built games: instances land on the layer of their depth after
// the frame that changed it, dynamic layers come and go with their instances, a persistent room
// keeps its layers across a visit and a persistent instance takes its layer's name along.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// Codes: 0 the mover's step, 1 the keeper's step, 2 the carrier's step, 3 plain's create.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "layers", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_mover", "depth": 100, "events": [{"type": "step", "subtype": 0, "code": "c0"}]},
    {"name": "obj_keeper", "events": [{"type": "step", "subtype": 0, "code": "c1"}]},
    {"name": "obj_carrier", "persistent": true, "depth": 5, "events": [{"type": "step", "subtype": 0, "code": "c2"}]},
    {"name": "obj_plain", "events": [{"type": "create", "code": "c3"}]}
  ],
  "rooms": [
    {"name": "room_a", "instances": [{"object": "obj_mover", "x": 0, "y": 0, "id": 100001},
                                     {"object": "obj_carrier", "x": 0, "y": 0, "id": 100002}]},
    {"name": "room_b", "persistent": true, "instances": [{"object": "obj_keeper", "x": 0, "y": 0, "id": 100003}]}
  ]
})";
constexpr int32_t kMoverStep = 0, kKeeperStep = 1, kCarrierStep = 2;
constexpr int32_t kPlain = 3;  // object index

class LayerFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }

  static CInstance* Find(int32_t id) { return InstanceIdTable_Find(id); }
  static CLayer* LayerOf(const CInstance* in) { return Layer_Find(Room_Current(), in->layerId); }
  // The depth setter, as a script writes depth.
  static void WriteDepth(KXObjectBase* self, double depth) {
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, depth);
    ASSERT_TRUE(Variable_SetBuiltIn(self, Variable_FindBuiltIn("depth"), ARRAY_INDEX_WHOLE, &v));
  }
  static int32_t LayersAt(int32_t depth) {
    int32_t n = 0;
    RoomLayerState* s = Room_Current()->layerState;
    for (CLayer* l = s ? s->head : nullptr; l; l = l->next) n += l->depth == depth;
    return n;
  }

  Harness h;
};

TEST_F(LayerFrames, ADepthChangedInStepIsOnItsNewLayerAfterTheFrame) {
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kMoverStep && h.frame == 2) WriteDepth(self, 40.0);
    if (code == kMoverStep && h.frame == 4) WriteDepth(self, 52.5);
  };
  struct Seen {
    bool onLayer = false;
    int32_t layerId = -1, layerDepth = 0;
    bool layerDynamic = false;
    int32_t at100 = 0;
  };
  std::vector<Seen> seen;
  h.afterFrame = [&](int64_t) {
    CInstance* mover = Find(100001);
    CLayer* l = mover ? LayerOf(mover) : nullptr;
    seen.push_back(Seen{mover && (mover->flags & INSTANCE_FLAG_ON_LAYER) != 0, l ? l->id : -1, l ? l->depth : 0,
                        l && l->dynamic, LayersAt(100)});
  };
  h.RunGame(4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].onLayer) << "room start put it on a layer of its object's depth";
  EXPECT_EQ(seen[0].layerDepth, 100);
  EXPECT_TRUE(seen[0].layerDynamic);
  // 100 to 40: too far for its layer to follow; a new layer, and the old one is gone.
  EXPECT_EQ(seen[1].layerDepth, 40);
  EXPECT_NE(seen[1].layerId, seen[0].layerId);
  EXPECT_EQ(seen[1].at100, 0);
  // 40 to 52.5, alone on its layer: the layer follows it to 52.
  EXPECT_EQ(seen[3].layerDepth, 52);
  EXPECT_EQ(seen[3].layerId, seen[1].layerId);
}

TEST_F(LayerFrames, AnInstanceMadeAtADepthGetsADynamicLayerThatGoesWithIt) {
  int32_t made = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != kMoverStep) return;
    if (h.frame == 2) made = Instance_CreateDepth(kPlain, 0, 0, 77.9f, nullptr, nullptr)->id;
    if (h.frame == 4) Instance_Destroy(nullptr, nullptr, made, true, false);
  };
  std::vector<int32_t> at77;
  int32_t madeLayer = -1;
  h.afterFrame = [&](int64_t frame) {
    at77.push_back(LayersAt(77));
    if (frame == 2) {
      CInstance* in = Find(made);
      ASSERT_NE(in, nullptr);
      ASSERT_NE(LayerOf(in), nullptr);
      EXPECT_TRUE(LayerOf(in)->dynamic);
      madeLayer = in->layerId;
    }
  };
  h.RunGame(5);
  EXPECT_EQ(at77, (std::vector<int32_t>{0, 1, 1, 0, 0})) << "made with its instance, gone with it";
  EXPECT_NE(madeLayer, -1);
}

TEST_F(LayerFrames, APersistentRoomKeepsItsLayersAndAPersistentInstanceItsLayerName) {
  int32_t hud = -1, keeperLayer = -1, spawned = -1, spawnedLayer = -1, named = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    CRoom* room = Room_Current();
    auto* in = static_cast<CInstance*>(self);
    if (code == kCarrierStep && h.frame == 2) {
      // Onto a named layer of room_a; it carries the name to the next room.
      hud = Layer_Create(room, 5, "hud")->id;
      Layer_RemoveInstance(room, in);
      in->layerId = hud;
      Layer_AddInstanceToRoom(room, in);
      g_NewRoomCode = 1;
    }
    if (code == kKeeperStep && h.frame == 4) {
      keeperLayer = in->layerId;
      spawned = Instance_CreateDepth(kPlain, 0, 0, 33.0f, nullptr, nullptr)->id;
      spawnedLayer = Find(spawned)->layerId;
      named = Layer_Create(room, 10, "ui")->id;
      g_NewRoomCode = 0;
    }
    if (code == kCarrierStep && h.frame == 6 && Room_Current()->persistent == false) g_NewRoomCode = 1;
  };
  struct Check {
    bool carrierOnHud = false;
    int32_t hudInB = -1;
  };
  Check inB;
  bool backInB = false;
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    if (frame == 3) {
      CInstance* carrier = Find(100002);
      CLayer* l = carrier ? LayerOf(carrier) : nullptr;
      inB.carrierOnHud = l && l->name && std::string(l->name) == "hud";
      inB.hudInB = l ? l->id : -1;
      EXPECT_EQ(l ? l->depth : -1, 5) << "made at the instance's depth";
    }
    if (frame == 7) {
      backInB = room->persistent;
      ASSERT_TRUE(backInB);
      CInstance* keeper = Find(100003);
      CInstance* made = Find(spawned);
      ASSERT_NE(keeper, nullptr);
      ASSERT_NE(made, nullptr);
      EXPECT_TRUE(keeper->flags & INSTANCE_FLAG_ON_LAYER);
      EXPECT_EQ(keeper->layerId, keeperLayer) << "the same layer as before the visit";
      EXPECT_TRUE(made->flags & INSTANCE_FLAG_ON_LAYER);
      EXPECT_EQ(made->layerId, spawnedLayer);
      ASSERT_NE(Layer_Find(room, spawnedLayer), nullptr);
      EXPECT_TRUE(Layer_Find(room, spawnedLayer)->dynamic);
      ASSERT_NE(Layer_FindByName(room, "UI"), nullptr);
      EXPECT_EQ(Layer_FindByName(room, "UI")->id, named);
    }
  };
  h.RunGame(7);
  EXPECT_NE(hud, -1);
  EXPECT_TRUE(inB.carrierOnHud) << "the carried instance's layer name followed it into room_b";
  EXPECT_NE(inB.hudInB, hud) << "room_b's own layer of that name";
  EXPECT_TRUE(backInB);
}

}  // namespace
