// Changing a room's layers at run time: making layers, keeping them in depth order, putting
// elements on them in the order drawing relies on, keeping instances on the layer of their depth,
// the run-time part of elements, and destroying elements and layers.
//
// Element order within a layer while its room runs: elements of active instances (latest first),
// then every other kind (latest first), then elements of deactivated instances and of instances
// still on the room's inactive list. Each operation does nothing for a null room, layer, element
// or instance it needs (element adders then answer -1).
#pragma once
#include <cstdint>

#include "engine/sprites/layers/layer.h"

// True while the data file's format keeps layers (format 2 and later).
bool Layers_Active();

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUp);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUp, bool dynamic);
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_AddInstanceToRoom(CRoom* room, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool deleteEmptyDynamic, bool destroyInstance);
void Layer_Delete(CRoom* room, int32_t layerId);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
void Layer_UpdateInstanceElementOrder(CRoom* room, CInstance* instance);
void Layer_SetUpElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_ReleaseElementRuntime(CRoom* room, CLayerElement* element);

// The instance layer scripts run with as self: one of the runtime's internal object at (0, 0)
// with id 0, made the first time a layer holds a script (not before a data file gave the
// internal object), dropped when a room lets go of its layers' run-time parts.
CInstance* Layer_ScriptInstance();
void Layer_EnsureScriptInstance(const CLayer* layer);
void Layer_DropScriptInstance();

// What elements need of subsystems that come later (sequences, particle systems); a null table
// or entry means the service is absent: sequence elements then stay not set up.
struct LayerRuntimeSeam {
  // A new sequence instance's index, -1 when none can be made.
  int32_t (*newSequenceInstance)(int32_t sequence, float headPosition, float speedScale);
  void (*sequenceEvent)(int32_t instance, int32_t eventType);  // 0 create, 12 clean up
  void (*freeSequenceInstance)(int32_t instance);
  // A particle system made for an element; its index, or -1.
  int32_t (*createParticleSystem)(int32_t asset, CLayerParticleElement* element);
};
extern const LayerRuntimeSeam* g_LayerRuntimeSeam;
