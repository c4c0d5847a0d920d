// Room layers over a real current room: ids, depth order, element order, instances following
// their depth onto layers, deletion with its destroy events, and tilemap resizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/draw/room_draw.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_room.h"
#include "tests/runner/room_fixture.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

using namespace roomtest;

class Layers : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // Layers are kept only for data files of format 2 and later: load such a header.
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(R"({"header": {"bytecode_version": 17, "name": "layers"}})", &file_, &error))
        << error;
    ASSERT_TRUE(Data_SetImage(file_.data(), static_cast<uint32_t>(file_.size())) && Data_FirstPass());
    ASSERT_TRUE(Data_NewFormat());
    g_Layers = LayerGlobals{};
    Layers_Install();
    debug_.console.lines.clear();  // what loading wrote
  }
  void TearDown() override {
    RoomTest::TearDown();  // the room goes first, with its layers
    Layers_Uninstall();
    Data_Free();
  }

  // Layer ids of the room, head (lowest depth) to tail.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> out;
    for (CLayer* l = room->layerState ? room->layerState->head : nullptr; l; l = l->next) out.push_back(l->id);
    return out;
  }
  // The elements of a layer, head to tail.
  static std::vector<CLayerElement*> Elements(const CLayer* l) {
    std::vector<CLayerElement*> out;
    for (CLayerElement* e = l->head; e; e = e->next) out.push_back(e);
    return out;
  }
  static CLayerElement* ElementOf(CInstance* in) {
    return Layer_FindInstanceElement(Room_Current(), in->id);
  }
  CLayer* LayerOf(CInstance* in) { return Layer_Find(room, in->layerId); }
  CInstance* At(float depth, int32_t object = kA) {
    return Instance_CreateDepth(object, 0.0f, 0.0f, depth, nullptr, nullptr);
  }
  // The depth setter's way: change it and let the pending-change pass apply it.
  static void SetDepth(CInstance* in, float depth) {
    in->depth = depth;
    InstancePending_Add(INSTANCE_PENDING_DEPTH_CHANGES, in);
    UpdateActiveLists();
  }
  // Every element of every layer sits in the maps under its id and points at its layer; counts
  // match the lists.
  void ExpectConsistent() {
    RoomLayerState* s = room->layerState;
    ASSERT_NE(s, nullptr);
    int32_t layers = 0;
    for (CLayer* l = s->head; l; l = l->next, ++layers) {
      EXPECT_EQ(Layer_Find(room, l->id), l);
      if (l->next) {
        EXPECT_LE(l->depth, l->next->depth);
      }
      int32_t n = 0;
      for (CLayerElement* e = l->head; e; e = e->next, ++n) {
        EXPECT_EQ(e->layer, l);
        EXPECT_EQ(Layer_FindElement(room, e->id), e);
        if (e->type == LAYER_ELEMENT_INSTANCE) {
          auto* ie = static_cast<CLayerInstanceElement*>(e);
          EXPECT_EQ(Layer_FindInstanceElement(room, ie->instanceId), ie);
          if (ie->instance) {
            EXPECT_EQ(ie->instance->layerId, l->id);
          }
        }
      }
      EXPECT_EQ(n, l->count);
      EXPECT_FALSE(l->deleting);
    }
    EXPECT_EQ(layers, s->count);
  }

  std::vector<uint8_t> file_;
  ConsoleCapture debug_{&g_DebugConsole};
};

TEST_F(Layers, ElementIdsComeFromOneCounterAndLayerIdsStayAboveTheFloor) {
  CLayer* a = Layer_Create(room, 0, "a");
  EXPECT_EQ(Layer_AddElement(room, a, ElementPool_Take(LAYER_ELEMENT_SPRITE), false), 0) << "the first element ever";
  EXPECT_EQ(Layer_AddElement(room, a, ElementPool_Take(LAYER_ELEMENT_TILE), false), 1);
  CInstance* in = At(0.0f);  // an instance element takes the next id too
  EXPECT_EQ(ElementOf(in)->id, 2);

  Layer_RaiseIdFloor(900);
  const int32_t first = Layer_Create(room, 5, nullptr)->id;
  EXPECT_EQ(first, 901);
  Layer_Delete(room, first);
  EXPECT_EQ(Layer_Create(room, 5, nullptr)->id, 902) << "ids of deleted layers are not reused";
  Layer_RaiseIdFloor(10);  // a lower floor changes nothing
  EXPECT_EQ(Layer_Create(room, 5, nullptr)->id, 903);

  // A copy keeps the ids of the template's layers and elements; a later element never meets one.
  CRoom copy;
  Room_CopyLayers(&copy, room);
  ASSERT_NE(Layer_Find(&copy, a->id), nullptr);
  EXPECT_NE(Layer_FindElement(&copy, 0), nullptr);
  EXPECT_NE(Layer_FindElement(&copy, 1), nullptr);
  EXPECT_EQ(Layer_GetInstanceLayerId(&copy, in->id), in->layerId) << "the instance element keeps its instance id";
  EXPECT_EQ(Layer_AddElement(&copy, Layer_Find(&copy, a->id), ElementPool_Take(LAYER_ELEMENT_SPRITE), false), 3);
}

TEST_F(Layers, LayersKeepDepthOrderAndAreFoundByIdAndNameInAnyCase) {
  CLayer* first = Layer_Create(room, 100, "Walls");
  CLayer* second = Layer_Create(room, 100, "walls");
  CLayer* front = Layer_Create(room, 50, "42");
  EXPECT_EQ(Ids(), (std::vector<int32_t>{front->id, first->id, second->id}));
  EXPECT_EQ(Layer_Find(room, second->id), second);
  EXPECT_EQ(Layer_Find(room, 12345), nullptr);
  EXPECT_EQ(Layer_FindByName(room, "WALLS"), first) << "equal names: the lower depth, the earlier in the list";
  EXPECT_EQ(Layer_FindByName(room, "missing"), nullptr);
  EXPECT_EQ(Layer_FindByName(nullptr, "walls"), nullptr);

  // A string of digits is a name, never an id.
  RValue name;
  name.flags = 0;
  RValueInitString(&name, "42");
  EXPECT_EQ(Layer_ArgToLayer(room, &name), front);
  RValueFree(&name);
  RValue id;
  id.flags = 0;
  RValueFromInt(&id, first->id);
  EXPECT_EQ(Layer_ArgToLayer(room, &id), first);
  RValueInitString(&name, std::to_string(first->id).c_str());
  EXPECT_EQ(Layer_ArgToLayer(room, &name), nullptr);
  RValueFree(&name);
}

TEST_F(Layers, CreationOnALayerTakesItsDepthAndMissingLayersMakeNothing) {
  CLayer* l = Layer_Create(room, 25, "Ground");
  CInstance* byId = Instance_CreateOnLayer(kB, 1, 2, l->id, nullptr, nullptr);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->depth, 25.0f);
  EXPECT_EQ(LayerOf(byId), l);
  CInstance* byName = Instance_CreateOnNamedLayer(kB, 1, 2, "ground", nullptr, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(LayerOf(byName), l);
  EXPECT_EQ(Elements(l), (std::vector<CLayerElement*>{ElementOf(byName), ElementOf(byId)}));

  ConsoleCapture errors{&g_ErrorConsole};
  EXPECT_EQ(Instance_CreateOnLayer(kB, 0, 0, 4242, nullptr, nullptr), nullptr);
  EXPECT_EQ(errors.lines(), (std::vector<std::string>{"Specified layer does not exist\n"}));
  try {
    Instance_CreateOnNamedLayer(kB, 0, 0, "sky", nullptr, nullptr);
    FAIL() << "no error raised";
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "instance_create_layer :: specified layer \"sky\" does not exist");
  }
  EXPECT_EQ(room->active.count, 2);

  // A target room that names no room leaves the layer calls on the current room.
  g_Layers.targetRoom = 4242;
  EXPECT_EQ(Layer_GetTargetRoom(), room);
  g_Layers.targetRoom = -1;
  EXPECT_EQ(Layer_GetTargetRoom(), room);
}

TEST_F(Layers, ElementsAddedAtADepthFindOrMakeTheirLayer) {
  CLayer* plain = Layer_Create(room, 30, "plain");
  EXPECT_EQ(Layer_AddElementAtDepth(room, 31, ElementPool_Take(LAYER_ELEMENT_TILE), true, false), -1)
      << "no layer at that depth, none made";
  CLayerElement* onPlain = ElementPool_Take(LAYER_ELEMENT_TILE);
  EXPECT_NE(Layer_AddElementAtDepth(room, 30, onPlain, true, false), -1);
  EXPECT_EQ(onPlain->layer, plain);
  CLayerElement* dynamicOne = ElementPool_Take(LAYER_ELEMENT_TILE);
  EXPECT_NE(Layer_AddElementAtDepth(room, 30, dynamicOne, true, true), -1);
  EXPECT_NE(dynamicOne->layer, plain) << "only a dynamic layer qualifies";
  EXPECT_TRUE(dynamicOne->layer->dynamic);
  const int32_t id = dynamicOne->layer->id;
  Layer_DestroyElement(room, dynamicOne->id, true, false);
  EXPECT_EQ(Layer_Find(room, id), nullptr) << "asked to, the emptied dynamic layer goes";
  ExpectConsistent();
}

TEST_F(Layers, SetDepthMovesBeforeEqualDepthsGoingDownAndAfterThemGoingUp) {
  struct Case {
    int32_t from;
    bool expectBefore;
  };
  for (const Case c : {Case{200, true}, Case{0, false}}) {
    Room_DeleteAllLayers(room);
    CLayer* existing = Layer_Create(room, 100, nullptr);
    CLayer* moving = Layer_Create(room, c.from, nullptr);
    CLayer* far = Layer_Create(room, 300, nullptr);
    Layer_SetDepth(room, moving, 100, false);
    EXPECT_EQ(moving->depth, 100);
    if (c.expectBefore) EXPECT_EQ(Ids(), (std::vector<int32_t>{moving->id, existing->id, far->id})) << c.from;
    else EXPECT_EQ(Ids(), (std::vector<int32_t>{existing->id, moving->id, far->id})) << c.from;
    ExpectConsistent();
  }
}

TEST_F(Layers, InstancesFollowTheirDepthOntoDynamicLayers) {
  CInstance* a = At(150.7f);
  CLayer* l150 = LayerOf(a);
  ASSERT_NE(l150, nullptr);
  EXPECT_TRUE(l150->dynamic);
  EXPECT_EQ(l150->depth, 150);
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_ON_LAYER);
  EXPECT_EQ(a->depth, 150.0f) << "the instance takes its layer's depth";
  CInstance* b = At(150.2f);
  EXPECT_EQ(LayerOf(b), l150) << "a second instance joins the same dynamic layer";

  // Alone on its layer: the layer follows it.
  CInstance* c = At(300.0f);
  const int32_t cLayer = c->layerId;
  SetDepth(c, 310.0f);
  EXPECT_EQ(c->layerId, cLayer);
  EXPECT_EQ(LayerOf(c)->depth, 310);
  // A dynamic layer already at the new depth takes it in, and the old one goes.
  CInstance* d = At(320.0f);
  const int32_t dLayer = d->layerId;
  SetDepth(d, 310.0f);
  EXPECT_EQ(d->layerId, cLayer);
  EXPECT_EQ(Layer_Find(room, dLayer), nullptr);
  EXPECT_EQ(LayerOf(c)->count, 2);
  // Twenty or more away: the instance moves to another layer, and its emptied layer is deleted.
  CInstance* e = At(500.0f);
  const int32_t eLayer = e->layerId;
  SetDepth(e, 520.0f);
  EXPECT_NE(e->layerId, eLayer);
  EXPECT_EQ(Layer_Find(room, eLayer), nullptr);
  EXPECT_EQ(LayerOf(e)->depth, 520);
  // Sharing its layer: it leaves for a layer of its own depth.
  SetDepth(a, 160.0f);
  EXPECT_EQ(LayerOf(a)->depth, 160);
  EXPECT_EQ(LayerOf(b), l150);
  EXPECT_EQ(l150->count, 1);
  ExpectConsistent();
  EXPECT_EQ(InstancePending_Count(INSTANCE_PENDING_DEPTH_CHANGES), 0) << "the pass empties its list";
}

TEST_F(Layers, ElementOrderKeepsActiveInstancesFirstAndDeactivatedLast) {
  CInstance* a = At(10.0f);
  CInstance* b = At(10.0f);
  CInstance* off = At(10.0f);
  off->Deactivate();
  UpdateActiveLists();  // the list update sends its element to the tail
  CLayer* l = LayerOf(a);
  ASSERT_EQ(Elements(l), (std::vector<CLayerElement*>{ElementOf(b), ElementOf(a), ElementOf(off)}));
  CLayerElement* sprite = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  Layer_AddElement(room, l, sprite, true);
  EXPECT_EQ(Elements(l), (std::vector<CLayerElement*>{ElementOf(b), ElementOf(a), sprite, ElementOf(off)}));
  CLayerElement* tile = ElementPool_Take(LAYER_ELEMENT_TILE);
  Layer_AddElement(room, l, tile, true);
  EXPECT_EQ(Elements(l), (std::vector<CLayerElement*>{ElementOf(b), ElementOf(a), tile, sprite, ElementOf(off)}))
      << "the latest of the other kinds first";
  // Reactivated, it comes back at the front.
  off->Activate();
  UpdateActiveLists();
  EXPECT_EQ(Elements(l).front(), ElementOf(off));

  // Merging keeps the groups: a layer of one active instance, one sprite and one deactivated
  // instance merged into another.
  CInstance* x = At(40.0f);
  CInstance* y = At(40.0f);
  y->Deactivate();
  UpdateActiveLists();
  CLayer* m = LayerOf(x);
  CLayerElement* mSprite = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  Layer_AddElement(room, m, mSprite, true);
  CInstance* z = At(50.0f);
  CInstance* w = At(50.0f);
  w->Deactivate();
  UpdateActiveLists();
  CLayer* target = LayerOf(z);
  CLayerElement* tSprite = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  Layer_AddElement(room, target, tSprite, true);
  const int32_t mId = m->id;
  Layer_SetDepth(room, m, 50, true);
  EXPECT_EQ(Layer_Find(room, mId), nullptr) << "the merged layer is gone";
  EXPECT_EQ(Elements(target),
            (std::vector<CLayerElement*>{ElementOf(x), ElementOf(z), mSprite, tSprite, ElementOf(y), ElementOf(w)}));
  EXPECT_EQ(x->layerId, target->id);
  EXPECT_EQ(y->layerId, target->id);
  ExpectConsistent();
}

TEST_F(Layers, AddingAnInstanceTwiceOrRemovingItFromTheWrongLayerChangesNothing) {
  CInstance* a = At(10.0f);
  CLayer* own = LayerOf(a);
  CLayer* other = Layer_Create(room, 20, "other");
  // Its element already holds it: only the message.
  a->flags &= ~INSTANCE_FLAG_ON_LAYER;
  Layer_AddInstance(room, other, a);
  a->flags |= INSTANCE_FLAG_ON_LAYER;
  EXPECT_EQ(debug_.lines(), (std::vector<std::string>{"Attempting to add instance 100001 multiple times to a layer\n"}));
  EXPECT_EQ(other->count, 0);
  Layer_RemoveInstanceFromLayer(room, other, a);
  EXPECT_EQ(debug_.lines().back(), "Layer system integrity compromised, instance 100001 not on layer " +
                                       std::to_string(other->id) + "\n");
  EXPECT_EQ(LayerOf(a), own);
  EXPECT_EQ(own->count, 1);
  ExpectConsistent();
}

TEST_F(Layers, DeletingALayerDestroysItsInstancesWithTheirEvents) {
  CLayer* l = Layer_Create(room, 5, "doomed");
  CInstance* a = Instance_CreateOnLayer(kA, 0, 0, l->id, nullptr, nullptr);
  CInstance* b = Instance_CreateOnLayer(kB, 0, 0, l->id, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->depth, 5.0f);
  Layer_AddElement(room, l, ElementPool_Take(LAYER_ELEMENT_SPRITE), true);
  eventlog::g_Calls.clear();
  const int32_t id = l->id;
  Layer_Delete(room, id);
  EXPECT_EQ(Layer_Find(room, id), nullptr);
  EXPECT_EQ(eventlog::Codes(), (std::vector<int32_t>{kDestroyB, kCleanUpB, kDestroyA, kCleanUpA}));
  EXPECT_TRUE(a->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_DESTROYED);
  EXPECT_FALSE(a->flags & INSTANCE_FLAG_ON_LAYER);
  EXPECT_EQ(a->layerId, -1);
  room->RemoveDestroyedInstances();
  ExpectConsistent();
}

// Destroy events that come back into layer management while their layer is deleted: adding to
// the layer, deleting it again, freeing its other elements. The deletion ends and the layers
// stay consistent.
TEST_F(Layers, DestroyEventsThatReenterLayerManagementLeaveLayersConsistent) {
  CInstance* a = At(70.0f);
  CInstance* b = At(70.0f);
  CInstance* c = At(70.0f);
  CLayer* l = LayerOf(a);
  const int32_t layerId = l->id;
  CLayerElement* sprite = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  const int32_t spriteId = Layer_AddElement(room, l, sprite, true);
  std::vector<CInstance*> made;
  int32_t destroys = 0;
  eventlog::g_Hook = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kDestroyA) return;
    ++destroys;
    made.push_back(At(70.0f));               // would join the layer being deleted
    Layer_Delete(room, layerId);             // a second delete of the same layer
    Layer_DestroyElement(room, spriteId, true, true);
    Layer_RemoveInstance(room, static_cast<CInstance*>(self));
    Instance_CreateOnLayer(kB, 0, 0, layerId, nullptr, nullptr);  // onto the doomed layer by id
  };
  Layer_Delete(room, layerId);
  eventlog::g_Hook = nullptr;
  EXPECT_EQ(destroys, 3);
  EXPECT_EQ(Layer_Find(room, layerId), nullptr);
  for (CInstance* in : {a, b, c}) EXPECT_TRUE(in->flags & INSTANCE_FLAG_DESTROYED);
  ASSERT_EQ(made.size(), 3u);
  for (CInstance* in : made) {
    ASSERT_NE(LayerOf(in), nullptr) << "made during the deletion: on a fresh layer of its depth";
    EXPECT_EQ(LayerOf(in)->depth, 70);
    EXPECT_FALSE(in->flags & INSTANCE_FLAG_DESTROYED);
  }
  room->RemoveDestroyedInstances();
  ExpectConsistent();
}

TEST_F(Layers, SettingUpAStoredElementTakesItsInstanceFromTheLayerItWasOn) {
  CInstance* a = At(10.0f);
  CLayer* before = LayerOf(a);
  CLayer* stored = Layer_Create(room, 60, "stored");
  auto* e = static_cast<CLayerInstanceElement*>(ElementPool_Take(LAYER_ELEMENT_INSTANCE));
  e->instanceId = a->id;
  Layer_AddElement(room, stored, e, false);
  EXPECT_FALSE(e->runtimeReady);
  Layer_SetUpElement(room, stored, e);
  EXPECT_TRUE(e->runtimeReady);
  EXPECT_EQ(e->instance, a);
  EXPECT_EQ(a->layerId, stored->id);
  EXPECT_EQ(before->count, 0) << "its old element went back to the pool";
  EXPECT_EQ(Layer_FindInstanceElement(room, a->id), e);
  // Released at room end, it keeps the id and lets the instance go; set up again, it binds anew.
  Room_ReleaseLayerRuntime(room);
  EXPECT_EQ(e->instance, nullptr);
  EXPECT_FALSE(a->flags & INSTANCE_FLAG_ON_LAYER);
  Room_SetUpLayers(room);
  EXPECT_EQ(e->instance, a);
  EXPECT_EQ(a->layerId, stored->id);
  ExpectConsistent();
}

TEST_F(Layers, TilemapResizeKeepsTheOverlapAndRefusesGridsTooLargeToAllocate) {
  auto* t = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
  Tilemap_Resize(t, 4, 3);
  ASSERT_EQ(t->width, 4);
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 4; ++i) t->cells[i + j * 4] = static_cast<uint32_t>(10 * j + i + 1);
  Tilemap_Resize(t, 2, 5);
  ASSERT_EQ(t->width, 2);
  ASSERT_EQ(t->height, 5);
  const std::vector<uint32_t> cells(t->cells, t->cells + 10);
  EXPECT_EQ(cells, (std::vector<uint32_t>{1, 2, 11, 12, 21, 22, 0, 0, 0, 0}));
  // Width times height past what a grid can hold: refused, the grid stays.
  for (const auto& size : {std::pair{70000, 70000}, std::pair{2147483647, 2147483647}, std::pair{1 << 30, 2}}) {
    Tilemap_Resize(t, size.first, size.second);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 5);
    EXPECT_EQ(t->cells[2], 11u);
  }
  EXPECT_EQ(debug_.lines().size(), 3u);
  for (const auto& size : {std::pair{0, 0}, std::pair{-5, 1}}) {
    Tilemap_Resize(t, size.first, size.second);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 1);
    EXPECT_EQ(t->cells[0], 1u);
  }
  CLayer* l = Layer_Create(room, 0, "tiles");
  Layer_AddElement(room, l, t, true);  // freed with its layer
}

TEST_F(Layers, RecordsComeBackToTheirPoolsAndAreTakenAgain) {
  CLayer* l = Layer_Create(room, 0, "churn");
  // Warm up, then the free counts return to the same figures after every round.
  for (int32_t i = 0; i < 300; ++i) Layer_AddElement(room, l, ElementPool_Take(LAYER_ELEMENT_SPRITE), true);
  Room_DeleteAllLayers(room);
  const int32_t sprites = LayerPool_FreeCount(LAYER_ELEMENT_SPRITE);
  const int32_t layers = LayerPool_FreeCount(0);
  for (int32_t round = 0; round < 3; ++round) {
    CLayer* again = Layer_Create(room, round, nullptr);
    for (int32_t i = 0; i < 300; ++i) Layer_AddElement(room, again, ElementPool_Take(LAYER_ELEMENT_SPRITE), true);
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_SPRITE), sprites - 300);
    Layer_Delete(room, again->id);
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_SPRITE), sprites);
    EXPECT_EQ(LayerPool_FreeCount(0), layers);
  }
  // A returned record has its defaults again.
  auto* s = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
  EXPECT_EQ(s->id, -1);
  EXPECT_EQ(s->layer, nullptr);
  EXPECT_EQ(s->xScale, 1.0f);
  EXPECT_EQ(s->blend, static_cast<int32_t>(0xFFFFFFFF));
  ElementPool_Return(s);
}

TEST_F(Layers, AnInstanceLeavingItsRoomLeavesItsLayer) {
  CInstance* a = At(90.0f);
  const int32_t layerId = a->layerId;
  Instance_Destroy(a, a, TARGET_SELF, true, false);
  room->RemoveDestroyedInstances();
  EXPECT_EQ(Layer_Find(room, layerId), nullptr) << "the dynamic layer goes with its last instance";
  EXPECT_EQ(Layer_FindInstanceElement(room, a->id), nullptr);
  CInstance* b = At(90.0f);
  CLayer* l = LayerOf(b);
  room->ClearActive();
  EXPECT_EQ(Layer_Find(room, l->id), nullptr);
  ExpectConsistent();
}

// The room draw pass reads layers through the seam: a freed element stays unreadable even when
// its pooled record is taken again, and old tile blocks count at most 32 records each.
TEST_F(Layers, TheDrawSeamReadsFreedRecordsAsGoneAndBoundsOldTileBlocks) {
  ASSERT_NE(g_RoomDrawLayers, nullptr);
  const RoomDrawLayerSeam& s = *g_RoomDrawLayers;
  CLayer* l = Layer_Create(room, 7, "walk");
  CLayerElement* a = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  CLayerElement* b = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  Layer_AddElement(room, l, a, false);
  Layer_AddElement(room, l, b, false);
  DrawLayer dl;
  ASSERT_TRUE(s.findLayer(room, l->id, &dl));
  EXPECT_EQ(dl.depth, 7);
  DrawElement first, second, again;
  ASSERT_TRUE(s.firstElement(room, dl, &first));
  ASSERT_TRUE(s.elementAfter(room, dl, first, &second));
  Layer_FreeElement(room, l, static_cast<CLayerElement*>(second.handle), false);
  EXPECT_FALSE(s.readElement(room, dl, second, &again));
  CLayerElement* reused = ElementPool_Take(LAYER_ELEMENT_SPRITE);
  EXPECT_EQ(reused, second.handle) << "the pool hands the record out again";
  Layer_AddElement(room, l, reused, false);
  EXPECT_FALSE(s.readElement(room, dl, second, &again)) << "a new element, not the one read before";
  EXPECT_TRUE(s.readElement(room, dl, first, &again));

  auto* tiles = static_cast<CLayerOldTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_OLD_TILEMAP));
  OldTileBlock* full = TileBlockPool_Take();
  OldTileBlock* part = TileBlockPool_Take();
  full->fill = 1000;  // more than a block holds
  part->fill = 5;
  full->next = part;
  tiles->blocksHead = full;
  tiles->blocksTail = part;
  tiles->blockCount = 2;
  Layer_AddElement(room, l, tiles, false);
  DrawElement t;
  t.kind = LAYER_ELEMENT_OLD_TILEMAP;
  t.handle = tiles;
  EXPECT_EQ(s.oldTileCount(t), 37);
  DrawTile tile;
  EXPECT_TRUE(s.oldTileAt(t, 36, &tile));
  EXPECT_FALSE(s.oldTileAt(t, 37, &tile));

  DrawLayer gone = dl;
  Layer_Delete(room, l->id);
  EXPECT_FALSE(s.readLayer(room, gone, &dl));
}

}  // namespace
