// What the chunk writers share while one data file is laid out: the output, the string pool,
// the names that descriptions may use in place of indexes, and the work left for the end.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/datafile_writer/byte_writer.h"
#include "tools/datafile_writer/json_reader.h"

struct WriterContext {
  ByteWriter out;
  int bytecodeVersion = 17;  // GEN8 byte 1: selects the FUNC, VARI, CODE, OBJT and GEN8 layouts
  bool NewCodeLayout() const { return bytecodeVersion >= 15; }

  // String pool. Each text is stored once in STRG as {u32 length, bytes, NUL}; the table entry
  // points at the length, every other reference at the text.
  uint32_t Intern(const std::string& text);
  void StringRef(const std::string& text);  // writes a word patched once STRG is laid out
  void StringRefOrZero(const JsonValue& v);   // 0 for a missing or null value
  std::vector<std::string> strings;
  std::unordered_map<std::string, uint32_t> stringIds;
  struct PendingString { size_t at; uint32_t id; };
  std::vector<PendingString> stringRefs;
  std::vector<uint32_t> stringTextAt;  // filled by the STRG writer

  // Names usable for indexes, collected before any chunk is written.
  std::unordered_map<std::string, int32_t> codeByName, objectByName, roomByName, scriptByName,
      timelineByName;
  // Value that is an index or a name from the map; "none" accepts -1 (and null) as no entry.
  int32_t Index(const JsonValue& v, const std::unordered_map<std::string, int32_t>& names,
                const char* what, bool allowNone) const;
  int32_t CodeIndex(const JsonValue& v, bool allowNone) const {
    return Index(v, codeByName, "code entry", allowNone);
  }
  static constexpr int32_t kAmbiguous = -2;  // a name that more than one entry has

  // Instance ids: the largest the rooms give, instances without one numbered after it.
  uint32_t nextAutoInstanceId = 100001;
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;

  // Where each code entry's bytecode landed (file offset) and its length; set by CODE.
  struct CodeSpan { bool laidOut = false; size_t at = 0; uint32_t length = 0; };
  std::vector<CodeSpan> codeSpans;

  // Operand words that occurrence chains have threaded, so that two chains never share one.
  std::unordered_map<size_t, std::string> chainedWords;

  // Run after every chunk is in place: patches that need offsets from other chunks.
  std::vector<std::function<void(WriterContext&)>> finishers;
};

// One function per chunk: each writes the payload of its chunk at the end of ctx.out. A new
// chunk gets its function here and a row {tag, description key, call} in kChunks of
// datafile_writer.cpp, which also makes its key known to the description's top level.
void Chunk_GEN8(WriterContext& ctx, const JsonValue& root);
void Chunk_OPTN(WriterContext& ctx, const JsonValue& options);
void Chunk_FEAT(WriterContext& ctx, const JsonValue& features);
void Chunk_CODE(WriterContext& ctx, const JsonValue& code);
void Chunk_FUNC(WriterContext& ctx, const JsonValue& root);
void Chunk_VARI(WriterContext& ctx, const JsonValue& variables);
void Chunk_SCPT(WriterContext& ctx, const JsonValue& scripts);
void Chunk_GLOB(WriterContext& ctx, const JsonValue& list);
void Chunk_TWEN(WriterContext& ctx, const JsonValue& list);
void Chunk_TAGS(WriterContext& ctx, const JsonValue& tags);
void Chunk_LANG(WriterContext& ctx, const JsonValue& lang);
void Chunk_OBJT(WriterContext& ctx, const JsonValue& objects);
void Chunk_ROOM(WriterContext& ctx, const JsonValue& rooms);
// A room record's layer list (chunks_room_layers.cpp).
void WriteRoomLayers(WriterContext& ctx, const JsonValue& layers);
void Chunk_TMLN(WriterContext& ctx, const JsonValue& timelines);
void Chunk_PATH(WriterContext& ctx, const JsonValue& paths);
void Chunk_PSEM(WriterContext& ctx, const JsonValue& emitters);
void Chunk_PSYS(WriterContext& ctx, const JsonValue& systems);
void Chunk_SEQN(WriterContext& ctx, const JsonValue& sequences);
// One sequence record (chunks_sequences.cpp); sprites embed them too.
void WriteSequenceRecord(WriterContext& ctx, const JsonValue& sequence);
void Chunk_ACRV(WriterContext& ctx, const JsonValue& curves);
void Chunk_TXTR(WriterContext& ctx, const JsonValue& pages);
void Chunk_TPAG(WriterContext& ctx, const JsonValue& entries);
void Chunk_SPRT(WriterContext& ctx, const JsonValue& sprites, const JsonValue& root);  // chunks_sprites.cpp
void Chunk_SOND(WriterContext& ctx, const JsonValue& sounds);   // chunks_sound.cpp
void Chunk_AUDO(WriterContext& ctx, const JsonValue& files);
void Chunk_AGRP(WriterContext& ctx, const JsonValue& groups);
void Chunk_FONT(WriterContext& ctx, const JsonValue& fonts);  // chunks_font.cpp
void Chunk_BGND(WriterContext& ctx, const JsonValue& backgrounds);  // chunks_background.cpp
// chunks_sdf_shader.cpp: a SHDR chunk holding only the distance-field text shader, and that
// shader's record for a SHDR writer of script shaders to place among its own.
void Chunk_SHDR_Sdf(WriterContext& ctx, const JsonValue& wanted);
void WriteSdfShaderRecord(WriterContext& ctx);
const char* SdfShader_VertexSource();
const char* SdfShader_PixelSource();
// chunks_shaders.cpp: script shaders (and the distance-field one when "sdf_shader" asks).
void Chunk_SHDR(WriterContext& ctx, const JsonValue& shaders, const JsonValue& root);
void Chunk_TGIN(WriterContext& ctx, const JsonValue& groups);  // chunks_texture_groups.cpp
void Chunk_FEDS(WriterContext& ctx, const JsonValue& effects);  // chunks_texture_groups.cpp
void Chunk_EMBI(WriterContext& ctx, const JsonValue& images);   // chunks_texture_groups.cpp
// The file offset of TPAG entry `entry`, read from the chunk as written (chunks_sprites.cpp).
uint32_t PageEntryOffset(const ByteWriter& out, int32_t entry, const JsonValue& where);
void Chunk_EXTN(WriterContext& ctx, const JsonValue& packages);  // chunks_extensions.cpp
void Chunk_STRG(WriterContext& ctx);

// The vector data block of a vector sprite's description, and its format version
// (chunks_vector.cpp).
std::vector<uint8_t> VectorBody(const JsonValue& v, uint32_t* version);

// Bytes given as hexadecimal text (blanks allowed) or as an array of 32-bit little-endian words.
std::vector<uint8_t> ReadBytes(const JsonValue& v);

// Shared record shapes.
// A pointer list: u32 count, then count offsets patched as each item is written by `item`
// (called with the item's index; a null item leaves offset 0).
void WritePointerList(WriterContext& ctx, const std::vector<JsonValue>& items,
                      const std::function<void(const JsonValue&, size_t)>& item);
// An action list as objects and timelines hold it: one action whose code index is at offset 32.
void WriteActionList(WriterContext& ctx, int32_t codeIndex);
