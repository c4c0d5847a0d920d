// What the game start, the frame step and room changes ask of the layer effects, which sit above
// the runner and fill this table at start-up. A null table (or entry) means there are none.
#pragma once
#include <cstdint>

class CRoom;

struct RoomEffectsSeam {
  void (*init)();                   // at game start: every room's layers get their effects
  void (*step)(CRoom* room);        // once a frame, before the step pass
  // Calls the named method of every effect the room's layers carry.
  void (*broadcast)(const char* method, CRoom* room, bool visibleOnly);
  void (*clear)();                  // at game end
  // Reads the FEDS chunk (offset 0: absent, the descriptions emptied); false refuses the file.
  bool (*loadChunk)(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
};
extern const RoomEffectsSeam* g_RoomEffectsSeam;
