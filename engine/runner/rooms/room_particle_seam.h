// What the frame step and room changes ask of the particle systems, which sit above the runner
// and fill this table at start-up. A null table (or entry) means there are no particle systems.
#pragma once
#include <cstdint>

struct RoomParticleSeam {
  void (*updateAll)();            // the update pass's last phase
  void (*applyPendingDepths)();   // with the other pending changes
  void (*roomStart)();            // once the new room's layers are set up
  void (*roomEnd)();              // after the room-end events and their pending changes
  void (*shutdown)();             // frees everything; rooms are not touched
  void (*registerBuiltins)();     // the particle built-ins, in their place among the categories
  // Reads the PSEM and PSYS chunks (offset 0: absent); false refuses the file.
  bool (*loadAssets)(const uint8_t* image, uint32_t imageSize, uint32_t psemOffset, uint32_t psemSize,
                     uint32_t psysOffset, uint32_t psysSize);
};
extern const RoomParticleSeam* g_RoomParticleSeam;

#define ROOM_PARTICLES(name) \
  ((g_RoomParticleSeam && g_RoomParticleSeam->name) ? (void)g_RoomParticleSeam->name() : (void)0)
