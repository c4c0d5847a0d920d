// The layer built-ins: finding, making, querying and changing layers, moving elements between
// them, instances on layers, the forced draw depth, single tiles and tilemaps drawn by script,
// and the registrar of the whole layer family.
#include "engine/sprites/layers/layer_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_element_builtins.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_sequences.h"

const LayerTilesetSeam* g_LayerTilesetSeam = nullptr;
LayerForeignBuiltins g_LayerForeignBuiltins{};

namespace {

#define LAYER_FN(name)                                                                                 \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

constexpr float kDepthLimit = 16000.0f;
constexpr uint64_t kRefPayload = 0x7FF8000000000000ull;

void Real(RValue& r, double v) { RValueAssignReal(&r, v); }

// Raises the message when the count differs; true when it does.
bool WrongCount(int argc, int want, const char* message) {
  if (argc == want) return false;
  Error_Raise("%s", message);
  return true;
}

CRoom* TargetRoom() { return Layer_GetTargetRoom(); }

CInstance* InstanceOf(const CLayerElement* e) {
  return e && e->type == LAYER_ELEMENT_INSTANCE ? static_cast<const CLayerInstanceElement*>(e)->instance : nullptr;
}

float ClampDepth(float d) {
  if (!(d == d)) return 0.0f;
  return std::clamp(d, -kDepthLimit, kDepthLimit);
}

// The depth single tiles and tilemaps are drawn at.
float DrawDepth(KXObjectBase* self) {
  if (g_Layers.drawDepthForced) return g_Layers.forcedDepth;
  const auto* in = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
  return ClampDepth(in ? in->GetDepth() : 0.0f);
}

void IdArray(RValue& result, const std::vector<int32_t>& ids) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!a || !Array_SetLength(a, static_cast<int32_t>(ids.size()))) return;
  for (size_t i = 0; i < ids.size(); ++i) RValueFromReal(&a->items[i], ids[i]);
}

char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// --- Finding and making layers -----------------------------------------------------------------

LAYER_FN(F_LayerGetId) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_id() - wrong number of arguments")) return;
  CLayer* l = Layer_FindByName(TargetRoom(), Arg_GetString(args, 0));
  if (l) Real(result, l->id);
}

LAYER_FN(F_LayerGetIdAtDepth) {
  IdArray(result, {-1});
  if (WrongCount(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
  RoomLayerState* s = Layer_RoomStateIfAny(TargetRoom());
  const int32_t depth = Arg_GetInt32(args, 0);
  std::vector<int32_t> ids;
  for (CLayer* l = s ? s->head : nullptr; l; l = l->next)
    if (!l->dynamic && l->depth == depth) ids.push_back(l->id);
  if (!ids.empty()) IdArray(result, ids);
}

// The layer of argument 0; null after the not-found line when one is given.
CLayer* ArgLayer(const RValue* args, const char* notFound) {
  CLayer* l = Layer_ArgToLayer(TargetRoom(), &args[0]);
  if (!l && notFound) g_DebugConsole->Output("%s", notFound);
  return l;
}

// As ArgLayer, but silent when there is no room.
CLayer* ArgLayerRoomSilent(const RValue* args, const char* notFound) {
  CRoom* room = TargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l && room) g_DebugConsole->Output("%s", notFound);
  return l;
}

LAYER_FN(F_LayerGetDepth) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_depth() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, "layer_get_depth() - layer not found in current room\n")) Real(result, l->depth);
}

LAYER_FN(F_LayerCreate) {
  Real(result, -1);
  if (argc < 1) {
    Error_Raise("layer_create() - must have at least 1 argument");
    return;
  }
  CRoom* room = TargetRoom();
  // A layer made for no room would belong nowhere.
  if (!room) return;
  const int32_t depth = Arg_GetInt32(args, 0);
  const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
  CLayer* l = Layer_Create(room, depth, name);
  if (!name) {
    char text[16];
    std::snprintf(text, sizeof text, "%s_%x", "_layer", static_cast<unsigned>(l->id));
    l->name = CopyText(text);
    l->ownsName = l->name != nullptr;
  }
  Real(result, l->id);
}

LAYER_FN(F_LayerDestroy) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_destroy() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, "layer_destroy() - layer not found in current room\n"))
    Layer_Delete(TargetRoom(), l->id);
}

LAYER_FN(F_LayerDestroyInstances) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CLayer* l = ArgLayerRoomSilent(args, "layer_destroy_instances() - can't find specified layer\n");
  if (!l) return;
  CRoom* room = TargetRoom();
  CLayerElement* e = l->head;
  while (e) {
    if (e->type != LAYER_ELEMENT_INSTANCE) {
      e = e->next;
      continue;
    }
    // Destroy events may remove other elements: resume from the one before.
    CLayerElement* before = e->prev;
    Layer_DestroyElement(room, e->id, false, true);
    e = before && before->layer == l ? before->next : l->head;
  }
}

LAYER_FN(F_LayerAddInstance) {
  Real(result, -1);
  if (WrongCount(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
  CRoom* room = TargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l) {
    Error_Raise("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = Arg_GetInt32(args, 1);
  if (room == Room_Current()) {
    CInstance* in = InstanceIdTable_Find(id);
    if (!in) {
      Error_Raise("layer_add_instance() - could not find specified instance");
      return;
    }
    Layer_RemoveInstance(room, in);
    Layer_AddInstance(room, l, in);
    return;
  }
  // A room that is not running keeps only the id; the instance is bound when the room starts.
  if (CLayerInstanceElement* old = Layer_FindInstanceElement(room, id); old && old->layer) {
    CLayer* from = old->layer;
    Layer_FreeElement(room, from, old, false);
    if (from->dynamic && from->count == 0) Layer_Delete(room, from->id);
  }
  auto* e = static_cast<CLayerInstanceElement*>(ElementPool_Take(LAYER_ELEMENT_INSTANCE));
  e->id = Layer_NewElementId();
  e->instanceId = id;
  Layer_InsertElement(room, l, e, false);
}

LAYER_FN(F_LayerHasInstance) {
  RValueAssignBool(&result, false);
  if (WrongCount(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
  CLayer* l = ArgLayer(args, "layer_has_instance() - could not find specified layer in current room\n");
  if (!l) return;
  const int32_t v = Arg_GetInt32(args, 1);
  if (v > 99999) {
    CInstance* in = InstanceIdTable_Find(v);
    if (!in) {
      g_DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    RValueAssignBool(&result, (in->flags & INSTANCE_FLAG_ON_LAYER) && in->layerId == l->id);
    return;
  }
  for (CLayerElement* e = l->head; e; e = e->next) {
    const CInstance* in = InstanceOf(e);
    if (in && (in->objectIndex == v || Object_IsChildOf(in->objectDef, v))) {
      RValueAssignBool(&result, true);
      return;
    }
  }
}

// --- The field family --------------------------------------------------------------------------

LAYER_FN(F_LayerSetVisible) {
  Real(result, -1);
  if (WrongCount(argc, 2, "layer_set_visible() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, "layer_set_visible() - could not find specified layer in current room\n"))
    l->visible = Arg_GetBool(args, 1);
}

LAYER_FN(F_LayerGetVisible) {
  Real(result, 0);
  if (WrongCount(argc, 1, "layer_get_visible() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, "layer_get_visible() - could not find specified layer in current room\n"))
    Real(result, l->visible ? 1 : 0);
}

LAYER_FN(F_LayerExists) {
  Real(result, 0);
  if (WrongCount(argc, 1, "layer_exists() - wrong number of arguments")) return;
  if (ArgLayer(args, nullptr)) Real(result, 1);
}

// Setters and getters of one float field, named by the built-in itself.
template <float CLayer::*Field>
void SetFloat(RValue& result, int argc, RValue* args, const char* count) {
  Real(result, -1);
  if (WrongCount(argc, 2, count)) return;
  if (CLayer* l = ArgLayer(args, nullptr)) l->*Field = Arg_GetFloat(args, 1);
}
template <float CLayer::*Field>
void GetFloat(RValue& result, int argc, RValue* args, const char* count) {
  Real(result, 0);
  if (WrongCount(argc, 1, count)) return;
  if (CLayer* l = ArgLayer(args, nullptr)) Real(result, l->*Field);
}

LAYER_FN(F_LayerX) { SetFloat<&CLayer::xOffset>(result, argc, args, "layer_x() - wrong number of arguments"); }
LAYER_FN(F_LayerY) { SetFloat<&CLayer::yOffset>(result, argc, args, "layer_y() - wrong number of arguments"); }
LAYER_FN(F_LayerHSpeed) { SetFloat<&CLayer::hSpeed>(result, argc, args, "layer_hspeed() - wrong number of arguments"); }
LAYER_FN(F_LayerVSpeed) { SetFloat<&CLayer::vSpeed>(result, argc, args, "layer_vspeed() - wrong number of arguments"); }
LAYER_FN(F_LayerGetX) { GetFloat<&CLayer::xOffset>(result, argc, args, "layer_get_x() - wrong number of arguments"); }
LAYER_FN(F_LayerGetY) { GetFloat<&CLayer::yOffset>(result, argc, args, "layer_get_y() - wrong number of arguments"); }
LAYER_FN(F_LayerGetHSpeed) {
  GetFloat<&CLayer::hSpeed>(result, argc, args, "layer_get_hspeed() - wrong number of arguments");
}
LAYER_FN(F_LayerGetVSpeed) {
  GetFloat<&CLayer::vSpeed>(result, argc, args, "layer_get_vspeed() - wrong number of arguments");
}

void SetScript(RValue& result, int argc, RValue* args, bool begin) {
  Real(result, -1);
  if (WrongCount(argc, 2, begin ? "layer_script_begin() - wrong number of arguments"
                                : "layer_script_end() - wrong number of arguments"))
    return;
  CLayer* l = ArgLayer(args, nullptr);
  if (!l) return;
  if (begin) Layer_SetBeginScript(l, &args[1]);
  else Layer_SetEndScript(l, &args[1]);
  Layer_EnsureScriptInstance(l);
}

void GetScript(RValue& result, int argc, RValue* args, bool begin) {
  Real(result, -1);
  if (WrongCount(argc, 1, begin ? "layer_get_script_begin() - wrong number of arguments"
                                : "layer_get_script_end() - wrong number of arguments"))
    return;
  if (CLayer* l = ArgLayer(args, nullptr)) RValueAssign(&result, begin ? &l->beginScript : &l->endScript);
}

LAYER_FN(F_LayerScriptBegin) { SetScript(result, argc, args, true); }
LAYER_FN(F_LayerScriptEnd) { SetScript(result, argc, args, false); }
LAYER_FN(F_LayerGetScriptBegin) { GetScript(result, argc, args, true); }
LAYER_FN(F_LayerGetScriptEnd) { GetScript(result, argc, args, false); }

LAYER_FN(F_LayerShader) {
  Real(result, -1);
  if (WrongCount(argc, 2, "layer_shader() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, nullptr)) l->shader = Arg_GetInt32(args, 1);
}

LAYER_FN(F_LayerGetShader) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_shader() - wrong number of arguments")) return;
  if (CLayer* l = ArgLayer(args, nullptr)) Real(result, l->shader);
}

// --- The target room ---------------------------------------------------------------------------

LAYER_FN(F_LayerSetTargetRoom) {
  if (argc > 0) g_Layers.targetRoom = Arg_GetInt32(args, 0);
}
LAYER_FN(F_LayerGetTargetRoom) { Real(result, g_Layers.targetRoom); }
LAYER_FN(F_LayerResetTargetRoom) { g_Layers.targetRoom = -1; }

// --- Lists -------------------------------------------------------------------------------------

LAYER_FN(F_LayerGetAll) {
  Real(result, -1);
  if (WrongCount(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  CRoom* room = TargetRoom();
  if (!room) return;
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  std::vector<int32_t> ids;
  for (CLayer* l = s ? s->head : nullptr; l; l = l->next)
    if (!l->dynamic) ids.push_back(l->id);
  IdArray(result, ids);
}

LAYER_FN(F_LayerGetAllElements) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CLayer* l = ArgLayerRoomSilent(args, "layer_get_all_elements() - can't find specified layer\n");
  if (!l) return;
  std::vector<int32_t> ids;
  for (CLayerElement* e = l->head; e; e = e->next) {
    const CInstance* in = InstanceOf(e);
    if (in && (in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING))) continue;
    ids.push_back(e->id);
  }
  IdArray(result, ids);
}

LAYER_FN(F_LayerGetName) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  if (CLayer* l = ArgLayer(args, nullptr)) RValueSetString(&result, l->name ? l->name : "");
}

LAYER_FN(F_LayerDepth) {
  Real(result, -1);
  if (WrongCount(argc, 2, "layer_depth() - wrong number of parameters")) return;
  CLayer* l = ArgLayerRoomSilent(args, "layer_depth() - can't find specified layer\n");
  if (!l) return;
  const int32_t d = Arg_GetInt32(args, 1);
  if (d == l->depth) return;
  Layer_SetDepth(TargetRoom(), l, d, false);
  // Its instances take the depth, so the depth pass keeps them on this layer.
  for (CLayerElement* e = l->head; e; e = e->next)
    if (CInstance* in = InstanceOf(e)) {
      in->depth = static_cast<float>(d);
      InstancePending_Add(INSTANCE_PENDING_DEPTH_CHANGES, in);
    }
}

// --- Elements ----------------------------------------------------------------------------------

// The element of argument 0 with the built-in's console lines; null when there is none.
CLayerElement* ArgElement(const RValue* args, const char* fn, bool needLayer) {
  CRoom* room = TargetRoom();
  if (!room) {
    g_DebugConsole->Output("%s() - room is invalid\n", fn);
    return nullptr;
  }
  CLayerElement* e = Layer_FindElement(room, Arg_GetInt32(args, 0));
  if (!e) {
    g_DebugConsole->Output("%s() - can't find specified element\n", fn);
    return nullptr;
  }
  if (needLayer && !e->layer) {
    g_DebugConsole->Output("%s() - element is not on a valid layer\n", fn);
    return nullptr;
  }
  return e;
}

LAYER_FN(F_LayerGetElementLayer) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  if (CLayerElement* e = ArgElement(args, "layer_get_element_layer", true)) Real(result, e->layer->id);
}

LAYER_FN(F_LayerGetElementType) {
  Real(result, -1);
  if (WrongCount(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  if (CLayerElement* e = ArgElement(args, "layer_get_element_type", false)) Real(result, e->type);
}

LAYER_FN(F_LayerElementMove) {
  Real(result, -1);
  if (WrongCount(argc, 2, "layer_element_move() - takes two parameters")) return;
  CLayerElement* e = ArgElement(args, "layer_element_move", false);
  if (!e) return;
  CRoom* room = TargetRoom();
  // Only an id names the target: a name is not looked up.
  CLayer* target = RValueKindOf(&args[1]) == RVK_STRING ? nullptr : Layer_Find(room, Arg_GetInt32(args, 1));
  if (!target) {
    g_DebugConsole->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  if (e->layer == target) return;
  if (CLayer* from = e->layer) {
    (e->prev ? e->prev->next : from->head) = e->next;
    (e->next ? e->next->prev : from->tail) = e->prev;
    e->next = e->prev = nullptr;
    --from->count;
  }
  CInstance* in = InstanceOf(e);
  if (in) {
    in->layerId = target->id;
    in->flags |= INSTANCE_FLAG_ON_LAYER;
  }
  Layer_InsertElement(room, target, e, false);
  if (in) Layer_UpdateInstanceElementOrder(room, in);
}

LAYER_FN(F_LayerForceDrawDepth) {
  if (WrongCount(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  g_Layers.drawDepthForced = Arg_GetBool(args, 0);
  g_Layers.forcedDepth = ClampDepth(static_cast<float>(Arg_GetInt32(args, 1)));
}
LAYER_FN(F_LayerIsDrawDepthForced) { Real(result, g_Layers.drawDepthForced ? 1 : 0); }
LAYER_FN(F_LayerGetForcedDepth) { Real(result, g_Layers.forcedDepth); }

// --- Instances of a layer ----------------------------------------------------------------------

LAYER_FN(F_InstanceActivateLayer) {
  Real(result, 0);
  if (WrongCount(argc, 1, "instance_activate_layer() - wrong number of arguments")) return;
  CLayer* l = ArgLayer(args, nullptr);
  if (!l) return;
  // Deactivated instances stand last: walk back until the first active one.
  for (CLayerElement* e = l->tail; e; e = e->prev) {
    CInstance* in = InstanceOf(e);
    if (!in) continue;
    if (!(in->flags & INSTANCE_FLAG_DEACTIVATED)) break;
    in->SetDeactivated(false);
    InstancePending_Add(INSTANCE_PENDING_ACTIVATIONS, in);
  }
}

LAYER_FN(F_InstanceDeactivateLayer) {
  Real(result, 0);
  if (WrongCount(argc, 1, "instance_deactivate_layer() - wrong number of arguments")) return;
  CLayer* l = ArgLayer(args, nullptr);
  if (!l) return;
  for (CLayerElement* e = l->head; e; e = e->next) {
    CInstance* in = InstanceOf(e);
    if (!in) continue;
    if (in->flags & INSTANCE_FLAG_DEACTIVATED) break;
    in->SetDeactivated(true);
    InstancePending_Add(INSTANCE_PENDING_ACTIVATIONS, in);
  }
}

LAYER_FN(F_LayerInstanceGetInstance) {
  Real(result, -4);
  if (WrongCount(argc, 1, "layer_instance_get_instance() - wrong number of arguments")) return;
  CLayerElement* e = Layer_FindElement(TargetRoom(), Arg_GetInt32(args, 0));
  if (!e || e->type != LAYER_ELEMENT_INSTANCE) return;
  const int32_t id = static_cast<CLayerInstanceElement*>(e)->instanceId;
  RValueDestroy(&result);
  result.v64 = static_cast<int64_t>(kRefPayload | static_cast<uint32_t>(id));
  result.kind = RVK_REF;
}

// --- Tiles and tilemaps drawn by script --------------------------------------------------------

LAYER_FN(F_DrawTile) {
  Real(result, -1);
  if (WrongCount(argc, 5, "draw_tile() - wrong number of arguments")) return;
  const LayerTilesetSeam* t = g_LayerTilesetSeam;
  const int32_t tileset = Arg_GetInt32(args, 0);
  int32_t width = 0, height = 0, count = 0;
  if (!t || !t->tilesetInfo || !t->tilesetInfo(tileset, &width, &height, &count)) {
    g_DebugConsole->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const int32_t data = Arg_GetInt32(args, 1);
  if ((data & 0x7FFFF) >= count) {
    g_DebugConsole->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  const int32_t frame = Arg_GetInt32(args, 2);
  const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4);
  if (t->drawTile) t->drawTile(tileset, data, frame, x, y, DrawDepth(self));
}

LAYER_FN(F_DrawTilemap) {
  Real(result, -1);
  if (WrongCount(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
  CLayerElement* e = Layer_FindElement(TargetRoom(), Arg_GetInt32(args, 0));
  if (!e || e->type != LAYER_ELEMENT_TILEMAP) {
    g_DebugConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  const auto* map = static_cast<CLayerTilemapElement*>(e);
  if (!map->cells) {
    Error_Raise("draw_tilemap() - tilemap element corrupted");
    return;
  }
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const LayerTilesetSeam* t = g_LayerTilesetSeam;
  if (t && t->drawTilemap) t->drawTilemap(map, x, y, DrawDepth(self));
}

// --- Registration ------------------------------------------------------------------------------

// A name registered here whose subsystem is not built in.
LAYER_FN(F_NotAvailable) { GameCores_Missing(Builtin_CurrentName(), "its subsystem"); }
LAYER_FN(F_NoSequences) { GameCores_Missing(Builtin_CurrentName(), "the sequence runtime"); }

struct Entry {
  const char* name;
  TSLBuiltinFn fn;
  int32_t argc;
};

#define E(name, fn, n) {name, fn, n}
#define SEQ(name, n) {name, LayerSequence_Builtin(name) ? LayerSequence_Builtin(name) : F_NoSequences, n}

std::vector<Entry> Entries() {
  const LayerElementBuiltins& el = LayerElement_Builtins();
  auto or_missing = [](TSLBuiltinFn fn) { return fn ? fn : F_NotAvailable; };
  const LayerForeignBuiltins& f = g_LayerForeignBuiltins;
  return {
      // Layers.
      E("layer_get_id", F_LayerGetId, 1), E("layer_get_id_at_depth", F_LayerGetIdAtDepth, 1),
      E("layer_get_depth", F_LayerGetDepth, 1), E("layer_create", F_LayerCreate, 2),
      E("layer_destroy", F_LayerDestroy, 1), E("layer_destroy_instances", F_LayerDestroyInstances, 1),
      E("layer_add_instance", F_LayerAddInstance, 2), E("layer_has_instance", F_LayerHasInstance, 2),
      E("layer_set_visible", F_LayerSetVisible, 2), E("layer_get_visible", F_LayerGetVisible, 1),
      E("layer_exists", F_LayerExists, 1), E("layer_x", F_LayerX, 2), E("layer_y", F_LayerY, 2),
      E("layer_get_x", F_LayerGetX, 1), E("layer_get_y", F_LayerGetY, 1), E("layer_hspeed", F_LayerHSpeed, 2),
      E("layer_vspeed", F_LayerVSpeed, 2), E("layer_get_hspeed", F_LayerGetHSpeed, 1),
      E("layer_get_vspeed", F_LayerGetVSpeed, 1), E("layer_script_begin", F_LayerScriptBegin, 2),
      E("layer_script_end", F_LayerScriptEnd, 2), E("layer_shader", F_LayerShader, 2),
      E("layer_get_script_begin", F_LayerGetScriptBegin, 1), E("layer_get_script_end", F_LayerGetScriptEnd, 1),
      E("layer_get_shader", F_LayerGetShader, 1), E("layer_set_target_room", F_LayerSetTargetRoom, 1),
      E("layer_get_target_room", F_LayerGetTargetRoom, 0), E("layer_reset_target_room", F_LayerResetTargetRoom, 0),
      E("layer_get_all", F_LayerGetAll, 0), E("layer_get_all_elements", F_LayerGetAllElements, 1),
      E("layer_get_name", F_LayerGetName, 1), E("layer_depth", F_LayerDepth, 2),
      E("layer_get_element_layer", F_LayerGetElementLayer, 1),
      E("layer_get_element_type", F_LayerGetElementType, 1), E("layer_element_move", F_LayerElementMove, 2),
      E("layer_force_draw_depth", F_LayerForceDrawDepth, 2),
      E("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0),
      E("layer_get_forced_depth", F_LayerGetForcedDepth, 0),
      // Background elements.
      E("layer_background_get_id", el.backgroundGetId, 1), E("layer_background_exists", el.backgroundExists, 2),
      E("layer_background_create", el.backgroundCreate, 2), E("layer_background_destroy", el.backgroundDestroy, 1),
      E("layer_background_visible", el.backgroundVisible, 2), E("layer_background_htiled", el.backgroundHTiled, 2),
      E("layer_background_vtiled", el.backgroundVTiled, 2), E("layer_background_xscale", el.backgroundXScale, 2),
      E("layer_background_yscale", el.backgroundYScale, 2), E("layer_background_stretch", el.backgroundStretch, 2),
      E("layer_background_blend", el.backgroundBlend, 2), E("layer_background_alpha", el.backgroundAlpha, 2),
      E("layer_background_index", el.backgroundIndex, 2), E("layer_background_speed", el.backgroundSpeed, 2),
      E("layer_background_sprite", el.backgroundSprite, 2), E("layer_background_change", el.backgroundSprite, 2),
      E("layer_background_get_visible", el.backgroundGetVisible, 1),
      E("layer_background_get_sprite", el.backgroundGetSprite, 1),
      E("layer_background_get_htiled", el.backgroundGetHTiled, 1),
      E("layer_background_get_vtiled", el.backgroundGetVTiled, 1),
      E("layer_background_get_xscale", el.backgroundGetXScale, 1),
      E("layer_background_get_yscale", el.backgroundGetYScale, 1),
      E("layer_background_get_stretch", el.backgroundGetStretch, 1),
      E("layer_background_get_blend", el.backgroundGetBlend, 1),
      E("layer_background_get_alpha", el.backgroundGetAlpha, 1),
      E("layer_background_get_index", el.backgroundGetIndex, 1),
      E("layer_background_get_speed", el.backgroundGetSpeed, 1),
      // Sprite elements.
      E("layer_sprite_get_id", el.spriteGetId, 2), E("layer_sprite_exists", el.spriteExists, 2),
      E("layer_sprite_create", el.spriteCreate, 4), E("layer_sprite_destroy", el.spriteDestroy, 1),
      E("layer_sprite_change", el.spriteChange, 2), E("layer_sprite_index", el.spriteIndex, 2),
      E("layer_sprite_speed", el.spriteSpeed, 2), E("layer_sprite_xscale", el.spriteXScale, 2),
      E("layer_sprite_yscale", el.spriteYScale, 2), E("layer_sprite_angle", el.spriteAngle, 2),
      E("layer_sprite_blend", el.spriteBlend, 2), E("layer_sprite_alpha", el.spriteAlpha, 2),
      E("layer_sprite_x", el.spriteX, 2), E("layer_sprite_y", el.spriteY, 2),
      E("layer_sprite_get_sprite", el.spriteGetSprite, 1), E("layer_sprite_get_index", el.spriteGetIndex, 1),
      E("layer_sprite_get_speed", el.spriteGetSpeed, 1), E("layer_sprite_get_xscale", el.spriteGetXScale, 1),
      E("layer_sprite_get_yscale", el.spriteGetYScale, 1), E("layer_sprite_get_angle", el.spriteGetAngle, 1),
      E("layer_sprite_get_blend", el.spriteGetBlend, 1), E("layer_sprite_get_alpha", el.spriteGetAlpha, 1),
      E("layer_sprite_get_x", el.spriteGetX, 1), E("layer_sprite_get_y", el.spriteGetY, 1),
      // Instance activation.
      E("instance_activate_layer", F_InstanceActivateLayer, 1),
      E("instance_deactivate_layer", F_InstanceDeactivateLayer, 1),
      // Tilemaps, tile sets and tile cells.
      E("layer_tilemap_get_id", el.tilemapGetId, 1), E("layer_tilemap_exists", el.tilemapExists, 2),
      E("layer_tilemap_create", el.tilemapCreate, 6), E("layer_tilemap_destroy", el.tilemapDestroy, 1),
      E("tilemap_tileset", el.tilemapTileset, 2), E("tilemap_x", el.tilemapX, 2), E("tilemap_y", el.tilemapY, 2),
      E("tilemap_set", el.tilemapSet, 4), E("tilemap_set_at_pixel", el.tilemapSetAtPixel, 4),
      E("tileset_get_texture", or_missing(f.tilesetGetTexture), 1),
      E("tileset_get_uvs", or_missing(f.tilesetGetUvs), 1),
      E("tileset_get_name", or_missing(f.tilesetGetName), 1),
      E("tileset_get_info", or_missing(f.tilesetGetInfo), 1),
      E("tilemap_get_tileset", el.tilemapGetTileset, 1), E("tilemap_get_tile_width", el.tilemapGetTileWidth, 1),
      E("tilemap_get_tile_height", el.tilemapGetTileHeight, 1), E("tilemap_get_width", el.tilemapGetWidth, 1),
      E("tilemap_get_height", el.tilemapGetHeight, 1), E("tilemap_set_width", el.tilemapSetWidth, 1),
      E("tilemap_set_height", el.tilemapSetHeight, 1), E("tilemap_get_x", el.tilemapGetX, 1),
      E("tilemap_get_y", el.tilemapGetY, 1), E("tilemap_get", el.tilemapGet, 3),
      E("tilemap_get_at_pixel", el.tilemapGetAtPixel, 3),
      E("tilemap_get_cell_x_at_pixel", el.tilemapGetCellXAtPixel, 3),
      E("tilemap_get_cell_y_at_pixel", el.tilemapGetCellYAtPixel, 3), E("tilemap_clear", el.tilemapClear, 2),
      E("draw_tilemap", F_DrawTilemap, 3), E("draw_tile", F_DrawTile, 5),
      E("tilemap_set_global_mask", el.tilemapSetGlobalMask, 1),
      E("tilemap_get_global_mask", el.tilemapGetGlobalMask, 0), E("tilemap_set_mask", el.tilemapSetMask, 2),
      E("tilemap_get_mask", el.tilemapGetMask, 1), E("tilemap_get_frame", el.tilemapGetFrame, 1),
      E("tile_set_empty", el.tileSetEmpty, 1), E("tile_set_index", el.tileSetIndex, 2),
      E("tile_set_flip", el.tileSetFlip, 2), E("tile_set_mirror", el.tileSetMirror, 2),
      E("tile_set_rotate", el.tileSetRotate, 2), E("tile_get_empty", el.tileGetEmpty, 1),
      E("tile_get_index", el.tileGetIndex, 1), E("tile_get_flip", el.tileGetFlip, 1),
      E("tile_get_mirror", el.tileGetMirror, 1), E("tile_get_rotate", el.tileGetRotate, 1),
      // Legacy tile elements.
      E("layer_tile_exists", el.tileExists, 2), E("layer_tile_create", el.tileCreate, 8),
      E("layer_tile_destroy", el.tileDestroy, 1), E("layer_tile_change", el.tileChange, 2),
      E("layer_tile_xscale", el.tileXScale, 2), E("layer_tile_yscale", el.tileYScale, 2),
      E("layer_tile_blend", el.tileBlend, 2), E("layer_tile_alpha", el.tileAlpha, 2),
      E("layer_tile_x", el.tileX, 2), E("layer_tile_y", el.tileY, 2), E("layer_tile_region", el.tileRegion, 5),
      E("layer_tile_visible", el.tileVisible, 2), E("layer_tile_get_sprite", el.tileGetSprite, 1),
      E("layer_tile_get_xscale", el.tileGetXScale, 1), E("layer_tile_get_yscale", el.tileGetYScale, 1),
      E("layer_tile_get_blend", el.tileGetBlend, 1), E("layer_tile_get_alpha", el.tileGetAlpha, 1),
      E("layer_tile_get_x", el.tileGetX, 1), E("layer_tile_get_y", el.tileGetY, 1),
      E("layer_tile_get_region", el.tileGetRegion, 1), E("layer_tile_get_visible", el.tileGetVisible, 1),
      // Instance elements.
      E("layer_instance_get_instance", F_LayerInstanceGetInstance, 1),
      // Sequence elements.
      SEQ("layer_sequence_create", 4), SEQ("layer_sequence_destroy", 1), SEQ("layer_sequence_exists", 2),
      SEQ("layer_sequence_x", 2), SEQ("layer_sequence_y", 2), SEQ("layer_sequence_angle", 2),
      SEQ("layer_sequence_xscale", 2), SEQ("layer_sequence_yscale", 2), SEQ("layer_sequence_headpos", 2),
      SEQ("layer_sequence_headdir", 2), SEQ("layer_sequence_pause", 1), SEQ("layer_sequence_play", 1),
      SEQ("layer_sequence_speedscale", 2), SEQ("layer_sequence_get_x", 1), SEQ("layer_sequence_get_y", 1),
      SEQ("layer_sequence_get_angle", 1), SEQ("layer_sequence_get_xscale", 1),
      SEQ("layer_sequence_get_yscale", 1), SEQ("layer_sequence_get_headpos", 1),
      SEQ("layer_sequence_get_headdir", 1), SEQ("layer_sequence_get_sequence", 1),
      SEQ("layer_sequence_get_instance", 1), SEQ("layer_sequence_is_paused", 1),
      SEQ("layer_sequence_is_finished", 1), SEQ("layer_sequence_get_speedscale", 1),
      SEQ("layer_sequence_get_length", 1), SEQ("sequence_instance_exists", 1),
  };
}

#undef E
#undef SEQ

}  // namespace

void Layer_RegisterBuiltins() {
  for (const Entry& e : Entries()) Function_Add(e.name, e.fn ? e.fn : F_NotAvailable, e.argc);
}

const LayerBuiltinName* Layer_BuiltinNames(int32_t* count) {
  static std::vector<LayerBuiltinName> names = [] {
    std::vector<LayerBuiltinName> out;
    for (const Entry& e : Entries()) out.push_back({e.name, e.argc});
    return out;
  }();
  *count = static_cast<int32_t>(names.size());
  return names.data();
}
