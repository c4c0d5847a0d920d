// A room template's layers read from the data file's ROOM records.
#pragma once
#include <cstdint>

class CRoom;
struct ChunkView;

// Reads the layer list at listOffset (0: none) into the room. Every count and record is checked
// against the chunk and every text against the image before it is used; a broken list gives
// false and leaves the room without layers. Names, and tile cells where the image holds them
// aligned, stay in the image.
bool Room_LoadLayers(CRoom* room, const ChunkView& chunk, uint32_t listOffset);
