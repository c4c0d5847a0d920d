// The font table's steps in loading a game, which the drawing layer fills: FreeType set-up
// before the chunk walk, the FONT chunk after it, the distance-field shader once every chunk is
// in, the font built-ins in their slot of the built-in table, and the table's release at
// shutdown. Null entries are skipped.
#pragma once
#include <cstdint>

struct DataFontSeam {
  void (*init)();
  bool (*loadChunk)(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, uint8_t formatVersion);
  void (*findSdfShader)();
  void (*registerBuiltins)();
  void (*freeAll)();
};
extern DataFontSeam g_DataFontSeam;
