// Background resources and tilesets: the BGND reader, the table and the record's operations.
#include "engine/draw/background.h"

#include <cstring>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/chunk_view.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/datafile/background_chunk_seam.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr uint32_t kRecordHeader = 24;   // name, three flags, page entry, tileset version
constexpr uint32_t kTilesetHeader = 64;  // and the tile layout up to the frame table

struct BackgroundTable {
  std::vector<CBackground*> items;
  std::vector<char*> names;
};
BackgroundTable s_Table;

char* CopyName(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  char* copy = new char[n + 1];
  if (n) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

bool Refuse(uint32_t index, const char* what) {
  g_ErrorConsole->Output("Broken data file: chunk BGND: background %u: %s\n", index, what);
  return false;
}

// One of the entries the texture layer read, or, when it read none of this image (a run without
// graphics), one that the loaded file's TPAG chunk lists.
TPageEntry* FindPageEntry(uint8_t* image, uint32_t imageSize, uint32_t at) {
  for (int32_t i = 0, n = TexturePages_EntryCount(); i < n; ++i) {
    TPageEntry* e = TexturePages_Entry(i);
    if (reinterpret_cast<const uint8_t*>(e) == image + at) return e;
  }
  const DataChunk* tpag = Data_FindChunk(Data_Tag("TPAG"));
  if (!tpag || image != Data_Image() || imageSize != Data_ImageSize()) return nullptr;
  const ChunkView v = ChunkView::Of(image, imageSize, tpag->offset, tpag->size);
  uint32_t count = 0;
  if (!v.PointerList(v.begin, &count)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    v.U32(uint64_t{v.begin} + 4 + uint64_t{i} * 4, &entry);
    if (entry == at && uint64_t{at} + sizeof(TPageEntry) <= imageSize) return reinterpret_cast<TPageEntry*>(image + at);
  }
  return nullptr;
}

// A record's checks, before anything is made from it: the fields fit the chunk, the name is a
// text of the image, the page entry is TPAG's, and a tileset's layout can be drawn from.
bool CheckRecord(const ChunkView& v, uint8_t* image, uint32_t index, uint32_t at, bool newFormat,
                 TPageEntry** entry, bool* tileFields) {
  if (!v.Fits(at, 1, kRecordHeader)) return Refuse(index, "the record lies outside the chunk");
  uint32_t word = 0;
  const char* name = nullptr;
  v.U32(at, &word);
  if (!v.Text(word, &name)) return Refuse(index, "the name lies outside the file");
  v.U32(uint64_t{at} + 16, &word);
  *entry = nullptr;
  if (word) {
    *entry = FindPageEntry(image, v.imageSize, word);
    if (!*entry) return Refuse(index, "the page entry is not one of TPAG's");
  }
  v.U32(uint64_t{at} + 20, &word);
  *tileFields = newFormat && word > 1;
  if (!*tileFields) return true;
  if (!v.Fits(at, 1, kTilesetHeader)) return Refuse(index, "the tile layout lies outside the chunk");
  uint32_t fields[7];
  for (uint32_t i = 0; i < 7; ++i) {
    v.U32(uint64_t{at} + 24 + 4 * i, &fields[i]);
    if (fields[i] > uint32_t{INT32_MAX}) return Refuse(index, "a tile field is out of range");
  }
  if (fields[0] == 0 || fields[1] == 0) return Refuse(index, "the tiles have no size");
  if (fields[4] == 0) return Refuse(index, "the tileset has no columns");
  const uint64_t words = uint64_t{fields[5]} * fields[6];
  if (!v.Fits(uint64_t{at} + kTilesetHeader, words, 4)) return Refuse(index, "the frame table lies outside the chunk");
  return true;
}

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

bool LoadChunkSeam(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, bool newFormat) {
  return Background_LoadChunk(image, imageSize, offset, size, newFormat);
}

bool SizeSeam(int32_t index, int32_t* w, int32_t* h) {
  const CBackground* b = Background_Get(index);
  if (!b) return false;
  *w = b->GetWidth();
  *h = b->GetHeight();
  return true;
}

// Asset lookups: null, not "<undefined>", for an index without a background.
const char* AssetName(int32_t index) { return Background_Exists(index) ? Background_GetName(index) : nullptr; }

}  // namespace

void CBackground::LoadFromChunk(const uint8_t* image, uint32_t at, TPageEntry* entry, bool tileFields) {
  Clear();
  const uint8_t* p = image + at;
  pageEntry = entry;
  if (entry) {
    TPageEntry e;
    std::memcpy(&e, entry, sizeof e);
    width = e.originalWidth;
    height = e.originalHeight;
  }
  transparent = Word(p + 4) != 0;
  smooth = Word(p + 8) != 0;
  preload = Word(p + 12) != 0;
  if (!tileFields) return;
  tile_width = static_cast<int32_t>(Word(p + 24));
  tile_height = static_cast<int32_t>(Word(p + 28));
  tile_horizontal_separator = static_cast<int32_t>(Word(p + 32));
  tile_vertical_separator = static_cast<int32_t>(Word(p + 36));
  tile_columns = static_cast<int32_t>(Word(p + 40));
  frame_count = static_cast<int32_t>(Word(p + 44));
  tile_count = static_cast<int32_t>(Word(p + 48));
  std::memcpy(&frameLength, p + 56, 8);
  frameTable = p + kTilesetHeader;
}

void CBackground::Clear() {
  delete bitmap;
  bitmap = nullptr;
  width = height = 0;
  transparent = smooth = preload = 0;
  if (pageEntryOwned) {
    TextureHandle_Forget(pageEntry);
    delete pageEntry;
  }
  pageEntry = nullptr;
  pageEntryOwned = 0;
  FreeTexture();
  tile_width = tile_height = 0;
  tile_horizontal_separator = tile_vertical_separator = 0;
  tile_columns = 0;
  frame_count = tile_count = 0;
  frameLength = 0;
  frameTable = nullptr;
}

void CBackground::FreeTexture() {
  if (texture >= 0) GR_Texture_Free(texture);
  texture = -1;
}

void CBackground::MakeTexture() {
  FreeTexture();
  texture = bitmap ? GR_Texture_CreateFromBitmap(bitmap) : -1;
  if (preload && texture >= 0) GR_Texture_Preload(texture);
}

void CBackground::MakePageEntry() {
  if ((pageEntry && !pageEntryOwned) || (!pageEntry && !bitmap)) return;
  if (pageEntryOwned) {
    TextureHandle_Forget(pageEntry);
    delete pageEntry;
  }
  pageEntry = nullptr;
  pageEntryOwned = 0;
  if (!bitmap) return;
  const int16_t w = static_cast<int16_t>(bitmap->GetWidth()), h = static_cast<int16_t>(bitmap->GetHeight());
  pageEntry = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
  pageEntryOwned = 1;
}

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const float radians = angle * (3.1415927f / 180.0f);
  if (pageEntry)
    return GR_PageEntry_DrawGeneral(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
  return GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

uint32_t CBackground::FrameTile(int64_t tile, int64_t frame) const {
  if (!frameTable || tile < 0 || tile >= tile_count) return 0;
  const int64_t at = tile * frame_count + frame;
  if (at < 0 || at >= int64_t{tile_count} * frame_count) return 0;
  return Word(frameTable + at * 4);
}

bool Background_LoadChunk(uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size, bool newFormat) {
  Background_FreeAll();
  if (size == 0) return true;  // no chunk: no backgrounds
  const ChunkView v = ChunkView::Of(image, imageSize, offset, size);
  uint32_t count = 0;
  if (!v.PointerList(v.begin, &count)) {
    g_ErrorConsole->Output("Broken data file: chunk BGND: the table lies outside the chunk\n");
    return false;
  }
  // Every record is checked before the table is made, so a refused chunk leaves nothing behind.
  struct Checked {
    uint32_t at;
    TPageEntry* entry;
    bool tileFields;
  };
  std::vector<Checked> records(count, Checked{0, nullptr, false});
  for (uint32_t i = 0; i < count; ++i) {
    v.U32(uint64_t{v.begin} + 4 + uint64_t{i} * 4, &records[i].at);
    if (records[i].at && !CheckRecord(v, image, i, records[i].at, newFormat, &records[i].entry, &records[i].tileFields))
      return false;
  }
  s_Table.items.assign(count, nullptr);
  s_Table.names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    if (!records[i].at) continue;
    auto* b = new CBackground();
    b->LoadFromChunk(image, records[i].at, records[i].entry, records[i].tileFields);
    s_Table.items[i] = b;
    const char* name = nullptr;
    v.Text(Word(image + records[i].at), &name);
    s_Table.names[i] = CopyName(name);
  }
  return true;
}

int32_t Background_Count() { return static_cast<int32_t>(s_Table.items.size()); }

CBackground* Background_Get(int32_t index) {
  if (index < 0 || index >= Background_Count()) return nullptr;
  return s_Table.items[static_cast<size_t>(index)];
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index) {
  if (index < 0 || index >= Background_Count() || !s_Table.names[static_cast<size_t>(index)]) return "<undefined>";
  return s_Table.names[static_cast<size_t>(index)];
}

int32_t Background_FindByName(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Background_Count(); ++i) {
    const char* n = s_Table.names[static_cast<size_t>(i)];
    if (s_Table.items[static_cast<size_t>(i)] && n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

void Background_CreateTextures() {
  for (CBackground* b : s_Table.items) {
    if (!b) continue;
    b->MakeTexture();
    b->MakePageEntry();
  }
}

void Background_FreeAll() {
  for (CBackground* b : s_Table.items) delete b;
  for (char* n : s_Table.names) delete[] n;
  s_Table.items.clear();
  s_Table.names.clear();
}

void Background_Shutdown() {
  // Each record frees its own texture as it goes.
  Background_FreeAll();
}

int32_t Background_Add(CBackground* background, const char* name) {
  s_Table.items.push_back(background);
  s_Table.names.push_back(CopyName(name));
  return Background_Count() - 1;
}

bool Background_ReadSlotVariable(const char* name, int32_t slot, double* out) {
  const bool across = std::strcmp(name, "background_width") == 0;
  if (!across && std::strcmp(name, "background_height") != 0) return false;
  *out = 0;
  const CRoom* room = Room_Current();
  if (!room || !room->backgrounds || slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return true;
  if (const CBackground* b = Background_Get(room->backgrounds[slot].index)) *out = across ? b->GetWidth() : b->GetHeight();
  return true;
}

void Draw_InstallBackgrounds() {
  g_DataBackgroundSeam = DataBackgroundSeam{LoadChunkSeam, SizeSeam, Background_Shutdown};
  // Lookups a test put in stay.
  AssetNameSeam& names = g_AssetNameSeams[ASSET_BACKGROUND];
  if (!names.find && !names.name) names = AssetNameSeam{Background_FindByName, AssetName};
}
