// What rooms, instances and the frame step ask of a room's layers. The layer subsystem sits above
// the runner and fills in this table at start-up; the runner does not link it. A null table (or
// entry) means rooms keep no layers: instances then stay off layers and nothing here happens.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;

struct RoomLayerSeam {
  // Puts the instance on the layer of that id in the room (the element the room keeps for its id
  // when there is one); false when the room has no such layer.
  bool (*addInstanceToLayer)(CRoom* room, int32_t layerId, CInstance* instance);
  // The layer its layer id names, else a dynamic layer at its depth (made when missing). Only
  // while the layer system is active and the instance is on no layer.
  void (*addInstanceToRoom)(CRoom* room, CInstance* instance);
  // Off the layer it is on; only the flag and the id are cleared when that layer is gone.
  void (*removeInstance)(CRoom* room, CInstance* instance);
  // The id of the layer whose element holds that instance id, -1 for none.
  int32_t (*instanceLayerId)(CRoom* room, int32_t instanceId);
  // Frees the element the room keeps for an instance id, with no events (a carried instance
  // takes the place of the template's).
  void (*dropInstanceElement)(CRoom* room, int32_t instanceId);
  // Every element of every layer removed (no events) and the layers freed.
  void (*clearAll)(CRoom* room);
  // The destination's layers replaced by copies of the source's (stored descriptions only).
  void (*copyAll)(CRoom* destination, CRoom* source);
  // Frees what clearAll leaves: the room's maps. The room is going away.
  void (*disposeRoom)(CRoom* room);
  // The instance's element moves to its layer's front or back by its deactivated flag.
  void (*refreshInstance)(CRoom* room, CInstance* instance);
  // A depth change from the pending list: the instance follows it to a layer of its new depth.
  void (*applyChange)(CRoom* room, CInstance* instance);
  // keep: the room is left but kept (persistent); its elements let go of their run-time parts
  // and wait for the next visit. Otherwise its layers are freed.
  void (*suspend)(CRoom* room, bool keep);
  // Room start: every element not set up yet gets its run-time part.
  void (*setUp)(CRoom* room);
  // The per-step layer animation: offsets and element frames.
  void (*animate)(CRoom* room);
  // Lookups for creation on a layer and for carried instances.
  bool (*layerDepth)(CRoom* room, int32_t layerId, int32_t* depth);  // false: no such layer
  int32_t (*findByName)(CRoom* room, const char* name);              // -1 for none
  int32_t (*create)(CRoom* room, int32_t depth, const char* name);   // the new layer's id
  // The name a carried instance takes to the next room: null for none or a dynamic layer.
  const char* (*carryName)(CRoom* room, int32_t layerId);
  // Reads a template's layer list at listOffset of the image (0: none); the records must lie in
  // the chunk [chunkBegin, chunkEnd). False for a broken list.
  bool (*loadLayers)(CRoom* room, const uint8_t* image, uint32_t imageSize, uint32_t chunkBegin, uint32_t chunkEnd,
                     uint32_t listOffset);
};

extern const RoomLayerSeam* g_RoomLayerSeam;
// Registers the layer, element, tile and tilemap built-ins; the last registration of start-up.
extern void (*g_RegisterLayerBuiltins)();

// Calls a seam entry when the table and the entry exist.
#define ROOM_LAYERS(name, ...) \
  ((g_RoomLayerSeam && g_RoomLayerSeam->name) ? (void)g_RoomLayerSeam->name(__VA_ARGS__) : (void)0)
