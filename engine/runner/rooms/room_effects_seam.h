// What the game start, the frame step and room changes ask of the layer effects, which sit above
// the runner and fill this table at start-up. A null table (or entry) means there are none.
#pragma once

class CRoom;

struct RoomEffectsSeam {
  void (*init)();                   // at game start: every room's layers get their effects
  void (*step)(CRoom* room);        // once a frame, before the step pass
  // Calls the named method of every effect the room's layers carry.
  void (*broadcast)(const char* method, CRoom* room, bool visibleOnly);
  void (*clear)();                  // at game end
};
extern const RoomEffectsSeam* g_RoomEffectsSeam;
