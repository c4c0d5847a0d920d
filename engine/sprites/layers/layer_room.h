// A room's layers as a whole: freeing and copying them, their run-time parts at room start and
// end, the per-step animation, and the seam through which the runner reaches all of it.
#pragma once
#include <cstdint>

class CRoom;

// Every element freed (no instance destroyed, no events) and every layer returned; the maps
// stay, empty.
void Room_DeleteAllLayers(CRoom* room);
// The destination's layers replaced by copies of the source's stored layers and elements; ids
// are kept, nothing is set up.
void Room_CopyLayers(CRoom* destination, CRoom* source);
// Room start: elements set up, instances of the room put on layers, deactivated ones last.
void Room_SetUpLayers(CRoom* room);
// Room end: every element lets go of its run-time part.
void Room_ReleaseLayerRuntime(CRoom* room);
// One step of layer offsets and element frames.
void Room_AnimateLayers(CRoom* room);

// What the animation asks of sprites and tile sets; filled in by their subsystems. Without an
// entry the elements that need it keep their frame.
struct LayerAssetSeam {
  int32_t (*spriteFrameCount)(int32_t sprite);  // 0 for a missing sprite
  // The sprite's playback speed and whether it counts per game frame; false for a missing sprite.
  bool (*spriteSpeed)(int32_t sprite, float* speed, bool* perGameFrame);
  // A tile set's frames per tile and frame length in microseconds; false for a missing one.
  bool (*tilesetAnimation)(int32_t tileset, int32_t* framesPerTile, int64_t* frameLengthUs);
};
extern const LayerAssetSeam* g_LayerAssetSeam;

// Makes the pools and fills the runner's room layer seam.
void Layers_Install();
void Layers_Uninstall();
