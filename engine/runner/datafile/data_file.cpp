// Data file: the image, the first pass and the chunk walk with the readers of the core chunks.
#include "engine/runner/datafile/data_file.h"

#include "engine/runner/datafile/code_buffers.h"
#include "engine/runner/datafile/background_chunk_seam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/gc_object_container.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/io/support.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/datafile/tags.h"
#include "engine/runner/extensions/extension_package.h"

DataBuiltinRegistrarFn g_DataRegisterBuiltins = nullptr;
DataTexturePagesFn g_DataLoadTexturePages = nullptr;
DataSpritesFn g_DataLoadSprites = nullptr;
bool (*g_DataLoadSequences)() = nullptr;
bool (*g_PrepareSequences)() = nullptr;
void (*g_DataFreeSprites)() = nullptr;
DataBackgroundSeam g_DataBackgroundSeam{};

namespace {

uint8_t* s_Image = nullptr;
uint32_t s_Size = 0;
// The image is followed by one NUL byte that nothing writes, so a text at any offset inside the
// image ends inside the allocation, whatever the file holds or patching overwrites.

const CompiledGameInfo* s_Info = nullptr;
DataHeader s_Header;
bool s_Broken = false;
bool s_SizeMismatch = false;
int32_t s_FatalExitCode = 0;
char s_FatalText[ERROR_TEXT_MAX];

uint32_t s_StringCount = 0;
uint32_t s_StringsOffset = 0;  // STRG payload
bool s_HasCode = false;
// Every occurrence is a word of its own, so a pass patches at most one word per four bytes;
// the budget keeps chains that loop over the same words from running on.
uint32_t s_PatchBudget = 0;
int32_t s_InstanceSlots = 0;  // VARI header, newer files
int32_t s_GlobalSlots = 0;
std::vector<uint32_t> s_CodeEntries;
std::vector<uint32_t> s_CodeLengths;  // read once, before any chain patches the image
// The code bodies as sorted, merged [begin, end) ranges: every occurrence a chain patches must
// lie inside one, so no patch reaches a code entry's head or anything else in the file.
std::vector<std::pair<uint64_t, uint64_t>> s_CodeBodies;
std::vector<int32_t> s_GlobalCode;
std::vector<int32_t> s_GameEndCode;
std::vector<const char*> s_Features;
std::vector<DataChunk> s_Chunks;
std::vector<DataCodeLocals> s_CodeLocals;
std::vector<char*> s_Unresolved;  // owned names

constexpr uint32_t kTagForm = Data_Tag("FORM");

// Bytes each operand type carries after an instruction word (by the word's type 1).
constexpr uint32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// Older files number their opcodes differently: new low 5 bits by old low 5 bits.
constexpr uint8_t kOpcodeTranslation[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                            20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
constexpr uint8_t kOpcodeCompare = 21;

void TagText(uint32_t tag, char out[5]) {
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    out[i] = (c >= 32 && c < 127) ? c : '?';
  }
  out[4] = '\0';
}

bool Read32(uint64_t offset, uint32_t* out) {
  *out = 0;  // a failed read leaves 0
  if (offset > s_Size || s_Size - offset < 4) return false;
  std::memcpy(out, s_Image + offset, 4);
  return true;
}

void Write32(uint64_t offset, uint32_t value) { std::memcpy(s_Image + offset, &value, 4); }

// Marks the file broken; the first reason goes to the error console.
bool Broken(uint32_t tag, const char* what) {
  char text[5];
  TagText(tag, text);
  if (!s_Broken) g_ErrorConsole->Output("Broken data file: chunk %s: %s\n", text, what);
  s_Broken = true;
  return false;
}

// A text field: 0 is none; anything else must start a text that ends inside the image.
bool TextField(uint32_t tag, uint32_t offset, const char** out) {
  *out = nullptr;
  if (offset == 0) return true;
  *out = Data_String(offset);
  return *out ? true : Broken(tag, "a text offset lies outside the file");
}

// A range of count records of recordSize bytes at offset, inside [begin, end).
bool RangeFits(uint64_t offset, uint64_t count, uint64_t recordSize, uint64_t end) {
  return offset <= end && count <= (end - offset) / (recordSize ? recordSize : 1);
}

// --- GEN8 --------------------------------------------------------------------------------

uint32_t Payload32(const uint8_t* payload, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, payload + at, 4);
  return v;
}

constexpr uint32_t kHeaderRoomOrder = 128;

bool ReadHeader(uint32_t tag, uint32_t offset, uint32_t size, bool walk) {
  const uint8_t* p = s_Image + offset;
  if (size < kHeaderRoomOrder + 4) return Broken(tag, "the header is too short");
  DataHeader h;
  h.quiet = p[0];
  h.bytecodeVersion = p[1];
  const char* config = nullptr;
  if (!TextField(tag, Payload32(p, 8), &config)) return false;
  h.configName = config ? config : "Default";
  h.lastInstanceId = Payload32(p, 12);
  h.lastTileId = Payload32(p, 16);
  h.gameId = Payload32(p, 20);
  std::memcpy(h.gameIdExtra, p + 24, 16);
  if (!TextField(tag, Payload32(p, 40), &h.projectName)) return false;
  h.majorVersion = Payload32(p, 44);
  const uint8_t version = h.bytecodeVersion;
  if (version >= 8) {
    h.windowWidth = Payload32(p, 60);
    h.windowHeight = Payload32(p, 64);
    h.windowFlags = Payload32(p, 68);
    if (g_RunnerOptions.inAWindow) h.windowFlags &= ~1u;
  }
  if (version >= 10 && !TextField(tag, Payload32(p, 100), &h.displayName)) return false;
  if (version >= 12) std::memcpy(&h.featureBits, p + 112, 8);
  h.roomOrderCount = Payload32(p, kHeaderRoomOrder);
  if (!RangeFits(kHeaderRoomOrder + 4, h.roomOrderCount, 4, size))
    return Broken(tag, "the room order runs past the chunk");
  h.roomOrder = reinterpret_cast<const uint32_t*>(p + kHeaderRoomOrder + 4);
  const bool newFormat = h.majorVersion > 1;
  if (walk && version >= 14 && newFormat) {
    const uint64_t at = kHeaderRoomOrder + 4 + uint64_t{h.roomOrderCount} * 4 + 40;
    if (at + 4 > size) return Broken(tag, "the game speed lies past the chunk");
    std::memcpy(&h.gameSpeed, p + at, 4);
    h.hasGameSpeed = true;
  }
  h.read = true;
  s_Header = h;
  g_RunnerOptions.newFormat = newFormat;
  VarName_SetBytecodeVersion(version);
  return true;
}

// --- Occurrence chains --------------------------------------------------------------------

bool InsideCode(uint64_t at) {
  auto it = std::upper_bound(s_CodeBodies.begin(), s_CodeBodies.end(), at,
                             [](uint64_t v, const std::pair<uint64_t, uint64_t>& r) { return v < r.first; });
  if (it == s_CodeBodies.begin()) return false;
  --it;
  return at >= it->first && it->second >= 4 && at <= it->second - 4;
}

// Writes id into count code words, each holding the distance to the next before it is patched.
bool PatchFunctionChain(uint32_t tag, uint64_t at, uint32_t count, int32_t id) {
  if (count > s_PatchBudget) return Broken(tag, "more occurrences than the file has words");
  s_PatchBudget -= count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t distance;
    if (!Read32(at, &distance)) return Broken(tag, "an occurrence lies outside the file");
    if (!InsideCode(at)) return Broken(tag, "an occurrence lies outside the code");
    Write32(at, static_cast<uint32_t>(id));
    at += distance;
  }
  return true;
}

// Variable operands keep their top 5 bits; the low bits held the signed distance to the next.
bool PatchVariableChain(uint32_t tag, uint64_t first, uint32_t count, int32_t id, bool newLayout) {
  if (count > s_PatchBudget) return Broken(tag, "more occurrences than the file has words");
  s_PatchBudget -= count;
  const int shift = newLayout ? 4 : 3;  // sign-extends a 28-bit or a 29-bit distance
  int64_t at = static_cast<int64_t>(first);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word;
    if (at < 0 || !Read32(static_cast<uint64_t>(at) + 4, &word))
      return Broken(tag, "an occurrence lies outside the file");
    if (!InsideCode(static_cast<uint64_t>(at) + 4)) return Broken(tag, "an occurrence lies outside the code");
    const int32_t distance = static_cast<int32_t>(word << shift) >> shift;
    Write32(static_cast<uint64_t>(at) + 4, (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
    at += distance;
  }
  return true;
}

void FatalName(const char* format, const char* name) {
  if (s_FatalExitCode == 0) std::snprintf(s_FatalText, sizeof s_FatalText, format, name);
  s_FatalExitCode = 1;
}

// --- First-pass chunks ----------------------------------------------------------------------

bool ReadStrings(uint32_t tag, uint32_t offset, uint32_t size) {
  uint32_t count;
  if (size < 4 || !Read32(offset, &count) || !RangeFits(4, count, 4, size))
    return Broken(tag, "the string table runs past the chunk");
  s_StringCount = count;
  s_StringsOffset = offset;
  return true;
}

bool ReadCodeList(uint32_t tag, uint32_t offset, uint32_t size) {
  uint32_t count;
  if (size < 4 || !Read32(offset, &count) || !RangeFits(4, count, 4, size))
    return Broken(tag, "the code list runs past the chunk");
  s_HasCode = true;
  s_CodeEntries.assign(count, 0);
  s_CodeLengths.assign(count, 0);
  s_CodeBodies.clear();
  const bool newLayout = Data_NewCodeLayout();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry;
    Read32(offset + 4 + uint64_t{i} * 4, &entry);
    uint32_t name, length;
    if (!Read32(entry, &name) || !Read32(uint64_t{entry} + 4, &length))
      return Broken(tag, "a code entry lies outside the file");
    const char* text;
    if (!TextField(tag, name, &text)) return false;
    uint64_t bytecode = uint64_t{entry} + 8;
    if (newLayout) {
      uint32_t relative, parent;
      if (!Read32(uint64_t{entry} + 12, &relative) || !Read32(uint64_t{entry} + 16, &parent))
        return Broken(tag, "a code entry lies outside the file");
      bytecode = static_cast<uint64_t>(static_cast<int64_t>(entry) + 12 + static_cast<int32_t>(relative));
    }
    if (length > 0 && (bytecode > s_Size || length > s_Size - bytecode))
      return Broken(tag, "a code entry's bytecode lies outside the file");
    s_CodeEntries[i] = entry;
    s_CodeLengths[i] = length;
    if (length > 0) s_CodeBodies.emplace_back(bytecode, bytecode + length);
  }
  std::sort(s_CodeBodies.begin(), s_CodeBodies.end());
  size_t merged = 0;
  for (const auto& r : s_CodeBodies) {
    if (merged > 0 && r.first <= s_CodeBodies[merged - 1].second)
      s_CodeBodies[merged - 1].second = std::max(s_CodeBodies[merged - 1].second, r.second);
    else
      s_CodeBodies[merged++] = r;
  }
  s_CodeBodies.resize(merged);
  return true;
}

int32_t ResolveVariable(const char* name, int32_t kind) {
  if (kind == -6) return VarName_FindOrAddLocal(name);
  if (kind == -5) return VarName_FindOrAddGlobal(name);
  return VarName_FindOrAdd(name);
}

bool ReadVariables(uint32_t tag, uint32_t offset, uint32_t size) {
  const bool newLayout = Data_NewCodeLayout();
  if (!newLayout) {
    for (uint32_t at = 0; size - at >= 12; at += 12) {
      uint32_t nameOffset, count, first;
      Read32(offset + at, &nameOffset);
      Read32(offset + at + 4, &count);
      Read32(offset + at + 8, &first);
      const char* name;
      if (!TextField(tag, nameOffset, &name)) return false;
      if (!name) return Broken(tag, "a variable record has no name");
      const int32_t id = VarName_FindOrAddGlobal(name);
      if (id < 0) {
        FatalName("Error on load\nUnable to find variable %s\n", name);
        return false;
      }
      if (!PatchVariableChain(tag, first, count, id, false)) return false;
    }
    return true;
  }
  if (size < 32) {
    VarName_InitTables(0, 0);
    return true;
  }
  uint32_t instanceSlots, globalSlots, flags;
  Read32(offset, &instanceSlots);
  Read32(offset + 4, &globalSlots);
  Read32(offset + 8, &flags);
  const uint32_t records = (size - 12) / 20;
  if (instanceSlots > records) return Broken(tag, "more instance slots than variable records");
  VarName_InitTables(static_cast<int32_t>(instanceSlots), static_cast<int32_t>((uint64_t{size} + 7) / 20));
  if (globalSlots == 0) globalSlots = 2;
  s_InstanceSlots = static_cast<int32_t>(instanceSlots);
  s_GlobalSlots = static_cast<int32_t>(globalSlots > 0x7FFFFFFFu ? 0x7FFFFFFFu : globalSlots);
  Variable_Global_SetSaveSlotCount(static_cast<int32_t>(instanceSlots));
  for (uint32_t r = 0; r < records; ++r) {
    const uint64_t at = offset + 12 + uint64_t{r} * 20;
    uint32_t nameOffset, id, kind, count, first;
    Read32(at, &nameOffset);
    if (nameOffset == 0) break;
    Read32(at + 4, &id);
    Read32(at + 8, &kind);
    Read32(at + 12, &count);
    Read32(at + 16, &first);
    const char* name;
    if (!TextField(tag, nameOffset, &name)) return false;
    const int32_t resolved = ResolveVariable(name, static_cast<int32_t>(kind));
    if (resolved < 0) {
      FatalName("Error on load\nUnable to find variable %s\n", name);
      return false;
    }
    if (!PatchVariableChain(tag, first, count, resolved, true)) return false;
  }
  return true;
}

// --- Walk chunks ----------------------------------------------------------------------------

bool ReadFunctions(uint32_t tag, uint32_t offset, uint32_t size) {
  const bool newLayout = Data_NewCodeLayout();
  uint32_t count = size / 12;
  uint64_t records = offset;
  if (newLayout) {
    if (size < 4 || !Read32(offset, &count) || !RangeFits(4, count, 12, size))
      return Broken(tag, "the function records run past the chunk");
    records = offset + 4;
  }
  for (uint32_t r = 0; r < count; ++r) {
    const uint64_t at = records + uint64_t{r} * 12;
    uint32_t nameOffset, occurrences, first;
    Read32(at, &nameOffset);
    Read32(at + 4, &occurrences);
    Read32(at + 8, &first);
    const char* name;
    if (!TextField(tag, nameOffset, &name)) return false;
    if (!name) return Broken(tag, "a function record has no name");
    int32_t id = -1;
    Function_FindByName(name, &id);
    if (id < 0) {
      FatalName("Error on load\nUnable to find function %s\n", name);
      return false;
    }
    if (!PatchFunctionChain(tag, newLayout ? first : uint64_t{first} + 4, occurrences, id)) return false;
  }
  if (!newLayout) return true;
  // The code-locals table follows the records.
  const uint64_t end = uint64_t{offset} + size;
  uint64_t at = records + uint64_t{count} * 12;
  uint32_t entries;
  if (at + 4 > end || !Read32(at, &entries)) return Broken(tag, "the code-locals table is missing");
  at += 4;
  s_CodeLocals.clear();
  for (uint32_t e = 0; e < entries; ++e) {
    uint32_t locals, nameOffset;
    if (at + 8 > end) return Broken(tag, "the code-locals table runs past the chunk");
    Read32(at, &locals);
    Read32(at + 4, &nameOffset);
    at += 8;
    if (!RangeFits(at, locals, 8, end)) return Broken(tag, "the code-locals table runs past the chunk");
    DataCodeLocals entry{};
    if (!TextField(tag, nameOffset, &entry.name)) return false;
    for (uint32_t i = 0; i < locals; ++i) {
      uint32_t localName;
      Read32(at + uint64_t{i} * 8 + 4, &localName);
      const char* text;
      if (!TextField(tag, localName, &text)) return false;
    }
    entry.count = static_cast<int32_t>(locals);
    entry.pairsOffset = static_cast<uint32_t>(at);
    s_CodeLocals.push_back(entry);
    at += uint64_t{locals} * 8;
  }
  return true;
}

bool ReadIndexList(uint32_t tag, uint32_t offset, uint32_t size, std::vector<int32_t>* out) {
  uint32_t count;
  if (size < 4 || !Read32(offset, &count) || !RangeFits(4, count, 4, size))
    return Broken(tag, "the list runs past the chunk");
  out->resize(count);
  if (count) std::memcpy(out->data(), s_Image + offset + 4, uint64_t{count} * 4);
  return true;
}

bool ReadFeatures(uint32_t tag, uint32_t offset, uint32_t size) {
  uint32_t count;
  if (size < 4 || !Read32(offset, &count) || !RangeFits(4, count, 4, size))
    return Broken(tag, "the feature list runs past the chunk");
  s_Features.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t text;
    Read32(offset + 4 + uint64_t{i} * 4, &text);
    if (!TextField(tag, text, &s_Features[i])) return false;
  }
  return true;
}

// Older files: renumber every instruction's opcode in place.
bool TranslateOldCode(uint32_t tag) {
  for (size_t i = 0; i < s_CodeEntries.size(); ++i) {
    const uint32_t entry = s_CodeEntries[i];
    const uint32_t length = s_CodeLengths[i];  // the word in the image may have been patched since
    if (length < 1) continue;
    uint64_t at = uint64_t{entry} + 8;
    const uint64_t end = at + length;  // checked against the file by the first pass
    while (at < end) {
      if (end - at < 4) return Broken(tag, "an instruction is cut off");
      uint32_t word;
      Read32(at, &word);
      const uint8_t old = static_cast<uint8_t>(word >> 24);
      const uint8_t op = static_cast<uint8_t>((old & 0xE0) | kOpcodeTranslation[old & 31]);
      word = (word & 0x00FFFFFFu) | (uint32_t{op} << 24);
      if ((op & 31) == kOpcodeCompare)
        word = (word & 0xFFFF00FFu) | (uint32_t{static_cast<uint8_t>(old - 16)} << 8);
      Write32(at, word);
      uint64_t step = 4;
      if (word & 0x40000000u) step += kOperandSize[(word >> 16) & 0xF];
      if (end - at < step) return Broken(tag, "an operand is cut off");
      at += step;
    }
  }
  return true;
}

bool ReadTags(uint32_t tag, uint32_t offset, uint32_t size) {
  if (Tags_LoadChunk(s_Image, s_Size, offset, size)) return true;
  uint32_t version = 0;
  Read32(offset, &version);
  if (size >= 4 && version != TAGS_VERSION) return true;  // no tags; the game still runs
  return Broken(tag, "the tag records run past the file");
}

// A compiled call to a name that names nothing lands here and reports the name.
void MissingFunction(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {
  Error_Raise("Unable to find function %s", Builtin_CurrentName() + 1);
}

// Binds a function record that names nothing to a built-in that raises its name.
void BindMissing(FunctionRef* ref) {
  char stub[BUILTIN_NAME_SIZE];
  std::snprintf(stub, sizeof stub, "!%s", ref->name);
  int32_t index = Function_FindBuiltIn(stub);
  if (index < 0) {
    index = Function_Add(stub, MissingFunction, -1);
    const size_t length = std::strlen(ref->name) + 1;
    char* copy = static_cast<char*>(VN_ALLOC(length));
    if (copy) {
      std::memcpy(copy, ref->name, length);
      s_Unresolved.push_back(copy);
    }
    g_ErrorConsole->Output("Unresolved function %s: calls raise an error\n", ref->name);
  }
  if (index >= 0) ref->id = index;
}

void ResolveCompiledNames() {
  CompiledGame_ResolveNames(s_Info);
  if (s_Info->functions)
    for (FunctionRef** p = s_Info->functions; *p; ++p)
      if ((*p)->id < 0 && (*p)->name) BindMissing(*p);
  char reason[ERROR_TEXT_MAX] = "";
  if (g_CompiledNamesCheck && !g_CompiledNamesCheck(s_Info, reason, static_cast<int32_t>(sizeof reason))) {
    g_ErrorConsole->Output("Error on load\n%s\n", reason);
    FatalName("Error on load\n%s\n", reason);
  }
}

void MakeGlobalObject() {
  if (g_GlobalObject) return;
  int32_t slots = 0;
  if (s_Info) slots = s_Info->localNameCount > s_Info->instanceNameCount ? s_Info->localNameCount
                                                                          : s_Info->instanceNameCount;
  if (slots < 0) slots = 0;
  KXObjectBase* global = KXObjectBase_Alloc(slots, RVK_UNSET, OBJECT_KIND_STRUCT, slots > 0);
  if (!global) return;
  global->prototype = nullptr;
  auto* container = new GCObjectContainer();
  global->AddObject("ObjectContainer", container, 0);
  g_GlobalObject = global;
  GC_SetGlobalObject(global);
  if (g_GlobalObjectCallback) g_GlobalObjectCallback(0, global);
}

void ClearKept() {
  s_GlobalCode.clear();
  s_GameEndCode.clear();
  s_Features.clear();
  s_Chunks.clear();
  s_CodeLocals.clear();
}

// Reads the chunk at offset; false when it does not fit the file (the walk cannot go on).
bool ChunkAt(uint32_t offset, uint32_t* tag, uint32_t* size) {
  if (!Read32(offset, tag) || !Read32(uint64_t{offset} + 4, size)) return Broken(kTagForm, "a chunk head is cut off");
  if (*size > s_Size - offset - 8) return Broken(*tag, "the chunk runs past the end of the file");
  return true;
}

bool WalkFirstPass() {
  bool registered = false;
  uint32_t code = 0, codeSize = 0, extn = 0, extnSize = 0;
  std::vector<std::pair<uint32_t, uint32_t>> variables;  // patched once the code list says where the code lies
  s_PatchBudget = s_Size / 4;
  for (uint32_t at = 8; at < s_Size;) {
    uint32_t tag, size;
    if (!ChunkAt(at, &tag, &size)) return false;
    const uint32_t payload = at + 8;
    at = payload + size;
    if (size == 0) continue;
    if (tag == Data_Tag("STRG")) {
      g_DebugConsole->Output("ID_STRG\n");
      if (!ReadStrings(tag, payload, size)) return false;
    } else if (tag == Data_Tag("GEN7") || tag == Data_Tag("GEN8") || tag == Data_Tag("GENL")) {
      g_DebugConsole->Output("Get Header Information\n");
      if (!ReadHeader(tag, payload, size, false)) return false;
      if (s_Header.windowFlags & (1u << 12)) g_RunnerOptions.noExternalCalls = true;
      if (registered) continue;  // a second header must not register the built-ins again
      registered = true;
      g_DebugConsole->Output("InitTSLFunctions\n");
      if (g_DataRegisterBuiltins) g_DataRegisterBuiltins();
    } else if (tag == Data_Tag("CODE")) {
      g_DebugConsole->Output("Code_Load()\n");
      code = payload;  // read once the header's version is certain
      codeSize = size;
    } else if (tag == Data_Tag("VARI")) {
      variables.emplace_back(payload, size);
    } else if (tag == Data_Tag("EXTN")) {
      extn = payload;  // read once the strings and the header are in
      extnSize = size;
    }
  }
  if (code != 0 && !ReadCodeList(Data_Tag("CODE"), code, codeSize)) return false;
  for (const auto& [payload, size] : variables) {
    g_DebugConsole->Output("VARI_Load()\n");
    if (!ReadVariables(Data_Tag("VARI"), payload, size)) return false;
  }
  Extension_Clear();
  if (extn != 0) {
    const char* why = nullptr;
    if (!Extension_LoadChunk(s_Image, s_Size, extn, extnSize, &why)) return Broken(Data_Tag("EXTN"), why);
    Extension_BindFunctions();
  }
  return true;
}

bool Dispatch(uint32_t tag, uint32_t payload, uint32_t size, bool* known) {
  *known = true;
  switch (tag) {
    case Data_Tag("GEN8"): return ReadHeader(tag, payload, size, true);
    case Data_Tag("GLOB"): return ReadIndexList(tag, payload, size, &s_GlobalCode);
    case Data_Tag("TWEN"): return ReadIndexList(tag, payload, size, &s_GameEndCode);
    case Data_Tag("FUNC"): return ReadFunctions(tag, payload, size);
    case Data_Tag("CODE"): return Data_NewCodeLayout() ? true : TranslateOldCode(tag);
    case Data_Tag("OPTN"):
      return OPTN_Load(s_Image, s_Size, payload, size, s_Header.bytecodeVersion) ? true
                                                                                 : Broken(tag, "the options run past the file");
    case Data_Tag("SCPT"):
      return Script_Load(s_Image, s_Size, payload, size) ? true : Broken(tag, "the script records run past the file");
    case Data_Tag("TAGS"): return ReadTags(tag, payload, size);
    case Data_Tag("FEAT"): return ReadFeatures(tag, payload, size);
    case Data_Tag("LANG"):
      Language_LoadChunk(s_Image, s_Size, payload, size);
      return true;
    case Data_Tag("NINE"):
      g_ErrorConsole->Output("Nine-slice resource type not handled yet\n");
      return true;
    // Read in the first pass, or by nothing at all.
    case Data_Tag("STRG"): case Data_Tag("VARI"): case Data_Tag("DAFL"): case Data_Tag("EXTN"):
    case Data_Tag("HELP"): case Data_Tag("RASP"): case Data_Tag("PSPS"): case Data_Tag("STAT"):
      return true;
    // Kept as payload ranges for the loaders of their own subsystems (TXTR and TPAG: the texture
    // pages' hook after the walk).
    case Data_Tag("BGND"): case Data_Tag("SOND"): case Data_Tag("TPAG"):
    case Data_Tag("PATH"): case Data_Tag("EMBI"): case Data_Tag("PSEM"): case Data_Tag("ROOM"):
    case Data_Tag("TGIN"): case Data_Tag("TMLN"): case Data_Tag("SEQN"): case Data_Tag("AUDO"):
    case Data_Tag("AGRP"): case Data_Tag("SHDR"): case Data_Tag("TXTR"): case Data_Tag("FEDS"):
    case Data_Tag("PSYS"): case Data_Tag("OBJT"): case Data_Tag("FONT"): case Data_Tag("SPRT"):
    case Data_Tag("ACRV"):
      return true;
    default:
      *known = false;
      return true;
  }
}

bool WalkChunks() {
  bool result = true;
  s_PatchBudget = s_Size / 4;
  for (uint32_t at = 8; at < s_Size;) {
    uint32_t tag, size;
    if (!ChunkAt(at, &tag, &size)) return false;
    char text[5];
    TagText(tag, text);
    g_DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", text, size, size * (1.0 / (1 << 20)));
    const uint32_t payload = at + 8;
    at = payload + size;
    if (size == 0) continue;
    s_Chunks.push_back(DataChunk{tag, payload, size});
    bool known;
    if (!Dispatch(tag, payload, size, &known)) result = false;
    if (!known) {
      g_ErrorConsole->Output("unknown Chunk %s:%d\n", text, static_cast<int32_t>(tag));
      result = false;
    }
  }
  if (g_DataLoadTexturePages) {
    DataChunk txtr{}, tpag{};
    for (const DataChunk& c : s_Chunks) {
      if (c.tag == Data_Tag("TXTR")) txtr = c;
      if (c.tag == Data_Tag("TPAG")) tpag = c;
    }
    if (!g_DataLoadTexturePages(s_Image, s_Size, txtr.offset, txtr.size, tpag.offset, tpag.size)) result = false;
  }
  return result;
}

void FreeUnresolved() {
  for (char* name : s_Unresolved) VN_FREE(name);
  s_Unresolved.clear();
}

}  // namespace

// --- Image ----------------------------------------------------------------------------------

// image holds size bytes and the closing NUL.
static bool TakeImage(uint8_t* image, uint32_t size) {
  Data_Free();
  image[size] = 0;
  s_Image = image;
  s_Size = size;
  return true;
}

bool Data_SetImage(const uint8_t* bytes, uint32_t size) {
  if (!bytes && size) return false;
  if (size == 0xFFFFFFFFu) return false;
  auto* image = static_cast<uint8_t*>(VN_ALLOC(size_t{size} + 1));
  if (!image) return false;
  if (size) std::memcpy(image, bytes, size);
  return TakeImage(image, size);
}

bool Data_ReadFile(const char* path) {
  if (!path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(f) : -1;
  ok = ok && length > 0 && static_cast<unsigned long>(length) < 0xFFFFFFFFul && std::fseek(f, 0, SEEK_SET) == 0;
  uint8_t* image = ok ? static_cast<uint8_t*>(VN_ALLOC(static_cast<size_t>(length) + 1)) : nullptr;
  ok = image && std::fread(image, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!ok) {
    VN_FREE(image);
    return false;
  }
  return TakeImage(image, static_cast<uint32_t>(length));
}

uint8_t* Data_Image() { return s_Image; }
uint32_t Data_ImageSize() { return s_Size; }

void Data_SetCompiledGame(const CompiledGameInfo* info) { s_Info = info; }

const char* Data_String(uint32_t offset) {
  if (offset == 0 || !s_Image || offset >= s_Size) return nullptr;
  return reinterpret_cast<const char*>(s_Image + offset);
}

// --- Passes ---------------------------------------------------------------------------------

bool Data_FirstPass() {
  s_Header = DataHeader();
  s_Broken = false;
  s_SizeMismatch = false;
  s_FatalExitCode = 0;
  s_StringCount = 0;
  s_HasCode = false;
  s_InstanceSlots = 0;
  s_GlobalSlots = 0;
  s_CodeEntries.clear();
  s_CodeLengths.clear();
  s_CodeBodies.clear();
  uint32_t form = 0;
  if (s_Image && s_Size >= 8) std::memcpy(&form, s_Image + 4, 4);
  if (!s_Image || s_Size < 8 || uint64_t{form} + 8 != s_Size) {
    s_SizeMismatch = true;
    Error_Raise("Error attempting to load wad file with unexpected size %d szFORM %d\n", static_cast<int32_t>(s_Size),
                static_cast<int32_t>(form));
    return false;
  }
  const bool ok = WalkFirstPass();
  if (s_FatalExitCode) {
    Error_Raise("%s", s_FatalText);
    return false;
  }
  if (!ok) Error_Raise("Failed to load the game: the data file is broken");
  return ok;
}

bool Data_LoadChunks() {
  g_DebugConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(s_Image), s_Size);
  ClearKept();
  s_Broken = false;
  Script_Init();
  Script_SetDataHasBytecode(s_HasCode);
  OPTN_SetDefaults();
  Tags_Free();
  FreeUnresolved();
  if (s_Info && !g_GlobalObject) {
    Code_SetCompiledFunctions(s_Info->compiledFunctions, s_Info->compiledFunctionCount);
    CompiledGame_ResolveLocalNames(s_Info);
    Variable_Global_SetSaveSlotCount(s_Info->localNameCount);
  }
  GC_SetAllocGeneration(4);
  MakeGlobalObject();
  bool result = true;
  if (!s_Image) {
    result = false;
  } else if (!s_SizeMismatch && s_Size > 8) {
    result = WalkChunks();
  }
  if (s_FatalExitCode) {
    GC_SetAllocGeneration(0);
    Error_Raise("%s", s_FatalText);
    return false;
  }
  Script_SetGlobalCode(s_GlobalCode.data(), static_cast<int32_t>(s_GlobalCode.size()));
  if (s_Info) ResolveCompiledNames();
  GC_SetAllocGeneration(0);
  return result && !s_Broken;
}

bool LoadGameData() {
  g_DebugConsole->Output("LoadGameData()\n");
  return Data_LoadChunks();
}

int32_t Data_FatalExitCode() { return s_FatalExitCode; }

void Data_Free() {
  Language_Free();
  ClearKept();
  CodeBuffers_Free();  // they point into the image
  s_CodeEntries.clear();
  s_CodeLengths.clear();
  s_CodeBodies.clear();
  FreeUnresolved();
  Tags_Free();
  OPTN_Free();
  VN_FREE(s_Image);
  s_Image = nullptr;
  s_Size = 0;
  s_Header = DataHeader();
  s_StringCount = 0;
  s_HasCode = false;
}

// --- Queries --------------------------------------------------------------------------------

const DataHeader& Data_GetHeader() { return s_Header; }
bool Data_NewFormat() { return s_Header.majorVersion > 1; }
bool Data_NewCodeLayout() { return s_Header.bytecodeVersion >= 15; }

int32_t Data_ChunkCount() { return static_cast<int32_t>(s_Chunks.size()); }
const DataChunk* Data_GetChunk(int32_t index) {
  return index >= 0 && index < Data_ChunkCount() ? &s_Chunks[static_cast<size_t>(index)] : nullptr;
}
const DataChunk* Data_FindChunk(uint32_t tag) {
  for (const DataChunk& c : s_Chunks)
    if (c.tag == tag) return &c;
  return nullptr;
}

uint32_t Data_StringCount() { return s_StringCount; }

uint32_t Data_CodeLength(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_CodeLengths.size() ? s_CodeLengths[static_cast<size_t>(index)] : 0;
}

const char* Data_StringEntry(uint32_t index, bool* exists) {
  *exists = false;
  if (!s_Image || index >= s_StringCount) return nullptr;
  uint32_t entry = 0, length = 0;
  if (!Read32(uint64_t{s_StringsOffset} + 4 + uint64_t{index} * 4, &entry)) return nullptr;
  if (entry == 0) {
    *exists = true;
    return nullptr;
  }
  // A u32 length, the text and its terminating zero, all inside the file.
  if (!Read32(entry, &length) || uint64_t{entry} + 4 + length >= s_Size || s_Image[uint64_t{entry} + 4 + length] != 0)
    return nullptr;
  *exists = true;
  return reinterpret_cast<const char*>(s_Image + entry + 4);
}
void Data_VariableSlots(int32_t* instanceSlots, int32_t* globalSlots) {
  if (instanceSlots) *instanceSlots = s_InstanceSlots;
  if (globalSlots) *globalSlots = s_GlobalSlots;
}

const int32_t* Data_GlobalCode(int32_t* count) {
  if (count) *count = static_cast<int32_t>(s_GlobalCode.size());
  return s_GlobalCode.data();
}
const int32_t* Data_GameEndCode(int32_t* count) {
  if (count) *count = static_cast<int32_t>(s_GameEndCode.size());
  return s_GameEndCode.data();
}
const char* const* Data_FeatureNames(int32_t* count) {
  if (count) *count = static_cast<int32_t>(s_Features.size());
  return s_Features.data();
}
const uint32_t* Data_CodeEntries(int32_t* count) {
  if (count) *count = static_cast<int32_t>(s_CodeEntries.size());
  return s_CodeEntries.data();
}
int32_t Data_CodeLocalsCount() { return static_cast<int32_t>(s_CodeLocals.size()); }
const DataCodeLocals* Data_GetCodeLocals(int32_t index) {
  return index >= 0 && index < Data_CodeLocalsCount() ? &s_CodeLocals[static_cast<size_t>(index)] : nullptr;
}

int32_t Data_UnresolvedCount() { return static_cast<int32_t>(s_Unresolved.size()); }
const char* Data_UnresolvedName(int32_t index) {
  return index >= 0 && index < Data_UnresolvedCount() ? s_Unresolved[static_cast<size_t>(index)] : nullptr;
}
