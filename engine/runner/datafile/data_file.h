// Data file: the image read whole, its two passes over the chunks, and what the runner keeps of it.
#pragma once
#include <cstdint>

struct CompiledGameInfo;

// A chunk tag is its four letters read as one little-endian word ("GEN8": 'G' 'E' 'N' '8').
constexpr uint32_t Data_Tag(const char (&letters)[5]) {
  return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 |
         uint32_t(uint8_t(letters[2])) << 16 | uint32_t(uint8_t(letters[3])) << 24;
}

// The image. The loader owns one copy for the whole run; readers keep pointers into it, and
// name resolution patches its code words in place. One NUL byte follows the image, so a text
// at any offset below the size ends inside the allocation.
bool Data_ReadFile(const char* path);                     // false: unreadable, empty or over 4 GiB
bool Data_SetImage(const uint8_t* bytes, uint32_t size);  // copies the bytes
uint8_t* Data_Image();
uint32_t Data_ImageSize();

// The compiled game whose name records both passes resolve; null (the default) for none.
void Data_SetCompiledGame(const CompiledGameInfo* info);
// Registers every built-in function; the first pass calls it when it reads the header, since a
// built-in's index is its place in the registration order. Null: nothing to register.
using DataBuiltinRegistrarFn = void (*)();
extern DataBuiltinRegistrarFn g_DataRegisterBuiltins;

// The texture pages: TXTR's records become pages and each TPAG entry's page index becomes the
// low 16 bits of its page's texture id ("what!!!!\n" to the error console for an index outside
// the pages, the entry keeping its index); then the texture groups' page lists are mapped and
// finalised. That is the texture layer's to build: until it installs this, the walk keeps the
// two chunks as bare payload ranges. Called once per walk, after every chunk was read, with the
// payloads (offset and size in the image, 0 and 0 for a chunk the file lacks); false fails the load.
using DataTexturePagesFn = bool (*)(uint8_t* image, uint32_t imageSize, uint32_t txtrOffset, uint32_t txtrSize,
                                    uint32_t tpagOffset, uint32_t tpagSize);
extern DataTexturePagesFn g_DataLoadTexturePages;

// The sprite table's reader, which the sprite layer installs: called by the kept-chunk loading
// with the SPRT and TPAG payloads (0 and 0 for a chunk the file lacks); false fails the load.
// g_DataFreeSprites empties the table at shutdown, while the image its records point into lives.
using DataSpritesFn = bool (*)(uint8_t* image, uint32_t imageSize, uint32_t sprtOffset, uint32_t sprtSize,
                               uint32_t tpagOffset, uint32_t tpagSize);
extern DataSpritesFn g_DataLoadSprites;
extern void (*g_DataFreeSprites)();
// Reads the animation curves and sequences (ACRV, SEQN) before the objects; false refuses the file.
extern bool (*g_DataLoadSequences)();
// Once the scripts are prepared: the sequences' event functions become methods.
extern bool (*g_PrepareSequences)();

// First pass: strings, header, code and variable tables. False when the file is refused (FORM
// size mismatch or a broken record); the reason went through Error_Raise.
bool Data_FirstPass();
// The chunk walk: logs "LoadGameData()" and reads every chunk. False when the game cannot be
// loaded: an unknown tag (after the whole walk), or a chunk whose records do not fit the file.
bool LoadGameData();
bool Data_LoadChunks();  // the walk itself, without the log line
// Set when a name the loader had to resolve names nothing ("Error on load" records): the
// start-up ends the program with this code. 0 otherwise.
int32_t Data_FatalExitCode();
// Frees the image, the kept lists and the loaded tables.
void Data_Free();

// GEN8, as read. Texts point into the image (or at "Default"); null when absent.
struct DataHeader {
  bool read = false;
  uint8_t quiet = 0;
  uint8_t bytecodeVersion = 0;
  const char* configName = nullptr;
  const char* projectName = nullptr;
  const char* displayName = nullptr;
  uint32_t lastInstanceId = 0;
  uint32_t lastTileId = 0;
  uint32_t gameId = 0;
  uint8_t gameIdExtra[16] = {};
  uint32_t majorVersion = 0;
  uint32_t windowWidth = 800;
  uint32_t windowHeight = 480;
  uint32_t windowFlags = 2;
  int64_t featureBits = -1;
  uint32_t roomOrderCount = 0;
  const uint32_t* roomOrder = nullptr;  // unaligned words in the image: read with memcpy
  float gameSpeed = 0.0f;
  bool hasGameSpeed = false;  // version 14+ with the new-format flag
};
const DataHeader& Data_GetHeader();
bool Data_NewFormat();      // major version above 1
bool Data_NewCodeLayout();  // bytecode version 15 or higher

// Every non-empty chunk of the walk as a payload range of the image, in file order; loaders
// that come later find their chunks here.
struct DataChunk {
  uint32_t tag;
  uint32_t offset;  // of the payload, from the start of the image
  uint32_t size;
};
int32_t Data_ChunkCount();
const DataChunk* Data_GetChunk(int32_t index);  // null outside the list
const DataChunk* Data_FindChunk(uint32_t tag);  // the first of that tag, or null

// The text at a file offset; null for 0 and for offsets past the image.
const char* Data_String(uint32_t offset);
uint32_t Data_StringCount();  // STRG
// The VARI header of newer files: instance-variable slots and global slots (0 in the file is 2).
void Data_VariableSlots(int32_t* instanceSlots, int32_t* globalSlots);

// GLOB and TWEN code indexes in file order, and the FEAT names (null for offset 0).
const int32_t* Data_GlobalCode(int32_t* count);
const int32_t* Data_GameEndCode(int32_t* count);
const char* const* Data_FeatureNames(int32_t* count);
// CODE: the code entries' offsets in the image.
const uint32_t* Data_CodeEntries(int32_t* count);
// The bytecode length of code entry index (0 past the list).
uint32_t Data_CodeLength(int32_t index);
// The text of STRG entry index (null for an entry of offset 0); exists is false past the table
// or when the entry does not hold a whole text inside the file.
const char* Data_StringEntry(uint32_t index, bool* exists);
// FUNC's code-locals table (newer files): per code entry its name and count pairs of
// {u32 index, u32 name offset} at pairsOffset in the image, every name checked.
struct DataCodeLocals {
  const char* name;
  int32_t count;
  uint32_t pairsOffset;
};
int32_t Data_CodeLocalsCount();
const DataCodeLocals* Data_GetCodeLocals(int32_t index);

// Names the compiled code uses that resolved to nothing: each such function record was bound
// to a built-in that raises "Function <name> is missing" when called.
int32_t Data_UnresolvedCount();
const char* Data_UnresolvedName(int32_t index);
