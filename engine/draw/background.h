// Background resources and tilesets: the BGND chunk's records, the index-addressed table with
// its names, and drawing a rectangle of a background's image.
#pragma once
#include <cstdint>

class CBitmap32;
struct TPageEntry;

// What a background draws from: its page entry when it has one, else a texture of its own
// (-1 for none).
struct BackgroundTexture {
  TPageEntry* entry = nullptr;
  int32_t id = -1;
};

class CBackground {
 public:
  CBackground() = default;
  ~CBackground() { Clear(); }
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Reads the record at `at` of the image (its fields already checked by the chunk reader).
  void LoadFromChunk(const uint8_t* image, uint32_t at, TPageEntry* pageEntry, bool tileFields);
  void Clear();
  void MakeTexture();
  void MakePageEntry();
  void FreeTexture();
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  BackgroundTexture GetTexture() const { return BackgroundTexture{pageEntry, pageEntry ? -1 : texture}; }
  // Draws the rectangle (left, top, width, height) of the image at (x, y); angle in degrees.
  bool DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  // The image tile that tile index `tile` shows at frame `frame`: 0 when the table has no
  // such entry (the index leaves the table) or the entry is 0.
  uint32_t FrameTile(int64_t tile, int64_t frame) const;
  bool IsTileset() const { return tile_width > 0 && tile_height > 0 && tile_columns > 0; }

  int32_t width = 0, height = 0;
  uint8_t transparent = 0, smooth = 0, preload = 0;
  int32_t texture = -1;
  CBitmap32* bitmap = nullptr;
  TPageEntry* pageEntry = nullptr;
  uint8_t pageEntryOwned = 0;
  int32_t tile_width = 0, tile_height = 0;
  int32_t tile_horizontal_separator = 0, tile_vertical_separator = 0;
  int32_t tile_columns = 0, frame_count = 0, tile_count = 0;
  int64_t frameLength = 0;                 // microseconds
  const uint8_t* frameTable = nullptr;     // tile_count x frame_count words in the image
};

// Reads the BGND payload at [offset, offset + size) of the image; tile fields only for data of
// the newer format. A record that does not fit the chunk, names a text outside the image or a
// page entry that is not one of TPAG's, or describes a tileset of zero tile size or columns,
// is refused: false, with the reason on the error console, and the table stays empty. Size 0
// (a file without the chunk) leaves an empty table.
bool Background_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, bool newFormat);
int32_t Background_Count();
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);  // "<undefined>" for none
int32_t Background_FindByName(const char* name);
void Background_CreateTextures();
void Background_FreeAll();
void Background_Shutdown();
// Adds a background at the end of the table (it owns the record from then on); its index.
int32_t Background_Add(CBackground* background, const char* name);

// Puts the table behind the runner's seams: the BGND reader, room background sizes, the
// background_width and background_height variables' sizes and the asset name lookups.
void Draw_InstallBackgrounds();
// background_width / background_height of a room background slot; false for other names.
bool Background_ReadSlotVariable(const char* name, int32_t slot, double* out);
