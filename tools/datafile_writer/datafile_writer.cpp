// Lays out a whole data file from its description: the FORM container, the chunks in order,
// the string pool last, then the patches that join offsets across chunks.
#include "tools/datafile_writer/datafile_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/datafile_writer/writer_context.h"

namespace {

struct ChunkKind {
  const char* tag;
  const char* key;  // the description key that asks for the chunk
  void (*write)(WriterContext& ctx, const JsonValue& value, const JsonValue& root);
};

// The default order; GEN8 leads so that a reader's first pass meets the header first, and the
// scripts come before the function records that name them.
const ChunkKind kChunks[] = {
    {"GEN8", "header", [](WriterContext& c, const JsonValue&, const JsonValue& r) { Chunk_GEN8(c, r); }},
    {"OPTN", "options", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_OPTN(c, v); }},
    {"FEAT", "features", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_FEAT(c, v); }},
    {"SCPT", "scripts", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_SCPT(c, v); }},
    {"CODE", "code", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_CODE(c, v); }},
    {"VARI", "variables", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_VARI(c, v); }},
    {"FUNC", "functions", [](WriterContext& c, const JsonValue&, const JsonValue& r) { Chunk_FUNC(c, r); }},
    {"GLOB", "global_init", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_GLOB(c, v); }},
    {"TWEN", "game_end", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TWEN(c, v); }},
    {"OBJT", "objects", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_OBJT(c, v); }},
    {"ROOM", "rooms", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_ROOM(c, v); }},
    {"TMLN", "timelines", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TMLN(c, v); }},
    {"PATH", "paths", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_PATH(c, v); }},
    {"ACRV", "anim_curves", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_ACRV(c, v); }},
    {"TAGS", "tags", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TAGS(c, v); }},
    {"LANG", "languages", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_LANG(c, v); }},
    {"TPAG", "page_entries", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TPAG(c, v); }},
    {"TXTR", "texture_pages", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TXTR(c, v); }},
    {"SPRT", "sprites", [](WriterContext& c, const JsonValue& v, const JsonValue& r) { Chunk_SPRT(c, v, r); }},
    {"SOND", "sounds", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_SOND(c, v); }},
    {"AGRP", "audio_groups", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_AGRP(c, v); }},
    {"AUDO", "audio_files", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_AUDO(c, v); }},
    {"FONT", "fonts", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_FONT(c, v); }},
    {"SHDR", "sdf_shader", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_SHDR_Sdf(c, v); }},
    {"SHDR", "shaders", [](WriterContext& c, const JsonValue& v, const JsonValue& r) { Chunk_SHDR(c, v, r); }},
    {"BGND", "backgrounds", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_BGND(c, v); }},
    {"TGIN", "texture_groups", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_TGIN(c, v); }},
    {"EMBI", "embedded_images", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_EMBI(c, v); }},
    {"FEDS", "effects", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_FEDS(c, v); }},
    {"SEQN", "sequences", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_SEQN(c, v); }},
    {"PSEM", "particle_emitters", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_PSEM(c, v); }},
    {"PSYS", "particle_systems", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_PSYS(c, v); }},
    {"EXTN", "extensions", [](WriterContext& c, const JsonValue& v, const JsonValue&) { Chunk_EXTN(c, v); }},
};

void CollectNames(const JsonValue& list, std::unordered_map<std::string, int32_t>* names) {
  if (!list.IsArray()) return;  // the chunk writer reports the wrong type
  std::vector<JsonValue> items = list.AsArray();
  for (size_t i = 0; i < items.size(); ++i) {
    JsonValue name = items[i].Member("name");
    if (!name.IsString()) continue;
    auto [it, fresh] = names->emplace(name.AsString(), static_cast<int32_t>(i));
    if (!fresh) it->second = WriterContext::kAmbiguous;
  }
}

void CollectIds(WriterContext& ctx, const JsonValue& rooms) {
  if (!rooms.IsArray()) return;
  uint32_t automatic = 0;
  for (const JsonValue& room : rooms.AsArray()) {
    if (!room.IsObject()) continue;
    JsonValue instances = room.Member("instances");
    if (instances.IsArray()) {
      for (const JsonValue& inst : instances.AsArray()) {
        if (inst.Has("id")) ctx.lastInstanceId = std::max(ctx.lastInstanceId, inst.Member("id").AsU32());
        else ++automatic;
      }
    }
    JsonValue tiles = room.Member("tiles");
    if (tiles.IsArray()) {
      for (const JsonValue& tile : tiles.AsArray())
        if (tile.Has("id")) ctx.lastTileId = std::max(ctx.lastTileId, tile.Member("id").AsU32());
    }
  }
  ctx.nextAutoInstanceId = ctx.lastInstanceId + 1;
  ctx.lastInstanceId += automatic;
}

void WriteChunk(WriterContext& ctx, const char* tag, const std::function<void()>& payload) {
  ctx.out.Raw(tag, 4);
  size_t size = ctx.out.Placeholder();
  payload();
  ctx.out.PatchU32(size, static_cast<uint32_t>(ctx.out.Position() - size - 4));
}

std::vector<uint8_t> Build(const JsonValue& root) {
  std::vector<const char*> keys = {"strings", "raw_chunks", "chunk_order", "debug"};
  for (const ChunkKind& k : kChunks) keys.push_back(k.key);
  root.RequireObject(keys);
  WriterContext ctx;
  JsonValue version = root.Member("header").Member("bytecode_version");
  if (!version.IsNull()) ctx.bytecodeVersion = static_cast<int>(version.AsInt(1, 255));
  for (const JsonValue& s : root.Array("strings")) ctx.Intern(s.AsString());
  CollectNames(root.Member("code"), &ctx.codeByName);
  CollectNames(root.Member("objects"), &ctx.objectByName);
  CollectNames(root.Member("rooms"), &ctx.roomByName);
  CollectNames(root.Member("scripts"), &ctx.scriptByName);
  CollectNames(root.Member("timelines"), &ctx.timelineByName);
  CollectIds(ctx, root.Member("rooms"));

  std::vector<const ChunkKind*> order;
  for (const JsonValue& t : root.Array("chunk_order")) {
    std::string tag = t.AsString();
    const ChunkKind* kind = nullptr;
    for (const ChunkKind& k : kChunks)
      if (tag == k.tag && (!kind || root.Has(k.key))) kind = &k;
    if (!kind) t.Fail("not a chunk this writer builds: \"" + tag + "\" (STRG always comes last)");
    for (const ChunkKind* k : order)
      if (k == kind) t.Fail("listed twice");
    if (kind != &kChunks[0] && !root.Has(kind->key))
      t.Fail(std::string("the description has no \"") + kind->key + "\" for it");
    order.push_back(kind);
  }
  for (const ChunkKind& k : kChunks) {
    bool listed = false;
    for (const ChunkKind* o : order) listed = listed || o == &k;
    if (std::strcmp(k.key, "sdf_shader") == 0 && root.Has("shaders")) listed = true;  // one SHDR holds both
    if (!listed && (&k == &kChunks[0] || root.Has(k.key))) order.push_back(&k);
  }

  ctx.out.Raw("FORM", 4);
  size_t formSize = ctx.out.Placeholder();
  for (const ChunkKind* k : order)
    WriteChunk(ctx, k->tag, [&] { k->write(ctx, root.Member(k->key), root); });
  for (const JsonValue& raw : root.Array("raw_chunks")) {
    raw.RequireObject({"tag", "hex"});
    std::string tag = raw.RequireString("tag");
    if (tag.size() != 4) raw.Member("tag").Fail("a chunk tag has exactly 4 characters");
    std::vector<uint8_t> bytes = ReadBytes(raw.Member("hex"));
    WriteChunk(ctx, tag.c_str(), [&] { ctx.out.Raw(bytes.data(), bytes.size()); });
  }
  WriteChunk(ctx, "STRG", [&] { Chunk_STRG(ctx); });

  for (const WriterContext::PendingString& ref : ctx.stringRefs)
    ctx.out.PatchU32(ref.at, ctx.stringTextAt[ref.id]);
  for (const auto& finish : ctx.finishers) finish(ctx);
  if (ctx.out.Position() > UINT32_MAX) throw DescriptionError("description: the data file would pass 4 GiB");
  ctx.out.PatchU32(formSize, static_cast<uint32_t>(ctx.out.Position() - 8));
  return ctx.out.Take();
}

}  // namespace

bool DataFileWriter_Build(const std::string& description, std::vector<uint8_t>* out, std::string* error) {
  try {
    JsonDocument doc(description);
    *out = Build(doc.Root());
    return true;
  } catch (const DescriptionError& e) {
    *error = e.what();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}

namespace {

// Written beside the target and renamed over it, so a failed write leaves no half file.
bool WriteWhole(const std::string& outputPath, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string temp = outputPath + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::remove(temp.c_str());
      *error = "cannot write " + outputPath;
      return false;
    }
  }
  if (std::rename(temp.c_str(), outputPath.c_str()) != 0) {
    *error = "cannot write " + outputPath + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string DataFileWriter_DebugPath(const std::string& dataPath) {
  const size_t dot = dataPath.rfind('.');
  const size_t slash = dataPath.find_last_of('/');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dataPath.substr(0, dot) : dataPath;
  return stem + ".kxdebug";
}

bool DataFileWriter_BuildFile(const std::string& descriptionPath, const std::string& outputPath,
                              std::string* error) {
  std::ifstream in(descriptionPath, std::ios::binary);
  if (!in) {
    *error = "cannot read " + descriptionPath + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes, debug;
  if (!DataFileWriter_Build(text.str(), &bytes, error) || !DataFileWriter_BuildDebug(text.str(), &debug, error)) {
    *error = descriptionPath + ": " + *error;
    return false;
  }
  if (!debug.empty() && !WriteWhole(DataFileWriter_DebugPath(outputPath), debug, error)) return false;
  return WriteWhole(outputPath, bytes, error);
}
