// The background table's steps in loading and ending a game, which the drawing layer fills:
// the BGND chunk after the chunk walk (before the rooms, whose stretched backgrounds ask for
// sizes), the sizes rooms ask for, and the table's release at game end. Null entries are skipped.
#pragma once
#include <cstdint>

struct DataBackgroundSeam {
  bool (*loadChunk)(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, bool newFormat);
  // The size of background index; false when the index holds no background.
  bool (*size)(int32_t index, int32_t* width, int32_t* height);
  void (*shutdown)();
};
extern DataBackgroundSeam g_DataBackgroundSeam;
